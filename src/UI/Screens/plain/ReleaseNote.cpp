/*
 * Reads a folder of Markdown release notes into a sorted list and works out what a given build
 * should show from it. Loading filters by file name, parses each text in two passes (marked lines
 * come out first, the rest becomes headline and bullets) and sorts newest first. Looking up a
 * build's note depends on that order, because it takes the first match. Version questions go
 * through one three-number comparison, often after a tail such as "-beta.2" is cut off. Apart from
 * patterns built once on first use, no state is kept between calls.
 */
#include "UI/Screens/plain/ReleaseNote.h"

#include "base/Files.h"
#include "base/RegularExpression.h"
#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace roza {

namespace {

const RegularExpression& noteFileName() {
    static const RegularExpression expression(R"(^\d+\.\d+\.\d+\.md$)");
    return expression;
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The line must arrive trimmed: a lone "- " has then shrunk to "-" and is no bullet, so a bullet
// has text after its marker.
bool isBullet(std::string_view trimmedLine) { return trimmedLine.size() >= 2 && trimmedLine.substr(0, 2) == "- "; }

std::vector<std::string> lines(std::string_view text) {
    const std::string joined = replacingAll(text, "\r\n", "\n");
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = joined.find('\n', start);
        // The piece after the last line break is kept even when empty: "a\r\nb\n" gives "a", "b"
        // and "", and an empty text gives one empty line.
        if (end == std::string::npos) {
            out.push_back(joined.substr(start));
            break;
        }
        out.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A version's pieces read as numbers; a piece that is no whole decimal number counts as 0.
std::int64_t versionPiece(const std::vector<std::string_view>& pieces, std::size_t at) {
    // A missing piece counts as 0, which makes "1.5" and "1.5.0" equal in isNewer.
    if (at >= pieces.size()) return 0;
    return wholeDecimal(pieces[at]).value_or(0);
}

// Turns whatever kind of value was stored into text for launchDecision, where only an empty result
// means that no version was recorded.
std::string seenText(const JSONValue& seen) {
    switch (seen.kind()) {
    case JSONValue::Kind::string:
        return *seen.stringValue();
    case JSONValue::Kind::integer:
        return std::to_string(*seen.integerValue());
    case JSONValue::Kind::number: {
        char text[64];
        const auto result = std::to_chars(text, text + sizeof text, seen.numberValue()->value);
        // std::to_chars writes no terminating null, so the end of the text has to come from
        // result.ptr.
        return std::string(text, result.ptr);
    }
    case JSONValue::Kind::boolean:
        return *seen.boolValue() ? "true" : "false";
    case JSONValue::Kind::null:
        return "";
    case JSONValue::Kind::array:
    case JSONValue::Kind::object:
        // Not empty on purpose of the caller's test: launchDecision then compares versions, and
        // "?" has no numeric prefix, so it ranks as 0.0.0.
        return "?";
    }
    return "";
}

bool isLeadPunctuation(char c) { return c == ':' || c == '.' || c == ',' || c == ';'; }

} // namespace

// Walks from marker pair to marker pair, with at standing just after the last closed pair.
// "**Fast** start" gives a bold "Fast" and a plain " start"; an empty change gives no runs.
std::vector<BoldRun> boldRuns(std::string_view change) {
    std::vector<BoldRun> runs;
    std::size_t at = 0;
    while (true) {
        const std::size_t open = change.find("**", at);
        if (open == std::string_view::npos) {
            if (at < change.size()) runs.push_back({std::string(change.substr(at)), false});
            break;
        }
        const std::size_t close = change.find("**", open + 2);
        if (close == std::string_view::npos) {
            // Cuts from at and not from open, so that plain text before the unmatched marker stays
            // in the same run: "a **b" is one plain run.
            if (at < change.size()) runs.push_back({std::string(change.substr(at)), false});
            break;
        }
        if (open > at) runs.push_back({std::string(change.substr(at, open - at)), false});
        runs.push_back({std::string(change.substr(open + 2, close - open - 2)), true});
        at = close + 2;
    }
    return runs;
}

bool ReleaseNote::isNoteFileName(std::string_view name) { return noteFileName().whole(name).has_value(); }

std::vector<ReleaseNote> ReleaseNote::load(const std::filesystem::path& folder) {
    std::vector<ReleaseNote> notes;
    std::error_code error;
    // With the error code passed in, a folder that can't be opened is reported through error
    // instead of an exception.
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return notes;
    for (const auto& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isNoteFileName(name)) continue;
        const std::optional<std::string> text = readFile(entry.path());
        if (!text || !isValidUtf8(*text)) continue;
        notes.push_back(parse(*text, name));
    }
    // Sorts by the version inside the note, which a heading may have set differently from the file
    // name. Notes with equal versions come out in no promised order.
    std::sort(notes.begin(), notes.end(),
              [](const ReleaseNote& a, const ReleaseNote& b) { return isNewer(a.version, b.version); });
    return notes;
}

ReleaseNote ReleaseNote::parse(std::string_view text, std::string_view fileName) {
    static const RegularExpression date(R"(<!--\s*date:\s*(\d{4}-\d{2}-\d{2})\s*-->)");
    static const RegularExpression icons(R"(<!--\s*icons:\s*(.*?)\s*-->)");
    static const RegularExpression tags(R"(<!--\s*tags:)");
    static const RegularExpression comment(R"(^<!--.*-->$)");
    static const RegularExpression heading(R"(^#\s+Roza\s+(\d+\.\d+\.\d+)\s*$)");

    ReleaseNote note;
    // Drops the three characters of ".md"; a shorter name gives an empty version. A heading line
    // further down can replace this value.
    note.version = std::string(fileName.substr(0, fileName.size() >= 3 ? fileName.size() - 3 : 0));
    std::vector<std::string> body;
    for (const std::string& line : lines(text)) {
        // Every rule but the body's needs a comment's opening or a hash sign in the line.
        if (line.find("<!--") == std::string::npos && line.find('#') == std::string::npos) {
            body.push_back(line);
            continue;
        }
        if (auto found = date.find(line)) {
            note.date = *found;
            // The whole line goes, including any text that shares it with the date comment.
            continue;
        }
        if (auto found = icons.find(line)) {
            // A later icons line replaces an earlier one instead of adding to it.
            note.icons.clear();
            for (std::string_view piece : splitNonEmpty(*found, ','))
                if (const std::string_view name = trimSpacesAndTabs(piece); !name.empty())
                    note.icons.emplace_back(name);
            continue;
        }
        if (tags.find(line)) continue;
        const std::string_view trimmedLine = trimSpacesAndTabs(line);
        if (comment.whole(trimmedLine)) continue;
        // The heading has the last word on the version: "# Roza 1.5.1" in "1.5.0.md" makes the
        // note 1.5.1.
        if (auto found = heading.whole(trimmedLine)) {
            note.version = *found;
            continue;
        }
        body.push_back(line);
    }

    std::string headline;
    bool inHeadline = true;
    // Holds the bullet being gathered, since its text may run over several lines. It reaches
    // note.changes only through closeChange, which does nothing when no bullet is open.
    std::optional<std::string> open;
    const auto closeChange = [&] {
        if (open) note.changes.push_back(*open);
        open.reset();
    };
    for (const std::string& line : body) {
        const std::string_view trimmedLine = trimSpacesAndTabs(line);
        if (inHeadline) {
            if (trimmedLine.empty()) {
                // Blank lines ahead of the headline are skipped; the first one after it ends the
                // paragraph.
                if (!headline.empty()) inHeadline = false;
                continue;
            }
            if (isBullet(trimmedLine)) {
                // A bullet also ends the headline, so a file that starts with bullets has an empty
                // one.
                inHeadline = false;
                open = std::string(trimSpacesAndTabs(trimmedLine.substr(2)));
                continue;
            }
            if (!headline.empty()) headline += ' ';
            headline += trimmedLine;
            continue;
        }
        // The bullet test comes first, so an indented "- " line starts a change of its own.
        // Another indented line is joined to the open bullet with one space. A line that is
        // neither indented nor a bullet is left out.
        if (isBullet(trimmedLine)) {
            closeChange();
            open = std::string(trimSpacesAndTabs(trimmedLine.substr(2)));
        } else if (!trimmedLine.empty() && (line.front() == ' ' || line.front() == '\t') && open) {
            *open += ' ';
            *open += trimmedLine;
        } else if (trimmedLine.empty()) {
            closeChange();
        }
    }
    // The last bullet may have no blank line after it, so it is stored here.
    closeChange();
    while (!headline.empty() && headline.back() == '.') headline.pop_back();
    note.headline = std::string(trimSpacesAndTabs(headline));
    return note;
}

std::optional<ReleaseNote> ReleaseNote::forVersion(std::string_view appVersion, const std::vector<ReleaseNote>& notes) {
    if (notes.empty()) return std::nullopt;
    const std::string prefix = numericPrefix(appVersion);
    // Needs notes sorted newest first, as load returns them. With 1.6.0, 1.5.0 and 1.4.0, the
    // build "1.5.2-beta.1" is cut to "1.5.2", passes over 1.6.0 and gets 1.5.0.
    for (const ReleaseNote& note : notes)
        if (!isNewer(note.version, prefix)) return note;
    return notes.front();
}

ReleaseNote::Launch ReleaseNote::launchDecision(const JSONValue& seen, const JSONValue& onboarded,
                                                std::string_view appVersion) {
    const std::string text = seenText(seen);
    if (!text.empty()) return isNewer(numericPrefix(appVersion), numericPrefix(text)) ? Launch::show : Launch::nothing;
    // Without a recorded version, onboarding tells the two cases apart: a stored true leads to
    // show, anything else to recordQuietly.
    return onboarded.boolValue() == std::optional<bool>(true) ? Launch::show : Launch::recordQuietly;
}

std::string ReleaseNote::seenMark(std::string_view appVersion, const std::optional<ReleaseNote>& note) {
    if (note && isNewer(numericPrefix(note->version), numericPrefix(appVersion))) return note->version;
    return std::string(appVersion);
}

std::string ReleaseNote::numericPrefix(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t next = at;
        // Decoding moves next past a whole character, so the cut never falls inside a multi-byte
        // one.
        const Scalar c = decodeUtf8At(text, next);
        const bool numeric = c == '.' || hasNumericValue(c);
        if (!numeric) break;
        at = next;
    }
    return std::string(text.substr(0, at));
}

