#pragma once

#include <QDateTime>

#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// The service's timestamps: ISO 8601 internet date and time with a fraction of
// a second and a zone, "2024-05-01T09:00:00.123Z" or "…T10:00:00.5+01:00".
// Anything else (no fraction, no zone, an impossible date) gives none.
std::optional<QDateTime> parseServiceDate(std::string_view text);

// An instant as the service takes it in a schedule request: ISO 8601 in UTC,
// whole seconds, "2024-05-01T09:00:00Z".
std::string scheduleDateText(const QDateTime &instant);

} // namespace scrivo
