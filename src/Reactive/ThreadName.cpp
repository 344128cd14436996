#include "Reactive/ThreadName.h"

#include <pthread.h>

namespace scrivo::rx {

void nameThread(std::thread &thread, const std::string &name)
{
    // Longer names are refused whole, not cut.
    pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
}

} // namespace scrivo::rx
