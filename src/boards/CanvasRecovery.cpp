// When a library opens, the canvas journal catches up with what happened to its canvas files while
// the program was away: every canvas here is reconciled with its base, a canvas still in the cloud
// waits for its download, and a base whose file is gone has its things held.

#include "base/Files.h"
#include "boards/CanvasJournal.h"
#include "library/Journal.h"
#include "library/JournalRecord.h"
#include "library/LibraryLine.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"

#include <unordered_map>

namespace roza {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code listing;
    for (fs::directory_iterator entry(folder, listing), end; !listing && entry != end; entry.increment(listing))
        names.push_back(entry->path().filename().string());
    if (listing) return {};
    return names;
}

} // namespace

void CanvasJournal::recoverCanvases(const fs::path& library) {
    std::optional<SyncIdentity> identity = SyncIdentity::cached(library);
    if (!identity) return;
    const std::string& mac = identity->mac;

    std::set<std::string> notHere;
    std::set<std::string> present; // boards whose canvas file was here and matches its base
    bool settled = true;
    // The boards by their canvas files' names: a file whose base carries its stamp is settled
    // without being read (the base was taken from this very file, whatever its board is called now).
    std::unordered_map<std::string, std::string> boardOfFile;
    if (auto catalogue = NameIds::read(library)) {
        for (const auto& [name, id] : catalogue->boards)
            if (namesFile(id)) boardOfFile.emplace(BoardCanvas::fileName(name), id);
    }
    for (const fs::path& file : BoardCanvas::canvasFiles(library)) {
        LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
        std::string board;
        if (isNotHere(file)) {
            notHere.insert(file.filename().string());
            continue;
        }
        if (auto known = boardOfFile.find(file.filename().string()); known != boardOfFile.end()) {
            const std::string stamp = Journal::fileStamp(file);
            if (!stamp.empty() && baseStamp(mac, known->second) == stamp) {
                present.insert(known->second);
                continue;
            }
        }
        if (!recordOutside(library, file, *identity, &board)) {
            settled = false;
        } else if (!board.empty()) {
            present.insert(std::move(board));
        }
    }
    constexpr std::string_view placeholder = ".json.icloud";
    for (const std::string& name : namesIn(BoardCanvas::canvasFolder(library))) {
        if (name.size() > placeholder.size() + 1 && name.front() == '.' && name.ends_with(placeholder))
            notHere.insert(name.substr(1, name.size() - 1 - 7));
    }

    if (settled && !hasBegun(mac)) {
        std::set<std::string> pending;
        if (!notHere.empty()) {
            auto catalogue = NameIds::read(library);
            if (!catalogue) return;
            for (const auto& [name, id] : catalogue->boards)
                if (notHere.count(BoardCanvas::fileName(name)) && namesFile(id)) pending.insert(id);
        }
        {
            std::lock_guard guard(lock());
            if (!writePending(mac, pending)) return;
        }
        std::error_code ignored;
        fs::create_directories(basesFolder(mac), ignored);
        try {
            createExclusive(basesFolder(mac) / ".begun", "");
        } catch (const FileError&) {
            // the next opening begins the journal instead
        }
    }

    // The sweep: bases whose canvas file is gone. A board whose file was just reconciled is passed
    // over; a file that went away since is found at the next opening.
    for (const std::string& name : namesIn(basesFolder(mac))) {
        if (name.starts_with(".") || !name.ends_with(".json")) continue;
        std::string board = name.substr(0, name.size() - 5);
        if (present.count(board)) continue;
        LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
        recordRemoved(library, board, *identity);
    }
}

void CanvasJournal::recordRemoved(const fs::path& library, std::string_view board, const SyncIdentity& identity) {
    try {
        auto catalogue = NameIds::read(library);
        if (!catalogue) return;
        const std::string* boardName = nullptr;
        for (const auto& [name, id] : catalogue->boards) {
            if (id == board) {
                boardName = &name;
                break;
            }
        }
        if (!boardName) return;
        const fs::path file = BoardCanvas::fileURL(library, *boardName);
        if (somethingAt(file) || isNotHere(file)) return;
        std::optional<Base> base = readBase(identity.mac, board);
        if (!base || base->things.empty()) return;

        auto result = diff(board, base->things, {}, base->gone, {}, std::nullopt, true);
        std::vector<Journal::CanvasHeld> held;
        for (const auto& [reason, ids] : result.absent)
            if (!ids.empty()) held.emplace_back(reason, ids);
        if (!Journal::recordCanvas(result.changes, held,
                                   std::set<std::string, CanonicalLess>(result.held.begin(), result.held.end()),
                                   library, identity, std::string(board), "", "outside"))
            return;
        std::string empty;
        try {
            empty = BoardCanvas::jsonObject(*boardName, {}, {});
        } catch (const std::exception&) {
            empty.clear();
        }
        std::set<std::string> gone = base->gone;
        gone.insert(result.held.begin(), result.held.end());
        keepBase(identity.mac, board, empty, {}, "", gone);
    } catch (const std::exception&) {
        // a sweep that cannot finish is done again at the next opening
    }
}

} // namespace roza
