/*
 * Turns journal lines back into changes and checks what replaying them gives. The journal readers
 * all go through eachLine, which walks the files journalFiles finds and hands out one line at a
 * time. Changes then take one of two paths: apply folds them into the plain maps here, which
 * settled tidies and firstDifference compares, or libraryMismatch and canvasMismatch feed them to
 * a SyncReplica and compare the outcome with the disk. apply keeps whatever came last, so its
 * changes must arrive in journal order. The checks return nothing on agreement, otherwise a text
 * naming the first difference they meet.
 */
#include "sync/JournalReplay.h"

#include "base/Files.h"
#include "base/JSONParser.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "library/JournalDerivedIds.h"
#include "library/JournalReading.h"
#include "library/SyncIdentity.h"
#include "records/SyncCoding.h"
#include "sync/SyncReplica.h"
#include "sync/SyncView.h"

#include <algorithm>
#include <functional>
#include <system_error>

namespace roza {

namespace fs = std::filesystem;
using Kind = SyncTarget::Kind;

namespace {

// The journal files of a library, in ascending path order, so that equal order keys list alike on
// every run.
std::vector<fs::path> journalFiles(const fs::path& library) {
    std::vector<fs::path> files;
    std::error_code error;
    const fs::path folder = SyncIdentity::syncFolder(library) / "journal";
    // The error_code overloads keep a missing or unreadable folder from throwing: it simply gives
    // no files. An error later in the walk ends it, and the files found up to then are still
    // returned.
    fs::recursive_directory_iterator walk(folder, error);
    if (error) return files;
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        if (error) break;
        // A directory whose own name ends in ".jsonl" is not listed as a file, but the walk still
        // goes into it.
        if (walk->path().extension() == ".jsonl" && !walk->is_directory(error)) files.push_back(walk->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Calls `line` with every non-empty line of every journal file that reads; an unreadable file is
// passed over. Every line feed breaks a line, one after a carriage return too: reading CR LF as one
// character would join two journal lines into one that decodes as neither, and hide both changes.
void eachLine(const fs::path& library, const std::function<void(std::string_view)>& line) {
    for (const auto& file : journalFiles(library)) {
        auto bytes = readFile(file);
        if (!bytes) continue;
        const std::string text = validUtf8(*bytes);
        std::size_t from = 0;
        // The last line counts even without a line feed at its end. For "a\nb" the first round
        // hands out "a" and sets from to 2; the second finds no feed, takes to as 3 and hands out
        // "b"; from is then 4, past the size, and the loop ends.
        while (from <= text.size()) {
            std::size_t to = text.find('\n', from);
            if (to == std::string::npos) to = text.size();
            // The view points into this file's text, which is gone once the next file is read, so
            // a callback must copy whatever it keeps.
            if (to > from) line(std::string_view(text).substr(from, to - from));
            from = to + 1;
        }
    }
}

// A field that is absent reads as "(missing)", which keeps it apart in a message from a field that
// is there and holds none.
std::string valueText(const SyncValue* value) { return value ? digestValueText(*value) : "(missing)"; }

template <class Texts> std::string listText(const Texts& texts) {
    std::string out = "[";
    for (const auto& text : texts) out += (out.size() > 1 ? ", " : "") + std::string(text);
    return out + "]";
}

std::string mapText(const CanonicalMap<SyncFields>& map) {
    std::string out = "{";
    for (const auto& [id, fields] : map)
        out += (out.size() > 1 ? "; " : "") + id + " {" + digestFieldText(fields) + "}";
    return out + "}";
}

bool fieldMapsEqual(const CanonicalMap<SyncFields>& a, const CanonicalMap<SyncFields>& b) { return a == b; }

// Only Create and Set write fields. A Create lays its fields over those already there and clears
// none, so a field it does not name keeps its earlier value.
void writeFields(SyncFields& fields, const SyncOp& op) {
    if (const auto* create = std::get_if<SyncOp::Create>(&op.value))
        for (const auto& [name, value] : create->fields) fields[name] = value;
    else if (const auto* set = std::get_if<SyncOp::Set>(&op.value))
        fields[set->field] = set->value;
}

// The result points into the replay passed in, so a change through it changes that replay. Kinds
// without a map here give null, and apply uses the result unchecked: a kind that reaches that
// point must have a case here or be handled in apply before it.
CanonicalMap<SyncFields>* namedMap(JournalReplay& replay, Kind kind) {
    switch (kind) {
    case Kind::board:
        return &replay.boards;
    case Kind::tag:
        return &replay.tags;
    case Kind::group:
        return &replay.groups;
    default:
        return nullptr;
    }
}

const SyncValue* fieldOf(const SyncFields& fields, std::string_view name) {
    auto found = fields.find(name);
    return found == fields.end() ? nullptr : &found->second;
}

// Null stands both for an absent field and for one that holds something other than text; callers
// that must tell the two apart need fieldOf.
const std::string* textIn(const SyncFields& fields, std::string_view name) {
    const SyncValue* value = fieldOf(fields, name);
    return value ? std::get_if<std::string>(&value->value) : nullptr;
}

} // namespace

std::vector<SyncChange> JournalReplay::readJournal(const fs::path& library) {
    std::vector<SyncChange> changes;
    JSONParser parser;
    eachLine(library, [&](std::string_view line) {
        auto root = parser.parse(line);
        if (!root) return;
        // Held lines, outside lines and anything else that does not decode to a change are passed
        // over without a report, so the result alone does not show whether lines were skipped.
        auto decoded = readSyncChange(*root);
        if (auto* change = std::get_if<SyncChange>(&decoded)) changes.push_back(std::move(*change));
    });
    // Files come in path order, which says nothing of the order in which changes were made.
    // Without this sort an older value in a later file would win in a replay where the last write
    // counts.
    Journal::sortChanges(changes);
    return changes;
}

std::map<std::string, std::int64_t> JournalReplay::heldCounts(const fs::path& library) {
    std::map<std::string, std::int64_t> counts;
    JSONParser parser;
    eachLine(library, [&](std::string_view line) {
        auto root = parser.parse(line);
        if (!root || !root->isObject()) return;
        auto held = root->member("held");
        auto reason = held ? held->string() : std::nullopt;
        if (!reason) return;
        auto ids = root->member("ids");
        // Counts add up over the lines of one reason: a line with three ids and another without a
        // list give 4. A list that is there but empty adds 0, though the reason still gets its
        // entry.
        counts[std::string(*reason)] += ids && ids->isArray() ? static_cast<std::int64_t>(ids->count()) : 1;
    });
    return counts;
}

std::map<std::string, std::set<std::string>> JournalReplay::heldThings(const fs::path& library) {
    std::map<std::string, std::set<std::string>> things;
    JSONParser parser;
    eachLine(library, [&](std::string_view line) {
        auto root = parser.parse(line);
        if (!root || !root->isObject()) return;
        auto kind = root->member("kind");
        // The right side is an optional too, so a "kind" that is not text compares unequal and the
        // line is skipped.
        if (!kind || kind->string() != std::optional<std::string_view>("thing")) return;
        auto held = root->member("held");
        auto reason = held ? held->string() : std::nullopt;
        if (!reason) return;
        std::vector<std::string> ids;
        if (auto list = root->member("ids"); list && list->isArray()) {
            for (auto element : list->elements()) {
                auto text = element.string();
                if (!text) {
                    // One element that is not text discards the whole list of this line, not just
                    // that element. The reason is still entered below, then perhaps with an empty
                    // set.
                    ids.clear();
                    break;
                }
                ids.emplace_back(*text);
            }
        }
        // Being a set, the ids of one reason collapse when held on several lines, so the sizes
        // here can be smaller than the numbers heldCounts gives.
        things[std::string(*reason)].insert(ids.begin(), ids.end());
    });
    return things;
}

std::int64_t JournalReplay::outsideLines(const fs::path& library) {
    std::int64_t count = 0;
    eachLine(library, [&](std::string_view line) {
        // This is a plain text search without parsing, so a space before the colon would keep a
        // line from counting, and a line that holds the text twice counts once.
        if (line.find("\"outside\":") != std::string_view::npos) ++count;
    });
    return count;
}

// Folds one change into the maps. Any change but a Forget makes the entry it names if there is
// none yet, even a removal or a tag change for an id that no Create has introduced. Changes to
// things on a canvas are left out; canvasMismatch covers those through the replica.
void JournalReplay::apply(Kind kind, const std::string& id, const SyncOp& op) {
    if (kind == Kind::thing) return;
    if (kind == Kind::item) {
        // Forgetting must come before the lookup below, which would make the item anew. A later
        // change to the same id starts again from an empty item.
        if (std::holds_alternative<SyncOp::Forget>(op.value)) {
            items.erase(id);
            return;
        }
        Item& item = items[id];
        writeFields(item.fields, op);
        if (const auto* add = std::get_if<SyncOp::TagAdd>(&op.value)) item.tags.insert(add->tag);
        if (const auto* remove = std::get_if<SyncOp::TagRemove>(&op.value)) item.tags.erase(remove->tag);
        if (const auto* add = std::get_if<SyncOp::CommentAdd>(&op.value)) item.comments[add->commentId] = add->value;
        if (const auto* remove = std::get_if<SyncOp::CommentRemove>(&op.value)) item.comments.erase(remove->commentId);
        if (const auto* machine = std::get_if<SyncOp::Machine>(&op.value)) item.machine = machine->values;
        return;
    }
    SyncFields& fields = (*namedMap(*this, kind))[id];
    writeFields(fields, op);
    // A removal only marks the id and leaves the fields in the map, so a later Restore brings the
    // board, tag or group back with them, along with any writes made in between. The entries
    // themselves go only in settled.
    if (std::holds_alternative<SyncOp::Remove>(op.value)) removed.insert(SyncTarget{kind, id});
    if (std::holds_alternative<SyncOp::Restore>(op.value)) removed.erase(SyncTarget{kind, id});
}

JournalReplay JournalReplay::settled() const {
    JournalReplay settled = *this;
    // Removed entries must leave the maps first, because the steps below decide by what is still
    // in them which references to clear. For example, with board "b1" removed, an item whose
    // "board" is "b1" ends up with none there, and a tag id no longer among the tags leaves the
    // item.
    for (const auto& target : removed)
        if (auto* map = namedMap(settled, target.kind)) map->erase(target.id);
    for (auto& [id, item] : settled.items) {
        if (auto board = item.fields.find("board"); board != item.fields.end()) {
            const std::string* text = std::get_if<std::string>(&board->second.value);
            // An id that was never created is cleared just like a removed one. A value that is not
            // text stays as it is.
            if (text && !settled.boards.contains(*text)) board->second = SyncValue::none();
        }
        std::erase_if(item.tags, [&](const std::string& tag) { return !settled.tags.contains(tag); });
    }
    for (auto& [id, fields] : settled.boards) {
        if (auto group = fields.find("group"); group != fields.end()) {
            const std::string* text = std::get_if<std::string>(&group->second.value);
            if (text && !settled.groups.contains(*text)) group->second = SyncValue::none();
        }
    }
    settled.removed.clear();
    return settled;
}

JournalReplay JournalReplay::ofManifest(const Manifest& manifest, const NameIds::Catalogue& ids) {
    JournalReplay replay;
    for (const auto& change : Journal::baseChanges(manifest, ids))
        replay.apply(change.target.kind, change.target.id, change.op);
    return replay;
}

// Goes through items by id, then boards, tags and groups, and stops at the first that differs. The
// removal marks are not compared, so two replays that differ only in them count as equal here.
std::optional<std::string> JournalReplay::firstDifference(const JournalReplay& a, const JournalReplay& b) {
    std::set<std::string, CanonicalLess> ids;
    for (const auto& [id, item] : a.items) ids.insert(id);
    for (const auto& [id, item] : b.items) ids.insert(id);
    for (const auto& id : ids) {
        auto one = a.items.find(id), other = b.items.find(id);
        if (one == a.items.end() || other == b.items.end()) return id + " only on one side";
        if (one->second == other->second) continue;
        // The names of both sides are gathered so that a field held by just one of them is found
        // too; it differs even when its value is none.
        std::set<std::string, CanonicalLess> names;
        for (const auto& [name, value] : one->second.fields) names.insert(name);
        for (const auto& [name, value] : other->second.fields) names.insert(name);
        for (const auto& name : names) {
            const SyncValue* x = fieldOf(one->second.fields, name);
            const SyncValue* y = fieldOf(other->second.fields, name);
            if (x && y && *x == *y) continue;
            return "item " + id + " " + name + ": " + valueText(x) + " vs " + valueText(y);
        }
        if (one->second.tags != other->second.tags)
            return "item " + id + " tags " + listText(one->second.tags) + " vs " + listText(other->second.tags);
        // Only the comment ids are listed, so when a comment differs in its value alone the two
        // lists in the message read the same.
        if (one->second.comments != other->second.comments) {
            std::vector<std::string> first, second;
            for (const auto& [key, value] : one->second.comments) first.push_back(key);
            for (const auto& [key, value] : other->second.comments) second.push_back(key);
            return "item " + id + " comments " + listText(first) + " vs " + listText(second);
        }
        // An Item has four parts, and fields, tags and comments were found equal above, so only
        // the machine values are left to differ.
        return "item " + id + " machine";
    }
    if (!fieldMapsEqual(a.boards, b.boards)) return "boards " + mapText(a.boards) + " vs " + mapText(b.boards);
    // Tags are reported by number only: "tags 5 vs 5" means as many tags on both sides but other
    // ids or fields.
    if (!fieldMapsEqual(a.tags, b.tags))
        return "tags " + std::to_string(a.tags.size()) + " vs " + std::to_string(b.tags.size());
    if (!fieldMapsEqual(a.groups, b.groups)) return "groups " + mapText(a.groups) + " vs " + mapText(b.groups);
    return std::nullopt;
}

std::optional<std::string> JournalReplay::libraryMismatch(const Manifest& startingList,
                                                          const NameIds::Catalogue& startingIDs,
                                                          const std::vector<SyncChange>& journalChanges,
                                                          const Manifest& diskList, const TextMap& diskBoardIDs) {
    SyncReplica replica;
    replica.apply(Journal::baseChanges(startingList, startingIDs));
    replica.apply(journalChanges);
    const SyncView view = replica.view();

    // The catalogue goes from name to id, while the view names boards by id, so it is turned round
    // here. Should two names share an id, the first one met stays.
    TextMap boardNames;
    for (const auto& [name, id] : diskBoardIDs) boardNames.emplace(id, name);

    // With equal sizes it is enough to look up each disk item in the view below: as long as the
    // disk ids are distinct, an extra item in the view would leave some disk item missing.
    if (view.items.size() != diskList.items.size())
        return std::to_string(view.items.size()) + " items read, " + std::to_string(diskList.items.size()) + " on disk";
    for (const auto& item : diskList.items) {
        const std::string head = "item " + item.id;
        auto found = view.items.find(item.id);
        if (found == view.items.end()) return head + " missing";
        const SyncFields& fields = found->second.fields;
        // An absent field agrees with nothing, not even with none: an item without a link needs a
        // "url" field in the view that holds none.
        const auto agrees = [&](std::string_view name, const SyncValue& expected) {
            const SyncValue* value = fieldOf(fields, name);
            return value && *value == expected;
        };
        if (!agrees("title", SyncValue::text(item.title))) return head + " title";
        if (!agrees("starred", SyncValue::flag(item.starred))) return head + " star";
        if (!agrees("trash", SyncValue::flag(item.deleted))) return head + " trash";
        if (!agrees("url", item.url ? SyncValue::text(std::string(*item.url)) : SyncValue::none()))
            return head + " link";

        // The board stays empty when the field is none or absent, and also when its id has no name
        // on disk. In these cases the item agrees only with a disk item that has no folder.
        std::optional<std::string> board;
        if (const std::string* id = textIn(fields, "board"))
            if (auto name = boardNames.find(*id); name != boardNames.end()) board = name->second;
        const bool sameBoard = board && item.folder ? canonicallyEqual(*board, *item.folder) : !board && !item.folder;
        if (!sameBoard) return head + " board " + board.value_or("none") + " vs " + item.folder.value_or("none");

        const std::set<std::string, CanonicalLess> diskTags(item.tags.begin(), item.tags.end());
        if (found->second.tags != diskTags)
            return head + " tags " + listText(found->second.tags) + " vs " + listText(diskTags);

        // Comments are compared by their ids alone; a differing value under the same id is not
        // reported here.
        std::set<std::string, CanonicalLess> viewComments, diskComments;
        for (const auto& [key, value] : found->second.comments) viewComments.insert(key);
        for (const auto& [key, value] : Journal::commentIds(item.notes)) diskComments.insert(key);
        if (viewComments != diskComments) return head + " comments";
    }

    // Boards are compared by name and in order, so the same names in another order are a mismatch.
    // A board without a text name is left out of the list, which then shows as a difference in
    // length.
    std::vector<std::string> names;
    for (const auto& id : view.boardOrder())
        if (const std::string* name = textIn(view.boards.at(id), "name")) names.push_back(*name);
    const bool sameBoards = std::equal(names.begin(), names.end(), diskList.folders.begin(), diskList.folders.end(),
                                       [](const auto& x, const auto& y) { return canonicallyEqual(x, y); });
    if (!sameBoards) return "boards " + listText(names) + " vs " + listText(diskList.folders);
    return std::nullopt;
}

std::optional<std::string> JournalReplay::canvasMismatch(const fs::path& library, const std::string& board,
                                                         const std::vector<SyncChange>& further) {
    auto catalogue = NameIds::read(library);
    // Without a catalogue the iterator is an empty placeholder; the next line tests the catalogue
    // first and so never compares it.
    auto boardID = catalogue ? catalogue->boards.find(board) : TextMap::const_iterator();
    if (!catalogue || boardID == catalogue->boards.end()) return "no id for " + board;
    // A thing's target id is the board's id, a slash and the thing's own id. The slash in the
    // prefix keeps board "b1" from also taking the things of "b12".
    const std::string prefix = boardID->second + "/";

    SyncReplica replica;
    replica.apply(readJournal(library));
    replica.apply(further);

    std::set<std::string> held;
    for (const auto& [reason, ids] : heldThings(library)) held.insert(ids.begin(), ids.end());

    // A canvas file that is absent, does not parse or names another board counts as an empty
    // canvas, so it agrees only when the replay leaves no things either.
    std::vector<BoardCanvas::Thing> diskThings;
    if (auto bytes = readFile(library / "canvas" / BoardCanvas::fileName(board)))
        if (auto canvas = BoardCanvas::parse(*bytes); canvas && canvas->board == board)
            diskThings = std::move(canvas->things);
    const auto disk = CanvasJournal::thingsByID(diskThings);
    std::set<std::string> diskIDs;
    for (const auto& [id, fields] : disk) diskIDs.insert(id);

    // The entries point into the replica's entities, so the replica must not take further changes
    // from here on.
    std::map<std::string, const SyncEntity*> replayed;
    for (const auto& [target, entity] : replica.entities) {
        if (target.kind != Kind::thing || !target.id.starts_with(prefix)) continue;
        const std::string thingID = target.id.substr(prefix.size());
        if (!entity.created || entity.forgotten || !entity.isPresent()) continue;
        // A held thing may be missing on disk without that being a mismatch. One that is on disk
        // is compared like the others, held or not.
        if (held.contains(target.id) && !diskIDs.contains(thingID)) continue;
        replayed.emplace(thingID, &entity);
    }

    // The expected order is built in two steps: first the things the board's "canvasOrder" lists,
    // then the rest by age. With things a, b and c and the list ["b","a","b","x"], the second b
    // and the unknown x are skipped, and c follows at the end: b, a, c.
    std::vector<std::string> expected;
    std::set<std::string> kept;
    auto boardEntity = replica.entities.find(SyncTarget{Kind::board, boardID->second});
    if (boardEntity != replica.entities.end()) {
        auto order = boardEntity->second.fields.find("canvasOrder");
        const std::string* text =
            order == boardEntity->second.fields.end() ? nullptr : std::get_if<std::string>(&order->second.value.value);
        std::optional<JSONValue> list = text ? JSONValue::decode(*text) : std::nullopt;
        // The list is used only if all its elements are text; otherwise it is ignored whole and
        // every thing is placed by age.
        const bool texts = list && list->arrayValue() &&
                           std::all_of(list->arrayValue()->begin(), list->arrayValue()->end(),
                                       [](const JSONValue& id) { return id.stringValue() != nullptr; });
        if (texts) {
            for (const JSONValue& id : *list->arrayValue()) {
                auto thing = replayed.find(*id.stringValue());
                if (thing == replayed.end() || kept.contains(thing->first)) continue;
                const auto& restored = thing->second->restored;
                // A restore that is not older than the order list overrides the thing's place in
                // it, and the thing is placed with the rest below.
                if (restored && !(*restored < order->second.order)) continue;
                expected.push_back(thing->first);
                kept.insert(thing->first);
            }
        }
    }
    std::vector<std::pair<SyncOrder, std::string>> rest;
    for (const auto& [id, entity] : replayed) {
        if (kept.contains(id)) continue;
        // A thing left over ranks by the later of its creation and its restore, so one brought
        // back comes after those made before its return. The id goes into the comparison as well,
        // to settle equal orders.
        std::vector<SyncOrder> orders = {*entity->created};
        if (entity->restored) orders.push_back(*entity->restored);
        rest.emplace_back(*SyncOrder::latest(orders), id);
    }
    std::sort(rest.begin(), rest.end(),
              [](const auto& a, const auto& b) { return SyncOrder::precedes(a.first, a.second, b.first, b.second); });
    for (const auto& [order, id] : rest) expected.push_back(id);

    std::vector<std::string> diskOrder;
    for (const auto& [id, fields] : disk) diskOrder.push_back(id);
    if (diskOrder != expected) return "order on disk " + listText(diskOrder) + " vs replayed " + listText(expected);

    // Fields that hold none are dropped on both sides before comparing, so a field set to none
    // equals one that was never written. The message below still shows them.
    const auto withoutNone = [](SyncFields fields) {
        erase_if(fields, [](const auto& entry) { return entry.second.isNone(); });
        return fields;
    };
    for (const auto& [id, fields] : disk) {
        const SyncFields diskFields = CanvasJournal::compactFields(*fields);
        SyncFields replayedFields;
        // The orders agreed above, and the expected one holds only replayed ids, so each disk id
        // is found here.
        if (auto thing = replayed.find(id); thing != replayed.end())
            for (const auto& [name, field] : thing->second->fields) replayedFields.emplace(name, field.value);
        replayedFields = CanvasJournal::liftOldEnds(std::move(replayedFields));
        if (withoutNone(diskFields) != withoutNone(replayedFields))
            return id + ": disk {" + digestFieldText(diskFields) + "} vs replayed {" + digestFieldText(replayedFields) +
                   "}";
    }
    return std::nullopt;
}

} // namespace roza
