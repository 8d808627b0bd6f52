// The "journal" group: every kind of save leaves exactly the changes it made in the library journal
// (one field one record, names by their stable ids, what vanished held rather than deleted), a list
// that is missing or blank is never saved over, a mass Trash is held, changes made outside are
// recorded once, and the sync core replays the journal into the library on disk. The journal is read
// back through the replay's readers; a mark keeps each check to the changes made since the last look.

#include "base/Files.h"
#include "base/JSONValue.h"
#include "cloud/ArchiveSource.h"
#include "cloud/LibraryArchive.h"
#include "desktop/RunEnd.h"
#include "intake/Importer.h"
#include "intake/LinkSaves.h"
#include "library/CancelFlag.h"
#include "library/ItemIds.h"
#include "library/Journal.h"
#include "library/JournalBases.h"
#include "library/JournalDerivedIds.h"
#include "library/JournalReading.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "library/NameIds.h"
#include "library/PanelEdits.h"
#include "library/PanelNote.h"
#include "library/ReadMemory.h"
#include "library/SyncIdentity.h"
#include "library/TagWriter.h"
#include "platform/CrashLog.h"
#include "records/SyncChange.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/LiveLibrary.h"
#include "selftest/SelfTest.h"
#include "sync/JournalReplay.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Kind = NameIds::Kind;

// Addresses on hosts reserved for documentation; nothing is ever fetched from them.
const std::string kSampleSite = "https://example.com";
const std::string kSecondSite = "https://example.org";
const std::string kOtherSite = "https://example.net";

// --- store calls, their errors ignored ------------------------------------------------------------

void refreshIds(const fs::path& library) {
    quietly([&] { NameIds::refreshUnderLine(library); });
}

// Builds a patch of one member, so that a save made with it touches a single field and the records
// it leaves can be counted.
JSONValue patch(std::string key, JSONValue value) {
    return JSONValue::object(JSONObject::fromMembers({{std::move(key), std::move(value)}}));
}

void savePatch(const fs::path& library, const std::set<std::string>& ids, const JSONValue& patch) {
    underLine(library, [&](const LibraryStore&) { LibraryStore(library).updateItems(ids, patch); });
}

// The maker is handed the item by the store, so a patch that depends on the present tags or notes
// is worked out from that item and not from a copy held by the check.
void editItem(const fs::path& library, const std::string& id, const LibraryStore::PatchMaker& maker) {
    underLine(library, [&](const LibraryStore&) { LibraryStore(library).updateItemsEach({id}, maker); });
}

// --- reading the journal back ---------------------------------------------------------------------

// The changes from the mark on, moving the mark to the end.
std::vector<SyncChange> journalChangesSince(const fs::path& library, std::size_t& mark) {
    // The mark is a number of changes and not a position in a file. With a mark of 5 and 7 changes
    // in the journal, the last 2 are returned and the mark becomes 7. A mark beyond the end gives
    // an empty list and is pulled back to the true count.
    std::vector<SyncChange> all = JournalReplay::readJournal(library);
    std::vector<SyncChange> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
    mark = all.size();
    return fresh;
}

std::size_t journalCount(const fs::path& library) { return JournalReplay::readJournal(library).size(); }

// The id the catalogue gives the name, or "?".
std::string catalogueId(Kind kind, const std::string& name, const fs::path& library) {
    // The "?" lets a check go on and fail in its comparison when the name or the whole catalogue
    // can't be found, instead of ending the group.
    const auto catalogue = NameIds::read(library);
    if (!catalogue) return "?";
    const auto found = catalogue->ids(kind).find(name);
    return found == catalogue->ids(kind).end() ? "?" : found->second;
}

// Does the same lookup as catalogueId but keeps absence apart from a value, for checks that
// compare ids from before and after an edit and must first know that there was one.
std::optional<std::string> idIn(const std::optional<NameIds::Catalogue>& catalogue, Kind kind,
                                const std::string& name) {
    if (!catalogue) return std::nullopt;
    const auto found = catalogue->ids(kind).find(name);
    if (found == catalogue->ids(kind).end()) return std::nullopt;
    return found->second;
}

// A reason that isn't listed counts as 0, so "nothing held" and "no such reason" read the same
// here.
std::int64_t heldCount(const fs::path& library, const std::string& reason) {
    const auto counts = JournalReplay::heldCounts(library);
    const auto found = counts.find(reason);
    return found == counts.end() ? 0 : found->second;
}

// The pointer leads into the change passed in and is null for another kind of operation. It must
// not outlive the list that holds the change.
template <class Case> const Case* opAs(const SyncChange& change) { return std::get_if<Case>(&change.op.value); }

SyncOp setOp(std::string field, SyncValue value) { return {SyncOp::Set{std::move(field), std::move(value)}}; }
SyncOp setText(std::string field, std::string text) {
    return setOp(std::move(field), SyncValue::text(std::move(text)));
}
SyncOp setFlag(std::string field, bool flag) { return setOp(std::move(field), SyncValue::flag(flag)); }

// Leaves out targets and change ids, so a comparison with the result tests what was recorded and
// in which order, but not on which item.
std::vector<SyncOp> opsOf(const std::vector<SyncChange>& changes) {
    std::vector<SyncOp> ops;
    for (const SyncChange& change : changes) ops.push_back(change.op);
    return ops;
}

// Matches whatever the value is, for fields such as trashedAt whose value a check can't know
// beforehand.
bool setsField(const SyncChange& change, std::string_view field) {
    const auto* set = opAs<SyncOp::Set>(change);
    return set && set->field == field;
}

// False for an empty list, so a negated call also passes when nothing was recorded. Checks that
// use it that way pair it with a condition that needs a record or an id.
template <class Test> bool any(const std::vector<SyncChange>& changes, Test&& test) {
    return std::any_of(changes.begin(), changes.end(), test);
}
template <class Test> std::size_t countOf(const std::vector<SyncChange>& changes, Test&& test) {
    return static_cast<std::size_t>(std::count_if(changes.begin(), changes.end(), test));
}

bool isRenameOf(const SyncChange& change, const std::string& id, const std::string& name) {
    return change.target.id == id && change.op == setText("name", name);
}
// An id that couldn't be looked up gives false, so a failed lookup shows as a failed check and not
// as a rename found.
bool hasRename(const std::vector<SyncChange>& changes, const std::optional<std::string>& id, const std::string& name) {
    return id && any(changes, [&](const SyncChange& change) { return isRenameOf(change, *id, name); });
}

