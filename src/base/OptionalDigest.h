#pragma once

// An optional text meant for a content digest (64 lowercase hex digits), reading like
// std::optional<std::string>, in 33 bytes and no allocation when the text is at most 64 lowercase
// hex digits; any other text (upper case, longer, not hex) is kept as it is, so what is read is
// what was put in, byte for byte. Reading gives a fresh std::string.

#include "base/PackedOrHeld.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

class OptionalDigest : private PackedOrHeld<32, std::string> {
public:
    using value_type = std::string;
    static constexpr std::size_t kPackedMost = 64;

    // What `->` gives: the text, kept for the expression's while.
    struct Arrow {
        std::string text;
        const std::string* operator->() const noexcept { return &text; }
    };

    OptionalDigest() noexcept = default;
    OptionalDigest(std::nullopt_t) noexcept {}
    OptionalDigest(std::string_view text) { assign(text); }
    OptionalDigest(const std::string& text) { assign(text); }
    OptionalDigest(const char* text) { assign(text); }
    OptionalDigest(const std::optional<std::string>& text) {
        if (text) assign(*text);
    }

    operator std::optional<std::string>() const {
        if (!has_value()) return std::nullopt;
        return text();
    }

    bool has_value() const noexcept { return state_ != kAbsent; }
    explicit operator bool() const noexcept { return has_value(); }
    std::string operator*() const { return text(); }
    Arrow operator->() const { return {text()}; }
    std::string value() const {
        if (!has_value()) throw std::bad_optional_access();
        return text();
    }
    std::string value_or(std::string_view otherwise) const { return has_value() ? text() : std::string(otherwise); }
    void reset() noexcept { release(); }
    void emplace(std::string_view text) { *this = OptionalDigest(text); }

    // The text without a fresh string, when there is one: a held text's own bytes, a packed one's
    // digits written into `scratch`; valid while both are.
    std::string_view textIn(std::array<char, kPackedMost>& scratch) const;
    // Whether the text is held packed: lowercase hex digits, nothing a JSON string escapes (a reader
    // sees the same text either way).
    bool isPacked() const noexcept { return state_ != kAbsent && !isHeld(); }

    friend bool operator==(const OptionalDigest& a, const OptionalDigest& b);
    friend bool operator==(const OptionalDigest& a, const std::optional<std::string>& b);
    friend bool operator==(const OptionalDigest& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalDigest& a, std::string_view b) { return a.has_value() && a.equals(b); }
    friend bool operator==(const OptionalDigest& a, const std::string& b) { return a.has_value() && a.equals(b); }
    friend bool operator==(const OptionalDigest& a, const char* b) { return a.has_value() && a.equals(b); }

private:
    // Absent; packed: `state_` one more than the number of digits, two a byte; else the text held.
    static constexpr std::uint8_t kAbsent = 0;
    static_assert(kPackedMost / 2 == 32);

    void assign(std::string_view text);
    std::string text() const;
    bool equals(std::string_view text) const;
};

} // namespace roza
