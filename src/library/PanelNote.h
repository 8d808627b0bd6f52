#pragma once

// An item's comments as the item panel shows them, and the rules behind its comment thread: the two
// stored forms of a note (a bare string, or an object with "text" and "at"), what the comment field
// sends, a group's date line, how comments group, when a comment is a link card and the title such a
// card guesses, and the whole new notes lists that the add and delete writes store. Pure functions of
// values; any thread. Elements the panel does not read, and keys it does not know, stay as stored.

#include "base/JSONValue.h"
#include "base/WebAddress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct PanelNote {
    std::string text;               // line breaks kept
    std::optional<std::int64_t> at; // milliseconds since 1970; none for a note stored without a time

    bool operator==(const PanelNote&) const = default;

    // A run of comments shown under one date line: indexes from `begin` up to, not including, `end`.
    struct Group {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool operator==(const Group&) const = default;
    };
    // The day word ("Today", "Yesterday", "Tue", "Mar 3", "Mar 3, 2025") and the time ("14:05").
    struct DateLine {
        std::string day;
        std::string time;
        bool operator==(const DateLine&) const = default;
    };
    // Where dates are reckoned: a locale ("en_US") and a time zone ("Europe/Paris"); empty for the
    // user's own.
    struct Where {
        std::string locale;
        std::string timeZone;
    };

    // The note one stored element reads as, or none for an element that is neither a string nor an
    // object. An object's "text" when it is a string (else empty); its "at" when it is an integer, or a
    // finite number truncated towards zero that fits 64 bits (else no time).
    static std::optional<PanelNote> decodeOne(const JSONValue& element);
    // Every note of the stored list that reads, in stored order.
    static std::vector<PanelNote> decode(const std::vector<JSONValue>& stored);
    // The field's text trimmed of white space and newlines; none when nothing is left.
    static std::optional<std::string> textToSend(std::string_view typed);
    // The date line of a group whose first comment is at `at`, seen at `nowMillis`; none without a
    // time or for a time below 1.
    static std::optional<DateLine> dateLine(std::optional<std::int64_t> at, double nowMillis, const Where& where = {});
    // The groups covering every index once, in order: neighbours under an hour apart on one calendar
    // day, or neighbours both without a time, share a group.
    static std::vector<Group> groups(const std::vector<PanelNote>& notes, const std::string& timeZone = "");
    // The web address a comment is made of alone (http or https with a host), or none.
    static std::optional<WebAddress> onlyLink(std::string_view text);
    // The title a link card guesses from its address: the last path piece with "-" and "_" as spaces,
    // else the host without a leading "www.".
    static std::string titleGuess(const WebAddress& address);
    // The stored list without the note at `index` of `decode(stored)`, when that note still reads as the
    // comment with this text and time; none otherwise (the comment changed underneath, or the index is
    // gone). Elements that read as no note keep their places.
    static std::optional<std::vector<JSONValue>> removing(std::ptrdiff_t index, std::string_view text,
                                                          std::optional<std::int64_t> at,
                                                          const std::vector<JSONValue>& stored);
    // The stored list with {"text": text, "at": at} added at the end.
    static std::vector<JSONValue> appending(std::string text, std::int64_t at, std::vector<JSONValue> stored);
};

} // namespace roza
