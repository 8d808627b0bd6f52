#pragma once

// Turning a pasted or sent web address into a library item: an ordinary page is saved link first,
// a picture or video address is downloaded and kept as the file, anything else is saved as a link
// from its page. Every operation blocks its caller (network fetches, file writes) and runs off the
// main thread.

#include "intake/LinkSaves.h"
#include "library/LibraryItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace roza {
class Importer;
}

namespace roza::Capture {

// What a pasteboard held when a paste began: a picture re-encoded as PNG, and its plain text; each
// absent when there was none.
struct Clipboard {
    std::optional<std::string> png;
    std::optional<std::string> text;
};

// The title a pasted link gets: the given title when it is not blank (as given), else the address
// without its leading "https://" and "http://" parts, up to the first "/".
std::string linkTitle(std::string_view address, const std::optional<std::string>& title = std::nullopt);

// Saves the text of a web address into the library at `root`, on the board when one is named: the
// item and whether the address or its content was already saved (the save then held back). Throws
// the store's errors.
LinkSaveResult saveLinkText(std::string_view text, const std::filesystem::path& root,
                            const std::optional<std::string>& board = std::nullopt);
inline LinkSaveResult saveAddress(std::string_view text, const std::filesystem::path& root,
                                  const std::optional<std::string>& board = std::nullopt) {
    return saveLinkText(text, root, board);
}

// Saves a paste: its picture as "Paste <date and time>" with the source "Pasted" (the text is then
// not looked at), else what savePastedText makes of its text, else nothing. Throws the store's and
// the file system's errors.
std::optional<LibraryItem> savePasted(const Clipboard& clipboard, const Importer& importer);

// Saves pasted text: trimmed, a text beginning "http://" or "https://" is saved as a link; any other
// is a file path (a leading "file://" dropped, nothing decoded) whose file, when there is one, is
// imported. The saved item, or nothing when nothing applies. Throws as savePasted does.
std::optional<LibraryItem> savePastedText(std::string_view text, const Importer& importer);

} // namespace roza::Capture