bool contains(const std::vector<ChangeID>& ids, const ChangeID& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// --- what a new start of the program and another writer do ----------------------------------------

void sleepBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// An edit of the list written straight over it, as a program without the journal makes it.
void outsideWrite(const fs::path& library, const std::function<void(Manifest&)>& edit) {
    // The remembered reading is dropped first so that the edit starts from what is on disk now;
    // otherwise it could write back an older list and undo a save made in between.
    ReadMemory::shared().clear();
    Manifest manifest = LibraryReading(library).manifest();
    edit(manifest);
    // Puts some time between the previous write and this one, so that the file's date can tell the
    // two apart.
    sleepBriefly();
    quietly([&] { writeInPlace(library / "library.json", manifestText(manifest, true)); });
}

// Every item of the list through the edit.
void eachItem(Manifest& manifest, const std::function<void(LibraryItem&)>& edit) {
    for (LibraryItem& item : manifest.items.changing()) edit(item);
}

// Builds a new list of the items to keep, in their old order. Boards and tags stay in the manifest
// even when the last item using them goes.
void dropItems(Manifest& manifest, const std::function<bool(const LibraryItem&)>& gone) {
    std::vector<LibraryItem> kept;
    for (const LibraryItem& item : manifest.items)
        if (!gone(item)) kept.push_back(item);
    manifest.items = ItemList(std::move(kept));
}

// Replaces the name where it stands, so the order of the list is kept. A name that isn't there
// changes nothing.
void renameIn(std::vector<std::string>& names, const std::string& from, const std::string& to) {
    std::replace(names.begin(), names.end(), from, to);
}

// Changes the items alone. The manifest's list of boards has to be edited beside it, or the items
// would name a board that the list doesn't have.
void moveBoardItems(Manifest& manifest, const std::string& from, const std::string& to) {
    eachItem(manifest, [&](LibraryItem& item) {
        if (item.folder == from) item.folder = to;
    });
}

// Stars an item to give one save with one known record. Callers take an item not starred before,
// since starring it again would record nothing and upset the expected lists.
void ownSave(const fs::path& library, const std::string& id) {
    savePatch(library, {id}, patch("starred", JSONValue::boolean(true)));
}

// The name under which this Mac keeps its own files in the sync folder. The "-" stands in when
// there is no identity, so paths can still be built and reading them comes back empty.
std::string macOf(const fs::path& library) {
    const auto identity = SyncIdentity::cached(library);
    return identity ? identity->mac : "-";
}

// The base copy of the list, once every queued base is written.
std::optional<std::string> baseBytes(const fs::path& library) {
    // Bases are written from a queue. Without waiting for it, a check could read the copy from
    // before the last save and take it for an unchanged base.
    Journal::flushBasesAtExit();
    return readFile(Journal::baseFile(macOf(library)));
}

// The reason of the library's held record, or empty.
std::string heldReason(const fs::path& library) {
    // A file that is missing, isn't JSON, or has no text under "reason" gives an empty string, so
    // comparing with an expected reason is enough and no error needs handling.
    const auto bytes = readFile(SyncIdentity::syncFolder(library) / "held" / (macOf(library) + ".json"));
    const auto record = bytes ? JSONValue::decode(*bytes) : std::nullopt;
    const JSONValue* reason = record ? record->valueForKey("reason") : nullptr;
    const std::string* text = reason ? reason->stringValue() : nullptr;
    return text ? *text : "";
}

// The caller sets the time of adding, so the items' dates are the same in every run and don't
// depend on the clock.
LibraryItem sampleLink(std::string id, std::string title, std::uint64_t addedAt,
                       std::optional<std::string> url = std::nullopt, std::optional<std::string> board = std::nullopt) {
    LibraryItem item = fixtureLink(std::move(id), std::move(title), std::move(board));
    item.addedAt = addedAt;
    item.url = std::move(url);
    return item;
}

// --- the group's own library and its state ----------------------------------------------------------

struct Run {
    fs::path library;
    // How many changes the checks have already looked at; moved on by fresh().
    std::size_t mark = 0;
    // The list and the name ids as they were before any edit. The replay at the end of
    // mergeAndReplay starts from these two, so no step may change them.
    Manifest start;
    NameIds::Catalogue startIds;

    // Reading uses the changes up: a second call right after the first gives none. Each edit is
    // therefore followed by one call whose result is kept, or by a bare call that throws away what
    // the next check shouldn't see.
    std::vector<SyncChange> fresh() { return journalChangesSince(library, mark); }
};

// Four links j0 to j3, none on a board or tagged, beside one tag and two boards. Later steps count
// on this bare start, for example when the first tag put on j1 has to be a new one.
Manifest firstManifest() {
    Manifest manifest;
    std::vector<LibraryItem> items;
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        items.push_back(sampleLink("j" + n, "Item " + n, static_cast<std::uint64_t>(i), kSampleSite + "/" + n));
    }
    manifest.items = ItemList(std::move(items));
    manifest.tags = {"red"};
    manifest.folders = {"Posters", "Type"};
    return manifest;
}

void setUp(Run& run) {
    // These caches belong to the process and not to a library, so what an earlier group left in
    // them has to go before the new library is made.
    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    Journal::resetState();
    run.library = makeTempLibrary("journal");
    run.start = firstManifest();
    saveManifest(run.library, run.start);
    // The ids must be given before the catalogue is read for startIds, because the replay needs
    // the ids under which the starting names are known.
    refreshIds(run.library);
    run.startIds = NameIds::read(run.library).value_or(NameIds::Catalogue{});
    // Taken last, so whatever setting up recorded isn't counted as a change of the first check.
    run.mark = journalCount(run.library);
}

// --- one field one record, Trash, nothing changed --------------------------------------------------

void oneFieldOneRecord(Run& run) {
    // A key and value as the library's list has them, with the operation the journal should hold
    // for them. The two differ for a board: the key "folder" with a name becomes the field "board"
    // with an id.
    struct Row {
        std::string key;
        JSONValue value;
        SyncOp expected;
    };
    // Looked up before the loop because the expected record holds the board's id, while the patch
    // gives its name.
    const std::string posters = catalogueId(Kind::board, "Posters", run.library);
    const std::string address = kSecondSite + "/";
    const std::vector<Row> rows = {
        {"starred", JSONValue::boolean(true), setFlag("starred", true)},
        {"title", JSONValue::string("Renamed"), setText("title", "Renamed")},
        {"url", JSONValue::string(address), setText("url", address)},
        {"folder", JSONValue::string("Posters"), setText("board", posters)},
    };
    // The rows all edit j0, one after another. Because fresh() is called in every round, a row
    // sees its own records alone, and a second record from the same save makes its check fail.
    for (const Row& row : rows) {
        savePatch(run.library, {"j0"}, patch(row.key, row.value));
        const auto changes = run.fresh();
        check("journal: " + row.key + " is one record", changes.size() == 1 && changes[0].op == row.expected &&
                                                            changes[0].target.kind == SyncTarget::Kind::item &&
                                                            changes[0].target.id == "j0");
    }

    // Other records may come along, so both are searched for and not counted. The time is whatever
    // the save chose, and only the presence of its field is tested.
    savePatch(run.library, {"j0"}, patch("deleted", JSONValue::boolean(true)));
    const auto trashed = run.fresh();
    check("journal: Trash is a field, with when",
          any(trashed, [](const SyncChange& change) { return change.op == setFlag("trash", true); }) &&
              any(trashed, [](const SyncChange& change) { return setsField(change, "trashedAt"); }));

    // j0 was starred by the first row above, so this save asks for what is already so.
    savePatch(run.library, {"j0"}, patch("starred", JSONValue::boolean(true)));
    check("journal: a change that changes nothing records nothing", run.fresh().empty());
}

// --- tags, comments, boards and groups -------------------------------------------------------------

std::optional<ChangeID> firstTagAdd(const std::vector<SyncChange>& changes, const std::optional<std::string>& tag) {
    // With a tag given, finds the add of that tag; without one, the first add of any tag. The id
    // returned is the change's own, which a later removal must list among those it has seen.
    for (const SyncChange& change : changes)
        if (const auto* add = opAs<SyncOp::TagAdd>(change); add && (!tag || add->tag == *tag)) return change.id;
    return std::nullopt;
}

