/*
 * Rewrites text in one pass from left to right: at each position the table is tried in order, a
 * match appends its replacement and skips the phrase, and otherwise one byte is copied through.
 * Replacements are never scanned again.
 */
#include "base/DesktopWords.h"

#include <array>

namespace roza {

namespace {

// An entry that begins with another entry must stand above it, because the first match at a
// position wins. No `mac` may be empty: it would match everywhere and advance `at` by zero, so the
// loop would not end.
constexpr std::array kTable = {
    DesktopWord{"when you log in to this Mac", "when you log in"},
    DesktopWord{"on your Mac", "on this computer"},
    DesktopWord{"on the Mac", "on this computer"},
    DesktopWord{"follow the Mac", "follow the desktop"},
    DesktopWord{"the Mac uses it", "the desktop uses it"},
    DesktopWord{"a few Mac permissions", "a few permissions"},
    DesktopWord{"Mac permissions", "Permissions"},
    DesktopWord{"On every Mac", "On every computer"},
    DesktopWord{"a second Mac", "a second computer"},
    DesktopWord{"another Mac", "another computer"},
    DesktopWord{"this Mac", "this computer"},
    DesktopWord{"This Mac", "This computer"},
    DesktopWord{"If macOS is", "If the desktop is"},
    DesktopWord{"macOS", "The desktop"},
    DesktopWord{"Show in Finder", "Show in Folder"},
    DesktopWord{"in Finder", "in the file manager"},
};

} // namespace

std::span<const DesktopWord> desktopWordTable() { return kTable; }

std::string desktopWords(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const DesktopWord* found = nullptr;
        for (const DesktopWord& word : kTable)
            if (text.substr(at, word.mac.size()) == word.mac) {
                found = &word;
                break;
            }
        if (found) {
            out += found->here;
            at += found->mac.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

} // namespace roza
