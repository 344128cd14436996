#pragma once

#include "Reactive/Error.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string_view>
#include <variant>

namespace scrivo {

// The service has no JSON endpoint for the account details: its "/publish"
// page assigns them to `window._preloads` in a script. This reads them back.
namespace AccountDetailsPage {

// The JSON value assigned in the first script whose text contains
// "window._preloads": the one value that starts after the first "= ", with
// whatever follows it (";", further statements) ignored. Invalid UTF-8 in the
// page becomes U+FFFD. Fails when no script has the marker, when the chosen
// script has no "= ", or when no JSON value starts there; and, before
// parsing, for a page over maxPageBytes or nested past the HTML bounds the
// converter holds to (hostile pages would otherwise take minutes and
// gigabytes).
std::variant<nlohmann::json, Error> preloadsJson(std::string_view page);

// Many times the size of a real account page.
inline constexpr std::size_t maxPageBytes = std::size_t(4) << 20;

// The failure of details that are on the page but do not read.
PlatformError unreadableDetails();

} // namespace AccountDetailsPage

} // namespace scrivo
