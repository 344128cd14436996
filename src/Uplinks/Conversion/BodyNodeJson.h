#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Conversion/BodyNode.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace scrivo {

// The service's document format as JSON text.
//
// Reading is strict and all or nothing, at any depth: a node or mark without
// a known "type" (exact letter case), or a member of the wrong JSON kind (a
// fraction or a string where an integer belongs, a number for a Boolean), fails
// the whole text. Null counts as absent; unknown members are ignored;
// "expanded_url" accepts any value. Nesting past DocumentLimits::maxDepth fails
// too. Writing is compact and never fails; absent members are left out.
// Neither direction recurses, so no input can overflow the stack.
class BodyNodeJson {
public:
    static std::variant<BodyNode, Error> read(std::string_view json);
    // One attribute object, as the embed answers carry it.
    static std::variant<BodyNodeAttrs, Error> readAttrs(std::string_view json);
    static std::string write(const BodyNode &root);
    // The text, unless it would be longer than `maxBytes`: writing stops
    // there, so that a post too long to keep costs no more than the bound.
    static std::optional<std::string> write(const BodyNode &root, std::size_t maxBytes);
    // Whether the text `write` gives is at most `maxBytes` long, found
    // without making it.
    static bool fits(const BodyNode &root, std::size_t maxBytes);
    // DocumentLimits::sizeInBody of the text `write` gives, found without
    // making it.
    static std::size_t sizeInBody(const BodyNode &root);
};

} // namespace scrivo
