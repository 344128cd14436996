#pragma once

#include "Reactive/Error.h"

#include <nlohmann/json.hpp>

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
// script has no "= ", or when no JSON value starts there.
std::variant<nlohmann::json, Error> preloadsJson(std::string_view page);

} // namespace AccountDetailsPage

} // namespace scrivo
