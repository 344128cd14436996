#pragma once

#include "Reactive/Error.h"

#include <QString>

#include <optional>

namespace scrivo {

// Creates the folder (and missing parents) and makes the folder itself
// owner-only (0700 when made; an existing one loses the others' access). A
// folder in which no file can be made (read-only) is a failure too. A
// failure names the folder and the system's reason.
std::optional<PlatformError> makePrivateFolder(const QString &path);

// Creates the file when missing, owner-only (0600), before any library opens
// it, so that it never exists with wider permissions; an existing file is made
// owner-only too. Symbolic links are refused.
std::optional<PlatformError> makePrivateFile(const QString &fileName);

} // namespace scrivo
