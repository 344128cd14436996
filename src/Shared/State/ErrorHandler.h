#pragma once

#include "Reactive/Error.h"

#include <functional>

namespace scrivo {

// Where a page's store reports a failure; callable from any thread.
using ErrorHandler = std::function<void(ScrivoError)>;

} // namespace scrivo