// The maker holds its own copy of the tag and doesn't depend on the caller's string living on.
LibraryStore::PatchMaker addingTag(const std::string& tag) {
    return [tag](const LibraryItem& item) { return TagWriter::patchAddingTag(item, tag); };
}
LibraryStore::PatchMaker removingTag(const std::string& tag) {
    return [tag](const LibraryItem& item) { return patchRemovingTag(item, tag); };
}

void tagsAndComments(Run& run) {
    editItem(run.library, "j1", addingTag("blue"));
    const auto added = run.fresh();
    // The id can be looked up only now, since "blue" became a name of this library through the
    // edit above.
    const std::string blue = catalogueId(Kind::tag, "blue", run.library);
    const std::optional<ChangeID> addSeen = firstTagAdd(added, blue);
    check("journal: a new tag on a picture is the tag made, then added",
          any(added,
              [&](const SyncChange& change) {
                  return change.target.kind == SyncTarget::Kind::tag && change.target.id == blue;
              }) &&
              any(added, [&](const SyncChange& change) {
                  return change.target.id == "j1" && change.op == SyncOp{SyncOp::TagAdd{blue}};
              }));

    editItem(run.library, "j1", removingTag("blue"));
    const auto removed = run.fresh();
    // Anything but exactly one record leaves the pointer null, which also fails the check when the
    // removal brought extra records along.
    const auto* remove = removed.size() == 1 ? opAs<SyncOp::TagRemove>(removed[0]) : nullptr;
    // The removal has to name two things as seen: the add recorded a moment ago and the base tag
    // id for this item and tag. A removal that left out the add wouldn't cancel it when the
    // journal is replayed.
    check("journal: a tag taken off takes away the add it saw",
          remove && remove->tag == blue && addSeen && contains(remove->seen, *addSeen) &&
              contains(remove->seen, Journal::baseTag("j1", blue)));

    // Uses j3, which has no tags yet, so that the history of "blue" on j1 plays no part. The first
    // tag add of this batch is the one wanted, hence no tag is named in the search.
    editItem(run.library, "j3", addingTag("green"));
    const std::optional<ChangeID> greenAdd = firstTagAdd(run.fresh(), std::nullopt);
    // Stands for closing and opening the program: what the process knew of the add is dropped
    // between adding and removing, so the removal must find the add again by other means.
    Journal::resetState();
    SyncIdentity::forgetCached();
    editItem(run.library, "j3", removingTag("green"));
    const auto afterRestart = run.fresh();
    const auto* laterRemove = afterRestart.empty() ? nullptr : opAs<SyncOp::TagRemove>(afterRestart[0]);
    check("journal: a tag taken off after Roza opened again still takes away its add",
          laterRemove && greenAdd && contains(laterRemove->seen, *greenAdd));

    editItem(run.library, "j1", [](const LibraryItem& item) { return patchAddingNote(item, "first", 7); });
    const auto commented = run.fresh();
    // The same text and time as in the note above give the id to expect. If either is changed in
    // one place, the other and the removal below must follow.
    const auto entries = Journal::commentIds({JSONValue::object(
        JSONObject::fromMembers({{"text", JSONValue::string("first")}, {"at", JSONValue::integer(7)}}))});
    const std::string comment = entries.empty() ? "?" : entries.front().first;
    const auto* commentAdd = commented.size() == 1 ? opAs<SyncOp::CommentAdd>(commented[0]) : nullptr;
    check("journal: a comment is added by its id", commentAdd && commentAdd->commentId == comment);

    // Names the comment by its place and by its content. "first" is the one comment on j1, so its
    // place is 0.
    quietly([&] { removeComment(0, PanelNote{"first", 7}, "j1", LibraryStore(run.library)); });
    check("journal: a comment taken off is that one only",
          opsOf(run.fresh()) == std::vector<SyncOp>{SyncOp{SyncOp::CommentRemove{comment}}});
}

void boardsAndGroups(Run& run) {
    // The steps build on one another: Posters becomes Prints, red becomes crimson, and the
    // reordering and grouping below use the new names. Moving a step means changing the names in
    // those after it.
    const LibraryStore store(run.library);
    quietly([&] { store.addBoard(true, "Fonts", std::string("blue")); });
    const auto made = run.fresh();
    check("journal: a new board is made, with its look and place",
          made.size() == 1 && opAs<SyncOp::Create>(made[0]) && made[0].target.kind == SyncTarget::Kind::board);

    // Taken before the rename, because afterwards the catalogue is no longer expected to know the
    // old name.
    const std::string posters = catalogueId(Kind::board, "Posters", run.library);
    // The new name comes first and the old one second. The last argument says whether a board is
    // meant; the tag rename below passes false.
    underLine(run.library, [&](const LibraryStore&) { store.renameBoard("Prints", "Posters", true); });
    const auto renamed = run.fresh();
    // The comparison on the left proves that there is exactly one record, so looking at the first
    // one after it is allowed. "Pictures untouched" follows from the same comparison, since a
    // moved picture would add a record.
    check("journal: a board's rename is its name set, its pictures untouched",
          opsOf(renamed) == std::vector<SyncOp>{setText("name", "Prints")} && renamed[0].target.id == posters);

    underLine(run.library, [&](const LibraryStore&) { store.renameBoard("crimson", "red", false); });
    check("journal: a tag's rename is its name set",
          opsOf(run.fresh()) == std::vector<SyncOp>{setText("name", "crimson")});

    underLine(run.library, [&](const LibraryStore&) { store.reorderBoards({"Fonts", "Prints", "Type"}); });
    const auto moved = run.fresh();
    // The number of records is left open, but there must be at least one, since all_of is true for
    // an empty list. A record of any other field makes it fail.
    check("journal: a board moved sets the places that changed",
          !moved.empty() && std::all_of(moved.begin(), moved.end(),
                                        [](const SyncChange& change) { return setsField(change, "place"); }));

    quietly([&] { store.makeGroup("Work", {"Prints", "Type"}); });
    const auto grouped = run.fresh();
    const std::string work = catalogueId(Kind::group, "Work", run.library);
    // The count of 2 stands for the boards Prints and Type, which each have their group set to the
    // id of "Work".
    check("journal: a group is made and its boards join it",
          any(grouped,
              [&](const SyncChange& change) {
                  return change.target.kind == SyncTarget::Kind::group && change.target.id == work;
              }) &&
              countOf(grouped, [&](const SyncChange& change) { return change.op == setText("group", work); }) == 2);

    // Gives the board a picture, so that deleting it has something to put in the Trash. The bare
    // call below throws away the record of this move.
    savePatch(run.library, {"j2"}, patch("folder", JSONValue::string("Type")));
    run.fresh();
    // Must be read before the board is deleted. The same id serves the Undo check further down,
    // where the name comes back.
    const std::string type = catalogueId(Kind::board, "Type", run.library);
    underLine(run.library, [&](const LibraryStore&) { store.deleteBoard(true, "Type", true); });
    const auto deleted = run.fresh();
    // The held count matters because a board and pictures that leave through the program's own
    // deletion must not be mistaken for things that vanished without a record.
    check("journal: a board deleted is removed, its pictures trashed, nothing absent",
          any(deleted,
              [&](const SyncChange& change) { return change.target.id == type && opAs<SyncOp::Remove>(change); }) &&
              any(deleted,
                  [&](const SyncChange& change) {
                      return change.target.id == "j2" && change.op == setFlag("trash", true);
                  }) &&
              heldCount(run.library, "absent") == 0);

    quietly([&] { store.restoreBoardUnderLine("Type", std::nullopt, std::nullopt, std::nullopt, {"j2"}); });
    const auto restored = run.fresh();
    // A Create for this id would also put the name back in the list, but it would be a board made
    // anew; the check wants a Restore and no Create.
    check("journal: Undo brings the board back under its own id",
          any(restored,
              [&](const SyncChange& change) { return change.target.id == type && opAs<SyncOp::Restore>(change); }) &&
              !any(restored,
                   [&](const SyncChange& change) { return change.target.id == type && opAs<SyncOp::Create>(change); }));
}

