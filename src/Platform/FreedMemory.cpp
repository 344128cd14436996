#include "Platform/FreedMemory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace scrivo::platform::FreedMemory {

void boundHeldMemory()
{
#if defined(__GLIBC__)
    // Setting either also stops glibc from raising them as it goes.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
}

void giveBack()
{
#if defined(__GLIBC__)
    // Every heap, not only this thread's: the answer was freed on another.
    malloc_trim(0);
#endif
}

} // namespace scrivo::platform::FreedMemory
