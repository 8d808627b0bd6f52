/*
 * Packs sync changes into sealed pieces of text and reads such pieces back. On the way out, make
 * writes changes as JSON and closes a note whenever the next change would not fit. On the way in,
 * read checks the seal before it parses anything, tries the quick reader, then falls back to the
 * general parser. allSeen judges a note by its name alone, without its bytes.
 */
#include "sync/SyncNotes.h"

#include "base/JSONParser.h"
#include "library/JournalLines.h"
#include "records/SyncCoding.h"
#include "sync/SyncMailbox.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace roza::SyncNotes {

namespace {

constexpr std::size_t kSealRoom = 65; // the line feed and the 64 digest digits

std::string sealed(std::string body) {
    std::string digest = hexString(sha256(body));
    body += '\n';
    body += digest;
    return body;
}

} // namespace

const std::string& Piece::bytes() const {
    return std::visit([](const auto& piece) -> const std::string& { return piece.bytes; }, value);
}

std::vector<std::pair<std::uint64_t, std::vector<SyncChange>>> runs(std::vector<SyncChange> changes) {
    // Only incarnation and counter are compared, so the changes must all come from one machine. A
    // repeated counter breaks the run: 3, 4, 4, 5 gives 3, 4 and then 4, 5.
    std::stable_sort(changes.begin(), changes.end(), [](const SyncChange& a, const SyncChange& b) {
        if (a.id.incarnation != b.id.incarnation) return a.id.incarnation < b.id.incarnation;
        return a.id.counter < b.id.counter;
    });
    std::vector<std::pair<std::uint64_t, std::vector<SyncChange>>> result;
    for (auto& change : changes) {
        const bool continues = !result.empty() && result.back().first == change.id.incarnation &&
                               result.back().second.back().id.counter + 1 == change.id.counter;
        if (!continues) result.emplace_back(change.id.incarnation, std::vector<SyncChange>{});
        result.back().second.push_back(std::move(change));
    }
    return result;
}

std::vector<Piece> make(const std::vector<SyncChange>& changes, std::size_t limit) {
    const std::size_t budget = limit > kSealRoom ? limit - kSealRoom : 0;
    std::vector<Piece> pieces;
    std::string body;
    // Starts at 2 for the brackets; each change then adds its length and a comma, the first one
    // too, so count is never below the body's real length. With limit 100 the budget is 35: three
    // changes of 10 bytes bring count to 35 and fit, a fourth opens a new note.
    std::size_t count = 2;
    const auto sealNote = [&] {
        if (body.empty()) return;
        body += ']';
        pieces.push_back(Piece{Piece::Note{sealed(std::move(body))}});
        // A moved-from string has no promised content, and an empty body is what marks that no
        // note is open.
        body.clear();
        count = 2;
    };
    for (const auto& change : changes) {
        std::optional<std::string> json = Journal::changeLine(change);
        if (!json) throw std::invalid_argument("a sync change holds a number that is not finite");
        const std::size_t m = json->size();
        // The 2 is for the brackets around this change alone. Sealing the open note first keeps
        // the pieces in the order of the changes. A limit of 65 or less leaves no budget, so every
        // change becomes a file.
        if (budget < m + 2) {
            sealNote();
            pieces.push_back(Piece{Piece::File{change, sealed(std::move(*json))}});
            continue;
        }
        if (!body.empty() && budget < count + m + 1) sealNote();
        body += body.empty() ? '[' : ',';
        body += *json;
        count += m + 1;
    }
    sealNote();
    return pieces;
}

std::optional<std::vector<SyncChange>> read(std::string_view bytes, std::string* refusal) {
    // The last line feed divides, since a body in another layout may hold line feeds of its own
    // and a digest holds none.
    const std::size_t newline = bytes.rfind('\n');
    if (newline == std::string_view::npos) return std::nullopt;
    const std::string_view body = bytes.substr(0, newline);
    // refusal stays untouched here, which lets a caller tell a broken seal from a sealed body that
    // does not read.
    if (hexString(sha256(body)) != bytes.substr(newline + 1)) return std::nullopt;
    // A note this program wrote reads straight from its text; any other layout the general way.
    if (auto changes = PeerText::readChanges(body)) return changes;
    const auto refuse = [&](std::string why) -> std::optional<std::vector<SyncChange>> {
        if (refusal) *refusal = std::move(why);
        return std::nullopt;
    };
    JSONParser parser(JSONShape::manyValues);
    auto root = parser.parse(body);
    if (!root) return refuse("its body is no JSON");
    const auto decodeFault = [](const SyncDecoded<SyncChange>& decoded) {
        const auto* error = std::get_if<SyncDecodeError>(&decoded);
        return error ? error->description() : std::string();
    };
    if (root->isArray()) {
        std::vector<SyncChange> changes;
        changes.reserve(root->count());
        for (auto element : root->elements()) {
            auto decoded = readSyncChange(element);
            auto* change = std::get_if<SyncChange>(&decoded);
            // One bad element refuses the whole piece. Those before it are all in changes, so size
            // plus one is its place counted from 1.
            if (!change)
                return refuse("its change " + std::to_string(changes.size() + 1) + " does not read (" +
                              decodeFault(decoded) + ")");
            changes.push_back(std::move(*change));
        }
        return changes;
    }
    auto decoded = readSyncChange(*root);
    if (auto* change = std::get_if<SyncChange>(&decoded)) return std::vector<SyncChange>{std::move(*change)};
    return refuse("its change does not read (" + decodeFault(decoded) + ")");
}

bool allSeen(const SyncSeen& seen, const std::string& noteName, std::string_view mac) {
    auto ranges = SyncMailbox::noteRanges({noteName});
    if (ranges.empty()) return false;
    const auto& [incarnation, pairs] = *ranges.begin();
    ChangeID id{std::string(mac), incarnation, 0};
    // id is reused with only its counter changed; the first range not wholly seen ends the search.
    return std::all_of(pairs.begin(), pairs.end(), [&](const auto& range) {
        id.counter = range.first;
        return seen.containsAll(id, range.second);
    });
}

} // namespace roza::SyncNotes
