#pragma once

// The release notes the program carries: one small Markdown file per release ("1.5.0.md") in the
// releases folder. How a file reads (its date, icons, heading, headline and bullets), how the notes
// of a folder are ordered, which note belongs to a version, whether What's New is due at launch, and
// how one change becomes a bold title and a sentence. Read only; nothing here writes or fails.

#include "base/JSONValue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

struct BoldRun {
    std::string text;
    bool bold = false;
    bool operator==(const BoldRun&) const = default;
};

// The runs of a change: text between a pair of "**" is bold; an unmatched marker stays in the text.
std::vector<BoldRun> boldRuns(std::string_view change);

struct ReleaseNote {
    std::string version;              // three dotted numbers
    std::string date;                 // as written, "2026-10-11"; empty when the file names none
    std::string headline;             // the first paragraph, its trailing full stops gone
    std::vector<std::string> changes; // one per bullet, the "**" markers kept
    std::vector<std::string> icons;   // glyph names, the n-th for the n-th change

    bool operator==(const ReleaseNote&) const = default;

    enum class Launch { show, recordQuietly, nothing };

    // Whether a file name is a note's: "1.5.0.md", "1.0.10.md"; not "1.5.0-beta.1.md" or "README.md".
    static bool isNoteFileName(std::string_view name);
    // Every note of the folder, newest first; a missing or unreadable folder gives none, a file that
    // is not UTF-8 is skipped.
    static std::vector<ReleaseNote> load(const std::filesystem::path& folder);
    static ReleaseNote parse(std::string_view text, std::string_view fileName);
    // The note this version brings, or the newest one before it; the newest when all are newer.
    static std::optional<ReleaseNote> forVersion(std::string_view appVersion, const std::vector<ReleaseNote>& notes);
    // Whether What's New is due, from the stored seen version and onboarding values (null when absent).
    static Launch launchDecision(const JSONValue& seen, const JSONValue& onboarded, std::string_view appVersion);
    // The version What's New leaves as seen when it closes: the note's when it is newer than this
    // build (a development build), else the build's own. Both are compared by their leading digits
    // and dots, as launchDecision reads the mark back: a beta's tail does not count.
    static std::string seenMark(std::string_view appVersion, const std::optional<ReleaseNote>& note);
    // The leading run of numeric characters and full stops: "1.5.0-beta.2" gives "1.5.0".
    static std::string numericPrefix(std::string_view text);
    // Whether a is a newer version than b, by its first three numbers.
    static bool isNewer(std::string_view a, std::string_view b);
    // The version as people read it: "1.5.0" is "1.5"; anything else unchanged.
    static std::string shortVersion(std::string_view version);
    // A change as a What's New page: the bold lead as title and the rest, capitalised, as line.
    static std::pair<std::string, std::string> titleAndLine(std::string_view change);
};

} // namespace roza
