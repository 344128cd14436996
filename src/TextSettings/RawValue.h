#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace scrivo {

// The text settings are stored as plain strings; their enumerations give them
// types. Each enumerator's raw value is exactly the stored string.

// Exact, case-sensitive match of the whole string with a raw value; none otherwise.
template <class Enum>
std::optional<Enum> fromRawValue(std::string_view raw);

namespace detail {

template <class Enum, std::size_t N>
std::optional<Enum> matchRawValue(const std::array<Enum, N> &cases, std::string_view raw)
{
    for (Enum value : cases)
        if (rawValue(value) == raw)
            return value;
    return std::nullopt;
}

// An absent attribute reads as the default string; a string that matches no
// raw value gives the default case.
template <class Enum, std::size_t N>
Enum readRawValue(const std::array<Enum, N> &cases, const std::optional<std::string> &stored,
                  std::string_view fallback, Enum fallbackCase)
{
    return matchRawValue(cases, stored ? std::string_view(*stored) : fallback).value_or(fallbackCase);
}

} // namespace detail

} // namespace scrivo
