#pragma once

#include "Reactive/Error.h"

#include <QString>

#include <optional>

namespace scrivo {

// Creates the folder (and missing parents) and makes the folder itself
// owner-only (0700). A failure names the folder and the system's reason.
std::optional<PlatformError> makePrivateFolder(const QString &path);

} // namespace scrivo