// --- saved pictures and links, a merge, the replay ---------------------------------------------------

bool holdsText(const SyncFields& fields, std::string_view name, const std::string& text) {
    // A field that isn't there, or that holds something other than this text, gives false, so a
    // lookup needs no test of its own at the callers.
    const auto found = fields.find(std::string(name));
    return found != fields.end() && found->second == SyncValue::text(text);
}

void savedPictureAndLink(Run& run) {
    // Stays empty if the import throws, since quietly swallows the error. The checks test it
    // before using its id, so a failed import shows as a failed check.
    std::optional<LibraryItem> picture;
    quietly([&] {
        picture = Importer(run.library)
                      .saveMediaData(makeGreyPNG(3, 3, 0.4), "shot", "Screenshot", ".png", std::string("Fonts"))
                      .item;
    });
    const auto saved = run.fresh();
    // The board was made in boardsAndGroups, so that step has to run before this one.
    const std::string fonts = catalogueId(Kind::board, "Fonts", run.library);
    const auto ofPicture = [&](const SyncChange& change) { return picture && change.target.id == picture->id; };
    // Two records are wanted for the picture: one that makes it with its board and title, and one
    // with the values worked out on this Mac. In the second a fingerprint may be left out, but if
    // present it must hold a value.
    check("journal: a saved picture is made, on its board, with what its Mac worked out",
          picture &&
              any(saved,
                  [&](const SyncChange& change) {
                      const auto* create = opAs<SyncOp::Create>(change);
                      return ofPicture(change) && create && holdsText(create->fields, "board", fonts) &&
                             holdsText(create->fields, "title", "shot");
                  }) &&
              any(saved, [&](const SyncChange& change) {
                  const auto* machine = opAs<SyncOp::Machine>(change);
                  if (!ofPicture(change) || !machine) return false;
                  const auto fingerprint = machine->values.find("fingerprint");
                  return fingerprint == machine->values.end() || !fingerprint->second.isNone();
              }));

    std::optional<LibraryItem> link;
    // The new id is taken and the link saved within one hold of the library's line, so another
    // writer that keeps to the line can't take the same id in between.
    underLine(run.library, [&](const LibraryStore&) {
        LinkMaterial material;
        material.id = newItemIdInLibrary(run.library);
        link = LinkSaves::saveLink(run.library, material, kSampleSite + "/page", "A page", "Pasted", std::nullopt,
                                   {"later"}, std::string("read"));
    });
    const auto linked = run.fresh();
    // Narrows every test to the link's own records. Without a link it is false, so a failed save
    // fails the check below.
    const auto onLink = [&](auto test) {
        return any(linked,
                   [&](const SyncChange& change) { return link && change.target.id == link->id && test(change); });
    };
    // The tag and the comment come from "later" and "read" passed to the save. They are wanted as
    // records of their own beside the one that makes the link.
    check("journal: a saved link is made with its tag and comment",
          link && onLink([](const SyncChange& change) { return opAs<SyncOp::Create>(change) != nullptr; }) &&
              onLink([](const SyncChange& change) { return opAs<SyncOp::TagAdd>(change) != nullptr; }) &&
              onLink([](const SyncChange& change) { return opAs<SyncOp::CommentAdd>(change) != nullptr; }));
}

// Two links on a board and one picture. "theirs" sits on the links but is left out of the
// manifest's own tags, so the merge also meets a tag that only items name.
Manifest mergeManifest() {
    Manifest manifest;
    std::vector<LibraryItem> items;
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        LibraryItem item = sampleLink("o" + n, "Other " + n, static_cast<std::uint64_t>(i), kOtherSite + "/" + n,
                                      std::string("Shared"));
        item.tags = {"kept", "theirs"};
        items.push_back(std::move(item));
    }
    LibraryItem picture = fixtureSave("o9", {});
    picture.title = "Pic";
    // Must be the name of the file that mergeAndReplay writes into the other library's files
    // folder.
    picture.file = "pic.png";
    picture.bytes = 80;
    picture.addedAt = 9;
    items.push_back(std::move(picture));
    manifest.items = ItemList(std::move(items));
    manifest.tags = {"kept"};
    manifest.folders = {"Shared"};
    return manifest;
}

std::size_t itemCount(const fs::path& library) { return LibraryReading(library).manifest().items.size(); }

// Runs last on the shared library, because its final check replays all that the steps before it
// recorded.
void mergeAndReplay(Run& run) {
    const fs::path other = makeTempLibrary("journal-merge");
    quietly([&] { writeReplacing(other / "files" / "pic.png", makeGreyPNG(4, 4, 0.2)); });
    saveManifest(other, mergeManifest());

    const std::size_t before = itemCount(run.library);
    // An error is printed and not passed on. The check below then fails because nothing was made,
    // and the run goes on to the next parts with the reason on show.
    try {
        const CancelFlag cancel;
        LibraryArchive::importItems(run.library, FolderSource(other), true, cancel, {});
    } catch (const std::exception& error) {
        RunEnd::say(std::string("  journal: merge refused: ") + error.what());
    } catch (...) {
        RunEnd::say("  journal: merge refused: an unknown error");
    }
    const auto merged = run.fresh();
    // Counts items alone, since making a board or a tag is a Create too and would raise the
    // number.
    const std::size_t made = countOf(merged, [](const SyncChange& change) {
        return change.target.kind == SyncTarget::Kind::item && opAs<SyncOp::Create>(change);
    });
    const std::size_t after = itemCount(run.library);
    const std::int64_t absent = heldCount(run.library, "absent");
    // The first test guards the subtraction. The counts are unsigned, so 4 items after and 5
    // before would give a huge number and not -1.
    const bool allMade = after >= before && made == after - before;
    if (!allMade || absent != 0)
        RunEnd::say("  journal: merge made " + std::to_string(made) + ", items " + std::to_string(before) + " → " +
                    std::to_string(after) + ", absent " + std::to_string(absent));
    // The number merged isn't fixed here; it has to match the growth of the list. The last
    // condition keeps a merge that did nothing, with 0 made and 0 more items, from passing.
    check("journal: a merge's items are each made, none absent", allMade && absent == 0 && made != 0);

    removeFolder(other);
    // Makes the reading below come from the files and not from memory, since the comparison is
    // about the library on disk.
    ReadMemory::shared().clear();
    // Takes the whole journal and not the part since the mark, because the replay begins at the
    // starting manifest.
    const std::vector<SyncChange> every = JournalReplay::readJournal(run.library);
    const LibraryReading reading(run.library);
    const NameIds::Catalogue ids = NameIds::read(run.library).value_or(NameIds::Catalogue{});
    // No value means that replaying the records over the start gave the present list and boards.
    // Otherwise it holds a text, printed so that the failure can be traced.
    const auto difference =
        JournalReplay::libraryMismatch(run.start, run.startIds, every, reading.manifest(), ids.boards);
    if (difference) RunEnd::say("  journal: " + *difference);
    check("journal: the shared sync core reads the starting library and every record into this one", !difference);
}