// Compares numbers and not text, so 1.10.0 is newer than 1.9.0. Equal versions give false both
// ways, which std::sort requires of its comparison in load.
bool ReleaseNote::isNewer(std::string_view a, std::string_view b) {
    const auto left = splitNonEmpty(a, '.');
    const auto right = splitNonEmpty(b, '.');
    for (std::size_t at = 0; at < 3; ++at) {
        const std::int64_t x = versionPiece(left, at), y = versionPiece(right, at);
        if (x != y) return x > y;
    }
    return false;
}

std::string ReleaseNote::shortVersion(std::string_view version) {
    const auto pieces = splitNonEmpty(version, '.');
    if (pieces.size() == 3 && pieces[2] == "0") return std::string(pieces[0]) + "." + std::string(pieces[1]);
    return std::string(version);
}

// "**Faster search:** finds boards too." becomes the title "Faster search" and the line "Finds
// boards too.". A change that doesn't start in bold becomes the title as a whole, markers removed,
// with an empty line.
std::pair<std::string, std::string> ReleaseNote::titleAndLine(std::string_view change) {
    const std::vector<BoldRun> runs = boldRuns(change);
    if (runs.empty() || !runs.front().bold) return {replacingAll(change, "**", ""), ""};
    std::string title(trimSpacesAndTabs(runs.front().text));
    while (!title.empty() && isLeadPunctuation(title.back())) title.pop_back();
    std::string rest;
    for (std::size_t i = 1; i < runs.size(); ++i) rest += runs[i].text;
    std::string line(trimSpacesAndTabs(rest));
    while (!line.empty() && isLeadPunctuation(line.front())) line = std::string(trimSpacesAndTabs(line.substr(1)));
    if (!line.empty()) {
        const std::string first = clippedCharacters(line, 1);
        // The remainder is cut by the size of the original character, because uppercasing can
        // change the number of bytes.
        line = fullUppercased(first) + line.substr(first.size());
    }
    return {title, line};
}

} // namespace roza
