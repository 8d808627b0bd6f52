#pragma once

// Strict reading of the JSON that the board sites answer: a member is absent (missing or null) or of
// the kind the reader needs, and anything else throws `Strict::Mismatch`, which the readers turn into
// their "the site may have changed" text at the page level.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

class JSONValue;

// What a reader says for a page or reply of another shape than it reads.
inline constexpr std::string_view kSiteChanged =
    "The page opened, but the collection wasn't in it. The site may have changed how it's built.";

namespace Strict {

// A value was not of the kind a reader needs.
struct Mismatch {};

// The member under `key`, or nothing when it is missing or null. Throws Mismatch when `value` is not
// an object.
const JSONValue* member(const JSONValue& value, std::string_view key);

// Required members: present and of their kind, else Mismatch.
const std::string& text(const JSONValue& value, std::string_view key);
std::uint64_t whole(const JSONValue& value, std::string_view key); // an integer from 0 to 2^64 - 1
bool flag(const JSONValue& value, std::string_view key);
const JSONValue& object(const JSONValue& value, std::string_view key);
const JSONValue& array(const JSONValue& value, std::string_view key);

// Optional members: absent (missing or null), or of their kind, else Mismatch.
std::optional<std::string> optionalText(const JSONValue& value, std::string_view key);
std::optional<std::uint64_t> optionalWhole(const JSONValue& value, std::string_view key);
const JSONValue* optionalObject(const JSONValue& value, std::string_view key);
const JSONValue* optionalArray(const JSONValue& value, std::string_view key);

// A JSON number that is a whole number from 0 to 2^64 - 1, or nothing.
std::optional<std::uint64_t> wholeValue(const JSONValue& value);
// A text of ASCII digits only (no sign, no space) that fits in 64 bits unsigned, or nothing.
std::optional<std::uint64_t> decimalText(std::string_view text);

} // namespace Strict

} // namespace roza
