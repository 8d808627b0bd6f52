#include "sync/SyncCanvases.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "library/JournalTurn.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace roza {

namespace fs = std::filesystem;

std::vector<SyncChange> SyncCanvases::baseChanges(const fs::path& library, const TextMap& boardIDs) {
    struct Kept {
        std::string id;
        std::vector<BoardCanvas::Thing> things;
    };
    std::vector<Kept> kept;
    for (const fs::path& file : BoardCanvas::canvasFiles(library)) {
        auto bytes = readFile(file);
        if (!bytes) continue;
        auto canvas = BoardCanvas::parse(*bytes);
        if (!canvas) continue;
        auto id = boardIDs.find(canvas->board);
        if (id == boardIDs.end()) continue;
        kept.push_back({id->second, std::move(canvas->things)});
    }
    // The files come in name order (digests of the names); the changes go in board order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Kept& a, const Kept& b) { return canonicalOrder(a.id, b.id) < 0; });

    std::vector<SyncChange> changes;
    std::uint64_t counter = 0;
    for (const Kept& canvas : kept) {
        for (auto& [target, op] :
             CanvasJournal::diff(canvas.id, {}, canvas.things, {}, {}, std::nullopt, false).changes) {
            ++counter;
            const auto logic =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(counter, std::numeric_limits<std::uint32_t>::max()));
            changes.push_back(SyncChange{ChangeID{std::string(kBaseMac), kBaseIncarnation, counter},
                                         Stamp{0, logic, std::string(kBaseMac)}, std::move(target), std::move(op)});
        }
    }
    return changes;
}

namespace {

// A field's text in a digest line: its name, "=" and its value (T, F, #number, a JSON string or -).
void appendFieldText(std::string& out, const std::string& name, const SyncValue& value) {
    out += name;
    out += '=';
    if (value.isNone()) {
        out += '-';
    } else if (const bool* flag = std::get_if<bool>(&value.value)) {
        out += *flag ? 'T' : 'F';
    } else if (const double* number = std::get_if<double>(&value.value)) {
        char digits[32];
        out += '#';
        out.append(digits, std::to_chars(digits, digits + sizeof digits, *number).ptr);
    } else {
        appendJSONString(out, std::get<std::string>(value.value));
    }
}

// Whether a field text of name `a` sorts before one of name `b`: `a` + "=" against `b` + "=".
bool fieldTextBefore(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    if (int order = a.substr(0, common).compare(b.substr(0, common)); order != 0) return order < 0;
    if (a.size() == b.size()) return false;
    return a.size() < b.size() ? '=' < b[common] : a[common] < '=';
}

} // namespace

std::string SyncCanvases::boardDigest(const SyncApply::ThingRefs& things) {
    std::string text;
    std::vector<std::string> texts;
    for (const auto& [key, fields] : things) {
        if (!text.empty()) text += '\n';
        text += key;
        text += ' ';
        // The map's name order gives the texts in ascending order, but where a name is followed by a
        // longer one it begins whose next byte sorts before "=": those few are sorted here.
        const std::size_t start = text.size();
        const std::string* previous = nullptr;
        bool inOrder = true;
        for (const auto& [name, value] : *fields) {
            if (previous) {
                if (!fieldTextBefore(*previous, name)) {
                    inOrder = false;
                    break;
                }
                text += ',';
            }
            previous = &name;
            appendFieldText(text, name, value);
        }
        if (inOrder) continue;
        text.resize(start);
        texts.clear();
        for (const auto& [name, value] : *fields) appendFieldText(texts.emplace_back(), name, value);
        std::sort(texts.begin(), texts.end());
        for (std::size_t at = 0; at < texts.size(); ++at) {
            if (at) text += ',';
            text += texts[at];
        }
    }
    return sha256Hex(text);
}

namespace {

// Whether one board's canvas is in line with its things: false when it is left to try again.
bool writeBoard(const fs::path& library, const std::string& boardID, const SyncView::FieldsByID& boards,
                const SyncApply::ThingRefs& things, const SyncEntities& known,
                std::map<std::string, std::string>& canvases) {
    auto board = boards.find(boardID);
    if (board == boards.end()) return true;
    auto nameField = board->second.find("name");
    const std::string* name =
        nameField == board->second.end() ? nullptr : std::get_if<std::string>(&nameField->second.value);
    if (!name) return true;

    std::string digest = SyncCanvases::boardDigest(things);
    if (auto kept = canvases.find(boardID); kept != canvases.end() && kept->second == digest) return true;

    try {
        // Held from the read to the write, so that a save from the window in between is never lost.
        LibraryLine::Guard line(library, LibraryLine::Scope::canvas);
        BoardCanvas::Read read = BoardCanvas::readFile(library, *name);
        std::vector<BoardCanvas::Thing> fileThings;
        JSONObject rest;
        if (read.kind == BoardCanvas::Read::Kind::canvas) {
            fileThings = std::move(read.document->things);
            rest = std::move(read.document->rest);
        }

        std::vector<BoardCanvas::Thing> next;
        next.reserve(things.size());
        for (const auto& [key, fields] : things) next.push_back({CanvasJournal::decodeThing(key, *fields)});
        // Things only this file holds stay.
        for (const auto& [key, fields] : CanvasJournal::thingsByID(fileThings))
            if (!known.contains(SyncTarget{SyncTarget::Kind::thing, boardID + "/" + key})) next.push_back({*fields});

        if (next == fileThings) {
            canvases[boardID] = std::move(digest);
            return true;
        }
        if (LibraryStore(library).openElsewhere()) return false;
        Journal::AuthorScope author("sync");
        if (!BoardCanvas::saveHeld(library, *name, next, rest, {}, std::nullopt)) return false;
        canvases[boardID] = std::move(digest);
        return true;
    } catch (const std::exception&) {
        // The board keeps its old digest (or none), so the next pass writes it again.
        return false;
    }
}

} // namespace

bool SyncCanvases::write(const fs::path& library, const SyncView::FieldsByID& boards,
                         const CanonicalMap<SyncApply::ThingRefs>& grouped, const SyncEntities& known,
                         std::map<std::string, std::string>& canvases, const SyncApply::IDSet* only) {
    bool inLine = true;
    for (const auto& [boardID, things] : grouped)
        if (!writeBoard(library, boardID, boards, things, known, canvases)) inLine = false;
    // A board whose last things left elsewhere is in no group; the things its file still holds go.
    std::vector<std::string> emptied;
    for (const auto& [boardID, digest] : canvases)
        if (!grouped.contains(boardID) && boards.contains(boardID) && (!only || only->contains(boardID)))
            emptied.push_back(boardID);
    static const SyncApply::ThingRefs none;
    for (const std::string& boardID : emptied)
        if (!writeBoard(library, boardID, boards, none, known, canvases)) inLine = false;
    return inLine;
}

} // namespace roza
