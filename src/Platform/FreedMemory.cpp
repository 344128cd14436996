#include "Platform/FreedMemory.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace scrivo::platform::FreedMemory {

void giveBack()
{
#if defined(__GLIBC__)
    // Every heap, not only this thread's: the answer was freed on another.
    malloc_trim(0);
#endif
}

} // namespace scrivo::platform::FreedMemory
