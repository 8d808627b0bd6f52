#include "UI/BoardImport/plain/AddLink.h"

#include "base/JSONValue.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "boards/BoardSources.h"
#include "bridge/Capture.h"
#include "intake/Importer.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"

#include <set>

namespace roza {

std::optional<std::string> linkFromText(std::string_view text) {
    const std::string word = trimmed(text);
    if (word.empty()) return std::nullopt;
    for (std::size_t at = 0; at < word.size();)
        if (isWhiteSpace(decodeUtf8At(word, at))) return std::nullopt;
    std::string link;
    if (word.find("://") != std::string::npos) {
        // The paste reader's test: an http or https scheme, or a "www." host that may carry another
        // address further on (a redirect's "?u=https://…"), which the host test below then reads.
        auto normal = BoardImportFlow::normalizeWebLink(word);
        if (!normal) return std::nullopt;
        link = std::move(*normal);
    } else {
        link = "https://" + word;
    }
    const auto parsed = WebAddress::parse(link);
    if (!parsed || !parsed->host || parsed->host->empty()) return std::nullopt;
    const std::string& host = *parsed->host;
    if (host.front() == '.' || host.back() == '.') return std::nullopt;
    if (host.find('.') == std::string::npos && host != "localhost") return std::nullopt;
    return link;
}

std::string addLinkLine(const std::optional<std::string>& board) {
    if (!board) return "Paste a link to save it to your library.";
    return "Paste a link to save it to " + LinkSave::shownBoard(*board) + ".";
}

AddLinkState::AddLinkState(std::string text, const std::optional<std::string>& board)
    : text_(std::move(text)), line_(addLinkLine(board)) {}

void AddLinkState::setText(std::string text) {
    const bool differs = text != text_;
    text_ = std::move(text);
    if (differs) tried_ = false;
    changed();
}

void AddLinkState::setTried(bool tried) {
    tried_ = tried;
    changed();
}

bool AddLinkState::canSave() const { return !trimmed(text_).empty(); }

bool AddLinkState::showsError() const { return tried_ && !linkFromText(text_); }

void AddLinkState::save() {
    if (!canSave()) return;
    if (auto link = linkFromText(text_)) {
        // The dialog may be let go while it is told: the call runs on a copy.
        const auto told = onSave;
        told(*link);
        return;
    }
    setTried(true);
}

namespace LinkSave {

std::string shownBoard(const std::string& board) {
    // Counted as it is cut, in characters: a letter and its accent are one.
    if (characterCount(board) <= 24) return board;
    return clippedCharacters(board, 24) + "…";
}

std::string savedText(std::size_t count, const std::optional<std::string>& board) {
    const std::string name = board ? shownBoard(*board) : std::string("All");
    if (count < 2) return "Saved to " + name;
    return "Saved " + std::to_string(count) + " to " + name;
}

std::string alreadyText(const std::vector<std::optional<std::string>>& already) {
    if (already.size() == 1 && already.front()) return "Already in " + shownBoard(*already.front());
    return "Already in your library";
}

std::string failedText(int count) {
    if (count < 2) return "Couldn't save that link";
    return "Couldn't save " + std::to_string(count) + " links";
}

namespace {

// An already-saved link: left where it is (its board reported), or, when it is on no board and a
// board is given, put on that board and counted as saved. Throws a write error.
void fileSavedLink(const std::optional<LibraryItem>& item, const std::optional<std::string>& board,
                   const std::filesystem::path& root, LinkSaveResult& result) {
    if (!item) {
        result.already.push_back(std::nullopt);
        return;
    }
    const std::optional<std::string> on =
        item->folder && !item->folder->empty() ? std::optional<std::string>(item->folder) : std::nullopt;
    if (!board || on) {
        result.already.push_back(on);
        return;
    }
    {
        LibraryLine::Guard line(root);
        JSONObject patch;
        patch.set("folder", JSONValue::string(*board));
        LibraryStore(root).updateItems({item->id}, JSONValue::object(std::move(patch)));
    }
    LibraryItem filed = *item;
    filed.folder = *board;
    result.saved.push_back(std::move(filed));
}

} // namespace

LinkSaveResult saveLinks(const std::vector<std::string>& links, const std::filesystem::path& root,
                         const std::optional<std::string>& board) {
    LinkSaveResult result;
    const Importer importer(root);
    // A repeat held back here is settled here (its held-back save let go, the link filed), so the
    // window is not asked about it: its "Replace" would find nothing left to save.
    const Importer::HeldBackUnannounced settledHere;
    for (const std::string& link : links) {
        try {
            const std::optional<BoardSource> source = BoardSource::fromText(link);
            const LinkSaveAnswer answer =
                source ? LinkSaves::beginLinkSave(root, source->suggestedName, source->url, board, false)
                       : Capture::saveLinkText(link, root, board);
            if (answer.item) {
                result.saved.push_back(*answer.item);
                continue;
            }
            if (!answer.heldBack) {
                ++result.failed;
                continue;
            }
            // The repeat this call held back is settled here; another save's waiting repeat is left be.
            if (answer.pendingId) {
                try {
                    importer.discardPending({*answer.pendingId}, false);
                } catch (...) {
                    // A repeat that cannot be discarded stays in pending/ for the next start's sweep.
                }
            }
            const std::optional<LibraryItem> saved = importer.savedLinkItem(source ? source->url : link);
            fileSavedLink(saved, board, root, result);
        } catch (...) {
            ++result.failed;
        }
    }
    return result;
}

} // namespace LinkSave

} // namespace roza