// --- Delete forever ---------------------------------------------------------------------------------

void journalDeleteForever() {
    const fs::path library = makeTempLibrary("journal-gone");
    const fs::path files = library / "files";
    const std::vector<std::string> names = {"shared.png", "own.png", "twin.png", "named.png"};
    for (const std::string& name : names) quietly([&] { writeReplacing(files / name, name); });

    // The hash is set for the twins alone; the other rows leave it empty and so are tied to their
    // file by name.
    struct Row {
        std::string id, file;
        std::optional<std::string> hash;
    };
    // Each case of the checks below has its rows: a and b share one file, c has its own, d and e
    // have the same hash while e's file doesn't exist, and f's file is also named by a record that
    // can't be read.
    const std::vector<Row> rows = {{"a", "shared.png", {}}, {"b", "shared.png", {}},         {"c", "own.png", {}},
                                   {"d", "twin.png", "h1"}, {"e", "gone-already.png", "h1"}, {"f", "named.png", {}}};
    Manifest manifest;
    std::vector<LibraryItem> items;
    for (const Row& row : rows) {
        LibraryItem item = fixtureSave(row.id, {});
        item.file = row.file;
        item.bytes = 4;
        item.hash = row.hash;
        items.push_back(std::move(item));
    }
    manifest.items = ItemList(std::move(items));
    // The id is a number where the items here have text, which makes this a record that won't
    // read. It still names named.png, and that is why the file must stay.
    if (auto unreadable = JSONValue::decode(R"({"id":9,"file":"named.png"})"))
        manifest.unreadableItems.push_back(*unreadable);
    saveManifest(library, manifest);

    // b and e stay in the list on purpose: b still uses shared.png, and e can now find its bytes
    // in twin.png alone.
    underLine(library, [&](const LibraryStore&) { LibraryStore(library).removeItems({"a", "c", "d", "f"}); });
    check("journal: Delete forever keeps a file another item uses", somethingAt(files / "shared.png"));
    check("journal: Delete forever takes a file nothing else uses", !somethingAt(files / "own.png"));
    check("journal: a twin that lost its own file keeps these bytes", somethingAt(files / "twin.png"));
    check("journal: a record that won't read still keeps its file", somethingAt(files / "named.png"));

    const fs::path sync = SyncIdentity::syncFolder(library);
    const std::string gone = readFile(sync / "gone" / (macOf(library) + ".jsonl")).value_or("");
    std::size_t goneLines = 0;
    // Counts the lines that aren't empty. A last line without a line break ends at the size of the
    // text, because find then gives npos and the min brings it down; "a\n\nb" counts as 2.
    for (std::size_t at = 0; at < gone.size();) {
        const std::size_t end = std::min(gone.find('\n', at), gone.size());
        if (end > at) ++goneLines;
        at = end + 1;
    }
    std::vector<std::string> forgotten;
    for (const SyncChange& change : JournalReplay::readJournal(library))
        if (opAs<SyncOp::Forget>(change)) forgotten.push_back(change.target.id);
    // Sorted because the order in which the items are forgotten isn't part of the rule, while
    // their number and ids are.
    std::sort(forgotten.begin(), forgotten.end());
    check("journal: each is forgotten, with a gone mark kept for good",
          forgotten == std::vector<std::string>{"a", "c", "d", "f"} && goneLines == 4);

    std::string records;
    std::error_code error;
    // Gathers the text of every .jsonl file in the sync folder, at whatever depth, so the check
    // covers the gone marks as well as the journal. An error ends the walk early.
    for (fs::recursive_directory_iterator it(sync, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".jsonl")
            if (auto text = readFile(it->path())) records += (records.empty() ? "" : "\n") + *text;
    // Something must have been read, or a folder that couldn't be walked would pass with no name
    // found.
    check("journal: no record names a file the way this Mac keeps it",
          !records.empty() && std::none_of(names.begin(), names.end(), [&](const std::string& name) {
              return records.find(name) != std::string::npos;
          }));

    std::error_code ignored;
    // A folder standing under this name gets in the way of the save and makes it fail. It is taken
    // away again right after, so that the reading below meets an ordinary library.
    fs::create_directories(library / "library.json.tmp", ignored);
    underLine(library, [&](const LibraryStore&) { LibraryStore(library).removeItems({"b"}); });
    removeQuietly(library / "library.json.tmp");
    ReadMemory::shared().clear();
    const Manifest afterFailure = LibraryReading(library).manifest();
    // After the first removal b is the last item using shared.png, so a removal that went through
    // would take the file as well. Both the file and the item have to be there still.
    check("journal: a Delete forever whose save failed deletes nothing",
          somethingAt(files / "shared.png") && std::any_of(afterFailure.items.begin(), afterFailure.items.end(),
                                                           [](const LibraryItem& item) { return item.id == "b"; }));
    removeFolder(library);
}

// --- missing or blank lists and a held mass Trash ------------------------------------------------------

void journalMissingList() {
    const fs::path library = makeTempLibrary("journal-missing");
    Manifest manifest;
    manifest.folders = {"Keep"};
    saveManifest(library, manifest);
    refreshIds(library);
    const fs::path list = library / "library.json";

    // A state of the list file, with the word that names it in the check's label.
    struct Case {
        std::string word;
        std::optional<std::string> bytes; // none: no file at all
    };
    for (const Case& each : std::vector<Case>{{"deleted", {}}, {"blank", ""}, {"only spaces", "  \n"}}) {
        // The order matters: the memory is dropped so that the store can't go on from a list it
        // read earlier, then the file is removed, and after that the blank cases write theirs.
        ReadMemory::shared().clear();
        removeQuietly(list);
        if (each.bytes) quietly([&] { writeReplacing(list, *each.bytes); });
        bool refused = false;
        std::string otherRefusal;
        // Only the refusal for a missing list counts. Any other error leaves refused false and has
        // its text printed, and a save that goes through leaves it false as well.
        try {
            LibraryStore(library).addBoard(true, "new", std::nullopt);
        } catch (const LibraryWriteError& error) {
            refused = error.kind() == LibraryWriteError::Kind::indexMissing;
            if (!refused) otherRefusal = error.what();
        } catch (...) {
            otherRefusal = CrashLog::currentExceptionReason();
        }
        // With bytes given, the file must still hold exactly those. With none, there must still be
        // nothing at that path, so a freshly started list is caught too.
        const bool untouched = each.bytes ? readFile(list) == each.bytes : !somethingAt(list);
        check("journal: a library whose list is " + each.word + " is never saved over", refused && untouched);
        if (!otherRefusal.empty()) RunEnd::say("  journal: the new board was refused otherwise: " + otherRefusal);
    }

    removeQuietly(list);
    // Any exception is enough here; the point is that opening throws and leaves no file behind.
    bool threw = false;
    try {
        LibraryStore(library).ensureLibrary(std::nullopt);
    } catch (...) {
        threw = true;
    }
    check("journal: opening it never starts an empty list", threw && !somethingAt(list));
    removeFolder(library);
}

void journalMassTrash() {
    const fs::path library = makeTempLibrary("journal-brake");
    Manifest manifest;
    std::vector<LibraryItem> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(sampleLink("b" + std::to_string(i), std::to_string(i), static_cast<std::uint64_t>(i)));
    manifest.items = ItemList(std::move(items));
    saveManifest(library, manifest);
    refreshIds(library);

    const JSONValue trash = patch("deleted", JSONValue::boolean(true));
    // A small Trash first, on items outside the later range. Were it held, the count of 60 below
    // would come out as 63.
    savePatch(library, {"b0", "b1", "b2"}, trash);
    const bool fewNotHeld = heldCount(library, "mass") == 0;
    std::set<std::string> many;
    // Covers b10 to b69, which is 60 of the 100 items. The checks fix the two sides, 3 not held
    // and 60 held, and leave open where between them the limit lies.
    for (int i = 10; i < 70; ++i) many.insert("b" + std::to_string(i));
    savePatch(library, many, trash);
    check("journal: trashing 60 of 100 at once is held; 3 is not", fewNotHeld && heldCount(library, "mass") == 60);
    removeFolder(library);
}

// --- older builds, outside changes and held lists ------------------------------------------------------

Manifest outsideManifest() {
    // The places are chosen for the steps to come: x0 to x9 are on Type, x13 is on Archive, x11
    // and x12 carry the same two tags, x20 to x24 are there to be dropped, and Posters has no
    // pictures. Changing a number here upsets counts and ids further on.
    Manifest manifest;
    std::vector<LibraryItem> items;
    for (int i = 0; i < 25; ++i) {
        const std::string n = std::to_string(i);
        std::optional<std::string> board;
        if (i <= 9) board = "Type";
        if (i == 13) board = "Archive";
        LibraryItem item = sampleLink("x" + n, n, static_cast<std::uint64_t>(i), kSampleSite + "/x" + n, board);
        if (i == 11 || i == 12) item.tags = {"pinterest", "2026"};
        items.push_back(std::move(item));
    }
    manifest.items = ItemList(std::move(items));
    manifest.tags = {"pinterest", "2026"};
    manifest.folders = {"Posters", "Type", "Archive"};
    manifest.boardGroups = {BoardGroup{"Clients", {"Archive"}}};
    return manifest;
}

void setTitle(Manifest& manifest, const std::string& id, const std::string& title) {
    eachItem(manifest, [&](LibraryItem& item) {
        if (item.id == id) item.title = title;
    });
}

// The newest regular file directly in the folder (the first listed of equal times).
std::optional<fs::path> newestFile(const fs::path& folder) {
    std::optional<fs::path> newest;
    // Holds no meaningful time until newest is set, which is why the comparison below asks for
    // newest first.
    fs::file_time_type newestTime;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const auto time = it->last_write_time(ignored);
        if (!newest || time > newestTime) {
            newest = it->path();
            newestTime = time;
        }
    }
    return newest;
}

