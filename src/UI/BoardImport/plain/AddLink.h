#pragma once

// Saving links typed or pasted in the window: the Add link dialog's state (when Save is on, what it
// hands over, when its red line shows), the link test it applies, the save of a list of links into a
// library or onto the open board, and the words of the notices that report it.

#include "library/LibraryItem.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// The link a typed text stands for: trimmed, one word, http or https in any letter case (the scheme
// then in lower case) or "https://" put in front of a text without "://"; its host exists, does not
// begin or end with ".", and holds a "." or is "localhost". None for anything else.
std::optional<std::string> linkFromText(std::string_view text);

// The dialog's line: "Paste a link to save it to your library." or "… to <board>.".
std::string addLinkLine(const std::optional<std::string>& board);

class AddLinkState {
public:
    AddLinkState(std::string text, const std::optional<std::string>& board);

    const std::string& text() const { return text_; }
    // The field's setter: a text that differs from the one before takes the red line away.
    void setText(std::string text);
    bool tried() const { return tried_; }
    void setTried(bool tried);
    const std::string& line() const { return line_; }

    // Save is on while the trimmed text is not empty.
    bool canSave() const;
    // The red line shows after a Save on a text that is no link, until the text changes.
    bool showsError() const;
    // Hands a link to onSave, or turns the red line on; nothing while Save is off.
    void save();

    std::function<void(const std::string&)> onSave = [](const std::string&) {};
    std::function<void()> onCancel = [] {};
    // Told after every change of what the card shows.
    std::function<void()> changed = [] {};

private:
    std::string text_;
    bool tried_ = false;
    std::string line_;
};

// What a save of links did: the items it saved (and the saved ones it put on the board), one entry per
// link already saved and left where it was (the board it is on, or none), and how many failed.
struct LinkSaveResult {
    std::vector<LibraryItem> saved;
    std::vector<std::optional<std::string>> already;
    int failed = 0;
};

namespace LinkSave {

// A board's name in notices: its first 24 characters and "…" when it is longer.
std::string shownBoard(const std::string& board);
// "Saved to <board>" or "Saved <n> to <board>"; "All" when no board.
std::string savedText(std::size_t count, const std::optional<std::string>& board);
// "Already in <board>" for one entry naming a board, else "Already in your library".
std::string alreadyText(const std::vector<std::optional<std::string>>& already);
// "Couldn't save that link" or "Couldn't save <n> links".
std::string failedText(int count);

// Saves each link into the library at `root`, onto `board` when one is given: a board address as one
// link named for the board; a link already saved on no board is put on the board. Settles the pending
// saves it staged itself and no other. Blocks; never on the main thread; never throws.
LinkSaveResult saveLinks(const std::vector<std::string>& links, const std::filesystem::path& root,
                         const std::optional<std::string>& board);

} // namespace LinkSave

} // namespace roza
