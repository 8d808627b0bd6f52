#pragma once

// The words a person reads about their computer. The program's texts were first written for the Mac
// ("Everything you save lives in this folder on your Mac"); this is the one table of those words and
// the words this desktop uses for them ("on this computer", "follow the desktop"), and every screen
// passes its text through it. Type names, stored keys and file names keep their own words; only what
// is read changes.

#include <span>
#include <string>
#include <string_view>

namespace roza {

struct DesktopWord {
    std::string_view mac;  // the words as first written
    std::string_view here; // what this desktop reads
};

// Every pair, the longer phrases before the shorter ones they hold, so each text is rewritten by its
// most particular phrase ("log in to this Mac" before "this Mac").
std::span<const DesktopWord> desktopWordTable();

// `text` with every phrase of the table rewritten, the first listed phrase winning where two start at
// one place. A text without one comes back as it is.
std::string desktopWords(std::string_view text);

} // namespace roza