// Opened in append mode, so the lines already in the file stay as they are and the new one becomes
// the last.
void appendLine(const fs::path& file, const std::string& line) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << line << '\n';
}

// The ids as they were at the first open, before any outside edit. The names change from step to
// step, Type to Fonts to Letters to Glyphs and Clients to Work, so these are what shows that a
// board or group is still the same one.
struct OutsideIds {
    std::optional<std::string> type, posters, clients;
};

void olderBuild(const fs::path& library, const OutsideIds& ids) {
    const std::size_t before = journalCount(library);
    // Makes four kinds of change in one write: x20 to x24 go, Type becomes Fonts with its
    // pictures, x15 and x16 get a star, and three links are added. The counts 5, 2 and 3 in the
    // checks come from here.
    outsideWrite(library, [](Manifest& manifest) {
        dropItems(manifest, [](const LibraryItem& item) {
            for (int i = 20; i <= 24; ++i)
                if (item.id == "x" + std::to_string(i)) return true;
            return false;
        });
        manifest.folders = {"Posters", "Fonts", "Archive"};
        moveBoardItems(manifest, "Type", "Fonts");
        eachItem(manifest, [](LibraryItem& item) {
            if (item.id == "x15" || item.id == "x16") item.starred = true;
        });
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            manifest.items.push_back(sampleLink("old" + n, "Old " + n, 99, kSampleSite + "/old" + n));
        }
    });
    // Together these two calls stand for a new start of the program: nothing is remembered, and
    // the open check compares the library with what was last recorded.
    forgetCaches();
    openCheck(library);
    std::size_t mark = before;
    const auto older = journalChangesSince(library, mark);
    const auto catalogue = NameIds::read(library);
    check("journal: an older Roza's edits are found at the next open: 3 added, 2 starred, the board renamed under its "
          "id",
          countOf(older,
                  [](const SyncChange& change) {
                      return change.target.kind == SyncTarget::Kind::item && opAs<SyncOp::Create>(change);
                  }) == 3 &&
              countOf(older, [](const SyncChange& change) { return change.op == setFlag("starred", true); }) == 2 &&
              hasRename(older, ids.type, "Fonts") && ids.type && idIn(catalogue, Kind::board, "Fonts") == ids.type);
    // What vanished has to be counted as held, with no Forget among the records. The last
    // condition is about the rename: the pictures that went from Type to Fonts keep their board's
    // id, so none of them may have its board set.
    check("journal: what it removed is held, never deleted", !any(older, [](const SyncChange& change) {
              return opAs<SyncOp::Forget>(change) != nullptr;
          }) && heldCount(library, "absent") == 5 && !any(older, [](const SyncChange& change) {
              return change.target.id.starts_with("x") && setsField(change, "board");
          }));
    // Opens once more without an edit in between, to show that the first open also took the new
    // state as its base. Otherwise the same differences would be found again.
    forgetCaches();
    openCheck(library);
    check("journal: a library opened as this Mac left it records nothing",
          journalCount(library) == before + older.size());
}

// The outside title and the program's own star meet in one save. The expected list is ordered, so
// the title must come first, and a star recorded before it fails the check.
void changedWhileRunning(const fs::path& library) {
    std::size_t mark = journalCount(library);
    outsideWrite(library, [](Manifest& manifest) { setTitle(manifest, "x1", "Changed outside"); });
    ownSave(library, "x2");
    check("journal: a change made outside while Roza runs is recorded before Roza's own next one",
          opsOf(journalChangesSince(library, mark)) ==
              std::vector<SyncOp>{setText("title", "Changed outside"), setFlag("starred", true)});

    // The change must be recorded once when the reading under the line meets it, and not again at
    // the open that follows. One more change and one more outside line are therefore expected in
    // all.
    const std::size_t count = journalCount(library);
    const std::int64_t outside = JournalReplay::outsideLines(library);
    outsideWrite(library, [](Manifest& manifest) { setTitle(manifest, "x3", "Quiet outside"); });
    underLine(library, [&](const LibraryStore&) { LibraryStore(library).readManifest(true); });
    forgetCaches();
    openCheck(library);
    check("journal: an outside change found mid-run with no save after is not recorded again at the next open",
          journalCount(library) == count + 1 && JournalReplay::outsideLines(library) == outside + 1);

    mark = journalCount(library);
    outsideWrite(library, [](Manifest& manifest) { setTitle(manifest, "x5", "Sibling"); });
    // The journal of this Mac has its own folder. The line below goes to its newest file, as a
    // save by another app on the same Mac would leave it.
    const auto newest = newestFile(SyncIdentity::syncFolder(library) / "journal" / macOf(library));
    if (newest)
        quietly([&] {
            // The stamp must be taken after the outside write, because it is what marks the
            // present list file as already recorded. The title "Sibling" then has to be missing
            // from the changes, and the star on x6 is left alone.
            appendLine(*newest, R"({"by":"app","saved":)" +
                                    JSONValue::string(Journal::fileStamp(library / "library.json")).encoded() +
                                    R"(,"wall":0})");
        });
    ownSave(library, "x6");
    check("journal: a save another of this Mac's Roza apps recorded is not recorded again as outside",
          newest && opsOf(journalChangesSince(library, mark)) == std::vector<SyncOp>{setFlag("starred", true)});
}

void listEmptied(const fs::path& library) {
    std::size_t mark = journalCount(library);
    ReadMemory::shared().clear();
    // The full list is kept in memory to be put back later. Reading it after the emptying would be
    // too late.
    Manifest whole = LibraryReading(library).manifest();
    const auto baseBefore = baseBytes(library);
    outsideWrite(library, [](Manifest& manifest) { manifest.items = ItemList(); });
    // A save of the program's own while the list is empty. It may change the list file, but
    // neither the journal nor the base may move, which the next lines compare.
    quietly([&] { LibraryStore(library).addBoard(true, "While empty", std::nullopt); });
    const bool emptied =
        heldReason(library) == "index-emptied" && journalCount(library) == mark && baseBytes(library) == baseBefore;
    // One true difference is put into the list that comes back. The board added meanwhile isn't in
    // that list, and it must leave no record either.
    setTitle(whole, "x4", "Back");
    sleepBriefly();
    quietly([&] { writeInPlace(library / "library.json", manifestText(whole, true)); });
    ownSave(library, "x7");
    // The base is asked for first, since two absent bases would compare equal and make "unchanged"
    // mean nothing. A list taken for truly empty would show up here as many records and not two.
    check("journal: a list emptied mid-run waits, a save meanwhile moves nothing, and once it's back only real "
          "changes are recorded",
          baseBefore && emptied &&
              opsOf(journalChangesSince(library, mark)) ==
                  std::vector<SyncOp>{setText("title", "Back"), setFlag("starred", true)});
}

void idsUnreadable(const fs::path& library, const OutsideIds& ids) {
    const fs::path idsFile = SyncIdentity::syncFolder(library) / "ids.json";
    // The bytes are kept whole, so the same ids can be put back later. New ids in their place
    // would make the comparison with ids.type pointless.
    const auto kept = readFile(idsFile);
    std::size_t mark = journalCount(library);
    const std::size_t count = mark;
    outsideWrite(library, [](Manifest& manifest) {
        renameIn(manifest.folders, "Fonts", "Letters");
        moveBoardItems(manifest, "Fonts", "Letters");
        setTitle(manifest, "x8", "Hidden");
    });
    // Still well-formed JSON, so it is the content that has to be turned down and not the syntax.
    quietly([&] { writeInPlace(idsFile, R"({"v":2})"); });
    forgetCaches();
    openCheck(library);
    const bool held = heldReason(library) == "ids-unreadable" && journalCount(library) == count;
    // This save is made while the ids are held, so its star must not be recorded yet. It comes out
    // with the star of x10 once the ids are back, which gives the 2 in the check.
    ownSave(library, "x9");
    const std::size_t whileHeld = journalCount(library);
    if (kept) quietly([&] { writeInPlace(idsFile, *kept); });
    // Without this the process could go on with what it remembered of the unreadable file and not
    // see the one put back.
    NameIds::forgetCached();
    ownSave(library, "x10");
    const auto later = journalChangesSince(library, mark);
    check("journal: names' ids that won't read hold the open check and this Mac's saves until they do; then nothing "
          "is lost",
          held && whileHeld == count && hasRename(later, ids.type, "Letters") &&
              any(later, [](const SyncChange& change) { return change.op == setText("title", "Hidden"); }) &&
              countOf(later, [](const SyncChange& change) { return change.op == setFlag("starred", true); }) == 2 &&
              ids.type && idIn(NameIds::read(library), Kind::board, "Letters") == ids.type);
}

void renamedOutside(const fs::path& library, const OutsideIds& ids) {
    std::size_t mark = journalCount(library);
    outsideWrite(library, [](Manifest& manifest) {
        // Takes one empty board out and puts another at the end. With no picture on either,
        // nothing ties them together, and they must count as one removed and one made.
        std::erase(manifest.folders, "Posters");
        manifest.folders.push_back("Moodboard");
        renameIn(manifest.folders, "Letters", "Glyphs");
        // x0 is one of the ten pictures on the board being renamed. The nine that remain must be
        // enough to know it again under its new name.
        dropItems(manifest, [](const LibraryItem& item) { return item.id == "x0"; });
        moveBoardItems(manifest, "Letters", "Glyphs");
        manifest.boardGroups = {BoardGroup{"Work", {"Archive"}}};
        // Both old tags give way to one new one. As x11 and x12 carried both of them, the pictures
        // can't tell which of the two was renamed, so the new tag must get an id of its own.
        manifest.tags = {"year-2026"};
        eachItem(manifest, [](LibraryItem& item) {
            if (std::find(item.tags.begin(), item.tags.end(), "2026") != item.tags.end()) item.tags = {"year-2026"};
        });
    });
    forgetCaches();
    openCheck(library);
    const auto catalogue = NameIds::read(library);
    const auto changes = journalChangesSince(library, mark);
    const auto moodboard = idIn(catalogue, Kind::board, "Moodboard");
    // The old id is tested before it is dereferenced in the search. Beyond a new id for Moodboard,
    // a record that makes the board is wanted.
    check("journal: two empty boards in the starting look are never taken for a rename",
          ids.posters && moodboard != ids.posters &&
              !any(changes,
                   [&](const SyncChange& change) {
                       return change.target.id == *ids.posters && setsField(change, "name");
                   }) &&
              moodboard && any(changes, [&](const SyncChange& change) {
                  return change.target.id == *moodboard && opAs<SyncOp::Create>(change);
              }));
    check("journal: a board renamed outside keeps its id though a picture in it was deleted forever meanwhile",
          hasRename(changes, ids.type, "Glyphs"));
    // The group holds the same single board as before, and that is what links the two names. A
    // "group" field set on the board would mean that it had left one group for another.
    check("journal: a group renamed outside keeps its id, and its boards don't move",
          hasRename(changes, ids.clients, "Work") &&
              !any(changes, [](const SyncChange& change) { return setsField(change, "group"); }));
    check("journal: of two tags on the same pictures, neither is taken for a rename",
          !any(changes,
               [](const SyncChange& change) {
                   return change.target.kind == SyncTarget::Kind::tag && setsField(change, "name");
               }) &&
              idIn(catalogue, Kind::tag, "year-2026"));

    // Must follow the open check above, which has already seen that Posters is gone. Adding the
    // board now uses an old name for a new board, and giving it the old id would mix the two up.
    quietly([&] { LibraryStore(library).addBoard(true, "Posters", std::nullopt); });
    const auto posters = idIn(NameIds::read(library), Kind::board, "Posters");
    check("journal: a board made again with the name of one another writer took away gets a new id",
          posters && (!ids.posters || posters != ids.posters));
}

void blankList(const fs::path& library) {
    const std::size_t count = journalCount(library);
    // Read while the list is still whole. The checks below compare with it to see that the blank
    // list hasn't replaced the base.
    const auto baseBefore = baseBytes(library);
    const fs::path list = library / "library.json";
    const auto kept = readFile(list);
    sleepBriefly();
    quietly([&] { writeInPlace(list, ""); });
    forgetCaches();
    openCheck(library);
    // The reason differs from the one in listEmptied: there the list could be read and had no
    // items, here the file has no content at all.
    check("journal: a list gone blank is held at open, nothing recorded, the base kept",
          baseBefore && heldReason(library) == "index-missing" && baseBytes(library) == baseBefore &&
              journalCount(library) == count);

    // Without a base the next open counts as a first one, when the list found would become the
    // base. The list is still blank at this point, which is the case to be tested.
    removeQuietly(Journal::baseFile(macOf(library)));
    forgetCaches();
    openCheck(library);
    // Has to be read before the list is put back, because the next open is expected to make a
    // base.
    const bool baseAtFirst = baseBytes(library).has_value();
    sleepBriefly();
    if (kept) quietly([&] { writeInPlace(list, *kept); });
    openCheck(library);
    // Taking the returned list as the base must not record its items as new, so the journal's
    // count is still the one from before the list went blank.
    check("journal: a first open never takes a blank list for its base, and takes it once it's back, recording "
          "nothing",
          !baseAtFirst && baseBytes(library).has_value() && journalCount(library) == count);
}

// The steps share one library and must keep this order, since each starts from the boards, titles
// and stars the one before left. Letters, for example, exists only after idsUnreadable has renamed
// Fonts.
void journalOutside() {
    const fs::path library = makeTempLibrary("journal-outside");
    saveManifest(library, outsideManifest());
    // The first open gives the names their ids and sets the state that later edits are compared
    // with. Without it the lookups just below would find nothing.
    openCheck(library);
    const auto catalogue = NameIds::read(library);
    const OutsideIds ids{idIn(catalogue, Kind::board, "Type"), idIn(catalogue, Kind::board, "Posters"),
                         idIn(catalogue, Kind::group, "Clients")};
    olderBuild(library, ids);
    changedWhileRunning(library);
    listEmptied(library);
    idsUnreadable(library, ids);
    renamedOutside(library, ids);
    blankList(library);
    removeFolder(library);
}

// --- names renamed outside ----------------------------------------------------------------------------

Manifest waitsManifest() {
    Manifest manifest;
    std::vector<LibraryItem> items;
    for (int i = 0; i < 14; ++i) {
        const std::string n = std::to_string(i);
        // w0 to w2 are on Gone, w3 to w5 on Old, w6 to w11 on Keep, and w12 and w13 on Pair.
        // Dropping w13 later leaves Pair with half of its pictures.
        const std::string board = i <= 2 ? "Gone" : i <= 5 ? "Old" : i <= 11 ? "Keep" : "Pair";
        LibraryItem item = sampleLink("w" + n, n, static_cast<std::uint64_t>(i), kSampleSite + "/w" + n, board);
        // Odd numbers are blue and even ones red, so each tag has seven pictures and no picture
        // has both. A tag can thus be known by its pictures, unlike the two in outsideManifest.
        item.tags = {i % 2 == 1 ? "blue" : "red"};
        items.push_back(std::move(item));
    }
    manifest.items = ItemList(std::move(items));
    manifest.tags = {"red", "blue"};
    manifest.folders = {"Keep", "Gone", "Old", "Pair"};
    return manifest;
}

void journalRenamedOutside() {
    const fs::path library = makeTempLibrary("journal-waits");
    saveManifest(library, waitsManifest());
    openCheck(library);
    const auto catalogue = NameIds::read(library);
    const auto pair = idIn(catalogue, Kind::board, "Pair");
    const auto blue = idIn(catalogue, Kind::tag, "blue");
    // A board without pictures but with a colour of its own. The colour is the one thing by which
    // it can be known again after the rename.
    quietly([&] { LibraryStore(library).addBoard(true, "Empty", std::string("green")); });
    const auto empty = idIn(NameIds::read(library), Kind::board, "Empty");

    // Taken after the board was added, so the record of making it stays out of the changes looked
    // at below.
    std::size_t mark = journalCount(library);
    outsideWrite(library, [](Manifest& manifest) {
        renameIn(manifest.tags, "blue", "navy");
        eachItem(manifest, [](LibraryItem& item) {
            // The tags are copied out as plain texts, changed there and set again as a whole.
            std::vector<std::string> tags = item.tags.texts();
            renameIn(tags, "blue", "navy");
            item.tags = tags;
        });
        renameIn(manifest.folders, "Empty", "Vacant");
        renameIn(manifest.folders, "Pair", "Duo");
        if (auto colour = manifest.folderColors.find("Empty"); colour != manifest.folderColors.end()) {
            // Copied before the erase, because erasing ends the iterator and the text it leads to.
            const std::string value = colour->second;
            manifest.folderColors.erase(colour);
            manifest.folderColors["Vacant"] = value;
        }
        dropItems(manifest, [](const LibraryItem& item) { return item.id == "w13"; });
        moveBoardItems(manifest, "Pair", "Duo");
    });
    forgetCaches();
    openCheck(library);
    const auto changes = journalChangesSince(library, mark);
    // A rename misread as a new tag would show up as an add and a removal on the pictures, so
    // neither may appear. The name must instead be set on the old id.
    check("journal: a tag renamed outside keeps its id, and its pictures keep it",
          !any(changes,
               [](const SyncChange& change) {
                   return opAs<SyncOp::TagAdd>(change) != nullptr || opAs<SyncOp::TagRemove>(change) != nullptr;
               }) &&
              hasRename(changes, blue, "navy"));
    check("journal: an empty board with its own colour renamed outside keeps its id",
          hasRename(changes, empty, "Vacant"));
    check("journal: a board renamed outside with half its pictures left keeps its id", hasRename(changes, pair, "Duo"));
    removeFolder(library);
}

} // namespace

// The steps that take the run share one library and build on each other in this order, from the
// first star to the replay of everything. Those after them make and remove libraries of their own.
// The shared library is removed at the very end.
void runJournal() {
    Run run;
    setUp(run);
    oneFieldOneRecord(run);
    tagsAndComments(run);
    boardsAndGroups(run);
    savedPictureAndLink(run);
    mergeAndReplay(run);
    journalDeleteForever();
    journalMissingList();
    journalMassTrash();
    journalOutside();
    journalRenamedOutside();
    removeFolder(run.library);
}

} // namespace roza::SelfTest
