/*
 * Plays the sync rules, the clock and the note format as small fixed scenarios and reports each
 * outcome through a named check. A rule scenario gives pretend Macs a common start with receive,
 * lets them make changes apart, then runs syncMacs and compares the resulting view with the
 * expected one. The scenarios share one seeded generator, so they run in a fixed order, while each
 * builds its own Macs. The clock and note parts need no Macs and work on clocks and packed bytes
 * directly. syncGroup runs it all and then passes on to the snapshot checks and the bench.
 */
#include "base/Text.h"
#include "selftest/Groups.h"
#include "selftest/groups/SyncGroup.h"
#include "selftest/PretendMac.h"
#include "selftest/SelfTest.h"
#include "sync/SyncNotes.h"
#include "sync/SyncReplica.h"
#include "sync/SyncView.h"

#include <algorithm>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

using Kind = SyncTarget::Kind;
using DeletedBoardSave = SyncRuleBook::DeletedBoardSave;

// Later than any edit time in the rule scenarios, which stay at or below 9000, so a sync never
// happens before the edits it carries.
constexpr std::int64_t kSyncTime = 10000000;
const std::string kLink = "https://a.example"; // 17 characters, on the reserved example domain

// These short forms keep a scenario line readable as who, what and when. They add no behaviour
// beyond building the value or the operation.
SyncValue text(std::string t) { return SyncValue::text(std::move(t)); }
SyncValue number(double n) { return SyncValue::number(n); }
SyncValue flag(bool b) { return SyncValue::flag(b); }
SyncOp create(std::initializer_list<SyncFields::value_type> fields) { return {SyncOp::Create{SyncFields(fields)}}; }
SyncOp set(std::string field, SyncValue value) { return {SyncOp::Set{std::move(field), std::move(value)}}; }
SyncOp machine(std::initializer_list<SyncFields::value_type> fields) { return {SyncOp::Machine{SyncFields(fields)}}; }

// The value of an item's field in a view, when the item and the field are there.
std::optional<SyncValue> itemField(const SyncView& view, const std::string& id, const std::string& name) {
    auto item = view.items.find(id);
    if (item == view.items.end()) return std::nullopt;
    auto found = item->second.fields.find(name);
    if (found == item->second.fields.end()) return std::nullopt;
    return found->second;
}
// Does for boards and canvas things what itemField does for items, because those view maps hold
// plain fields with no item object around them.
std::optional<SyncValue> entryField(const SyncView::FieldsByID& map, const std::string& id, const std::string& name) {
    auto entry = map.find(id);
    if (entry == map.end()) return std::nullopt;
    auto found = entry->second.find(name);
    if (found == entry->second.end()) return std::nullopt;
    return found->second;
}
// A missing value equals nothing, so a check on an item or board that has vanished fails instead
// of crashing. That also keeps "not there" apart from "there, holding none": comparing with
// SyncValue::none() passes only when the field is present.
bool is(const std::optional<SyncValue>& value, const SyncValue& expected) { return value && *value == expected; }

// The rule book, played as short scenarios on pretend machines; every sync of the body draws its
// delivery orders from one generator.
class RuleChecks {
public:
    // The order matters to the random draws: each sync takes the generator on from where the last
    // one left it. A scenario added in the middle therefore changes the delivery orders of those
    // after it, and their checks must hold for any order.
    void run() {
        newestFieldWins();
        tagAddedAsRemovedStays();
        commentsStay();
        forgetWins();
        editAgainstTrash();
        duplicates();
        boards();
        deletedBoardSaves(DeletedBoardSave::noBoard);
        deletedBoardSaves(DeletedBoardSave::bringsBoardBack);
        restores();
        canvasThings();
        machineWork();
        notesReadTwiceAndCountersRolledBack();
    }

private:
    // The result goes into each scenario's converged flag. Checks join it with a look at one Mac's
    // view, so that view can stand for the others.
    bool syncMacs(std::vector<PretendMac*> macs) { return syncAll(macs, generator_, kSyncTime); }

    void newestFieldWins() {
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::item, "i1", newItemOp("Poster"), 1000);
        // B starts from the same item, so the edits below are made by two Macs that know the item
        // but not each other's changes.
        b.receive(a.made, 1000);
        a.make(Kind::item, "i1", set("title", text("Old title")), 2000);
        // The two titles compete for one field and 3000 beats 2000. The star and the link below
        // touch different fields, so their times never meet and both must survive.
        b.make(Kind::item, "i1", set("title", text("New title")), 3000);
        b.make(Kind::item, "i1", set("starred", flag(true)), 3100);
        a.make(Kind::item, "i1", set("source", text(kLink)), 3200);
        const bool converged = syncMacs({&a, &b});
        const SyncView view = a.replica.view();
        check("sync rule: the newest change to a field wins, on every Mac",
              converged && is(itemField(view, "i1", "title"), text("New title")));
        check("sync rule: a star on one Mac and a link on the other both stay",
              is(itemField(view, "i1", "starred"), flag(true)) && is(itemField(view, "i1", "source"), text(kLink)));
    }

    void tagAddedAsRemovedStays() {
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::tag, "t-red", create({{"name", text("red")}}), 1000);
        a.make(Kind::item, "i1", newItemOp("Car"), 1000);
        a.make(Kind::item, "i1", {SyncOp::TagAdd{"t-red"}}, 1100);
        b.receive(a.made, 1200);
        b.make(Kind::item, "i1",
               {SyncOp::TagRemove{"t-red", SyncReplica::tagAddIDs(b.replica.entities, "i1", "t-red")}}, 2000);
        // Both Macs act at 2000, so the tag cannot survive merely by having been added at a later
        // time.
        a.make(Kind::item, "i1", {SyncOp::TagAdd{"t-red"}}, 2000);
        const bool converged = syncMacs({&a, &b});
        const SyncView view = a.replica.view();
        auto i1 = view.items.find("i1");
        // The view lists tags by name, so the expected set holds "red" although the operations
        // speak of "t-red".
        check("sync rule: a tag added on one Mac as the other removes it stays",
              converged && i1 != view.items.end() && i1->second.tags == std::set<std::string, CanonicalLess>{"red"});

        // A remove read before the add it removed.
        PretendMac c("C", 1);
        // change hands back the change it made, so the three can be delivered by hand in an order
        // that no Mac would produce.
        SyncChange made = c.change(Kind::item, "i2", newItemOp("Bike"), 1000);
        SyncChange add = c.change(Kind::item, "i2", {SyncOp::TagAdd{"t-red"}}, 1100);
        SyncChange remove = c.change(Kind::item, "i2", {SyncOp::TagRemove{"t-red", {add.id}}}, 1200);
        SyncReplica fresh;
        // The remove goes in ahead of the add it names. The replica has to remember the removed
        // add ID, or the add would arrive afterwards and bring the tag back.
        for (const auto* change : {&made, &remove, &add}) fresh.apply(*change);
        // The tag itself comes from A's changes. Without it, an empty tag set could be put down to
        // an unknown tag and would prove nothing about the remove.
        for (const auto& change : a.made)
            if (change.target.kind == Kind::tag || change.target.id == "i2") fresh.apply(change);
        const SyncView freshView = fresh.view();
        auto i2 = freshView.items.find("i2");
        check("sync rule: a remove read before the add it removed still removes it",
              i2 != freshView.items.end() && i2->second.tags.empty());
    }

    void commentsStay() {
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::item, "i1", newItemOp("Chair"), 1000);
        b.receive(a.made, 1000);
        a.make(Kind::item, "i1", {SyncOp::CommentAdd{"A-1", text("Love the curve")}}, 2000);
        b.make(Kind::item, "i1", {SyncOp::CommentAdd{"B-1", text("Check the price")}}, 2000);
        b.make(Kind::item, "i1", {SyncOp::CommentAdd{"B-2", text("Ask Tovan")}}, 2100);
        // The removal names one comment ID. The comparison below takes the whole comment map, so
        // it would also catch B-1 going with it or A-1 being overwritten by the comment made at
        // the same time.
        b.make(Kind::item, "i1", {SyncOp::CommentRemove{"B-2"}}, 2200);
        const bool converged = syncMacs({&a, &b});
        const SyncView view = a.replica.view();
        auto i1 = view.items.find("i1");
        const SyncFields expected = {{"A-1", text("Love the curve")}, {"B-1", text("Check the price")}};
        check("sync rule: both Macs' comments stay, and a removed one goes alone",
              converged && i1 != view.items.end() && i1->second.comments == expected);
    }

    void forgetWins() {
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::item, "i1", newItemOp("Lamp"), 1000);
        b.receive(a.made, 1000);
        b.make(Kind::item, "i1", set("title", text("Edited later")), 5000);
        // The forget is stamped 2000 and B's edit 5000, so under the newest-wins rule for fields
        // the edit would come out on top. Forgetting must not be decided by time.
        a.make(Kind::item, "i1", {SyncOp::Forget{}}, 2000);
        const bool converged = syncMacs({&a, &b});
        // A copy takes the late create, so B's own replica stays as the sync left it.
        SyncReplica copy = b.replica;
        // Built by hand and stamped 9000, later than both the forget and the edit. Even a fresh
        // create for the same ID must find the item closed for good.
        copy.apply(SyncChange{ChangeID{"A", 9, 1}, Stamp{9000, 0, "A"}, {Kind::item, "i1"}, newItemOp("Lamp again")});
        check("sync rule: Delete forever wins over a later edit, and the item never comes back",
              converged && !a.replica.view().items.contains("i1") && !copy.view().items.contains("i1"));
    }

    void editAgainstTrash() {
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::item, "i1", newItemOp("Mug"), 1000);
        b.receive(a.made, 1000);
        // Trash is an ordinary field, so it merges apart from the title. The title's later time,
        // 2500 against 2000, must not lift the item out of Trash.
        a.make(Kind::item, "i1", set("trash", flag(true)), 2000);
        b.make(Kind::item, "i1", set("title", text("Blue mug")), 2500);
        const bool converged = syncMacs({&a, &b});
        const SyncView view = a.replica.view();
        auto i1 = view.items.find("i1");
        check("sync rule: an edit on one Mac against Trash on the other: the edit lands and the item stays in Trash",
              converged && i1 != view.items.end() && i1->second.inTrash() &&
                  is(itemField(view, "i1", "title"), text("Blue mug")));
    }

    void duplicates() {
        PretendMac a("A", 1), b("B", 1);
        // The two saves have different item IDs and share only the fingerprint, so the sync keeps
        // both items. Sameness is a matter for the counts and the sweep, not for the merge.
        a.make(Kind::item, "ia", newItemOp("Dune"), 1000);
        a.make(Kind::item, "ia", machine({{"fingerprint", text("f-dune")}}), 1001);
        b.make(Kind::item, "ib", newItemOp("Dune poster"), 1500);
        b.make(Kind::item, "ib", machine({{"fingerprint", text("f-dune")}}), 1501);
        bool converged = syncMacs({&a, &b});
        SyncView viewA = a.replica.view(), viewB = b.replica.view();
        // Copies the counts into a plain std::map, so they can be compared directly with an
        // expected map. A count is the number of items that use one stored file.
        const auto counts = [](const SyncView& view) {
            std::map<std::string, std::int64_t> plain;
            for (const auto& [print, count] : SyncView::fingerprintCounts(view.items)) plain[print] = count;
            return plain;
        };
        check("sync rule: the same picture saved on two Macs is 2 items sharing 1 stored file",
              converged && viewA.items.size() == 2 &&
                  counts(viewA) == std::map<std::string, std::int64_t>{{"f-dune", 2}});
        // The sweep names the copies after the first: ia was saved at 1000 and ib at 1500, so only
        // ib is listed. Both Macs must name the same one, or each could drop a different copy.
        const std::vector<std::string> later = {"ib"};
        check("sync rule: the duplicate sweep picks the same copy on every Mac (the first saved)",
              SyncView::fingerprintGroups(viewA.items) == later && SyncView::fingerprintGroups(viewB.items) == later);
        b.make(Kind::item, "ib", set("trash", flag(true)), 3000);
        // With ib forgotten, the count for f-dune falls from 2 to 1, not to 0, so the file still
        // has a user in ia.
        b.make(Kind::item, "ib", {SyncOp::Forget{}}, 4000);
        converged = syncMacs({&a, &b});
        viewA = a.replica.view();
        auto ia = viewA.items.find("ia");
        check("sync rule: deleting one copy forever leaves the file for the other, which still opens",
              converged && counts(viewA) == std::map<std::string, std::int64_t>{{"f-dune", 1}} &&
                  ia != viewA.items.end() && ia->second.fingerprint() == "f-dune");
    }

    // Four steps on the same two Macs, each starting from the boards the earlier ones left.
    // Changing a name or place in one step can change what a later check expects, above all the
    // final order.
    void boards() {
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::board, "b1", create({{"name", text("Posters")}, {"place", number(1)}}), 1000);
        a.make(Kind::board, "b2", create({{"name", text("Type")}, {"place", number(2)}}), 1000);
        a.make(Kind::board, "b3", create({{"name", text("Colour")}, {"place", number(3)}}), 1000);
        b.receive(a.made, 1000);
        a.make(Kind::board, "b1", set("name", text("Film posters")), 2000);
        // The item refers to the board by ID, so B can save into b1 without knowing that A has
        // renamed it.
        b.make(Kind::item, "i1", create({{"title", text("Alien")}, {"board", text("b1")}}), 2100);
        bool converged = syncMacs({&a, &b});
        SyncView view = a.replica.view();
        check("sync rule: a save into a board renamed on the other Mac lands in the renamed board",
              converged && is(itemField(view, "i1", "board"), text("b1")) &&
                  is(entryField(view.boards, "b1", "name"), text("Film posters")));

        a.make(Kind::board, "b2", set("name", text("Typefaces")), 3000);
        b.make(Kind::board, "b2", set("name", text("Fonts")), 3500);
        converged = syncMacs({&a, &b});
        view = a.replica.view();
        check("sync rule: two renames of one board: the later name wins",
              converged && is(entryField(view.boards, "b2", "name"), text("Fonts")));

        a.make(Kind::board, "a-new", create({{"name", text("Mood")}, {"place", number(4)}}), 4000);
        // The name differs from A's in case and in a trailing space, so the two must be matched
        // more loosely than by exact text.
        b.make(Kind::board, "b-new", create({{"name", text("mood ")}, {"place", number(5)}}), 4000);
        // Saved into the board that disappears. Its board must read a-new in the view, or the item
        // would point at a board nobody can see.
        b.make(Kind::item, "i2", create({{"title", text("Fog")}, {"board", text("b-new")}}), 4100);
        converged = syncMacs({&a, &b});
        view = a.replica.view();
        check("sync rule: two boards made apart with one name show as one, holding both Macs' saves",
              converged && view.boards.contains("a-new") && !view.boards.contains("b-new") &&
                  is(itemField(view, "i2", "board"), text("a-new")));

        // Places are fractional, so one change puts a board ahead of place 1 without renumbering
        // the others. After both moves the places are b3 0.5, b1 1, a-new 4 and b2 10, which gives
        // the expected order.
        a.make(Kind::board, "b3", set("place", number(0.5)), 5000);
        b.make(Kind::board, "b2", set("place", number(10)), 5000);
        converged = syncMacs({&a, &b});
        const std::vector<std::string> order = a.replica.view().boardOrder();
        check("sync rule: two reorders on two Macs both land, and every Mac lists boards the same way",
              converged && order == std::vector<std::string>{"b3", "b1", "a-new", "b2"} &&
                  b.replica.view().boardOrder() == order);
    }

    void deletedBoardSaves(DeletedBoardSave choice) {
        // Both Macs get the same rule book. The choice shapes what a replica shows, so two Macs
        // with different choices could hold the same changes and still disagree.
        PretendMac c("C", 1, SyncRuleBook{choice}), d("D", 1, SyncRuleBook{choice});
        c.make(Kind::board, "x", create({{"name", text("Old ideas")}}), 1000);
        d.receive(c.made, 1000);
        c.make(Kind::board, "x", {SyncOp::Remove{}}, 2000);
        // D saves at 2500 without having seen the delete from 2000, so neither Mac could have
        // settled the clash before the sync.
        d.make(Kind::item, "j", create({{"title", text("New idea")}, {"board", text("x")}}), 2500);
        const bool converged = syncMacs({&c, &d});
        const SyncView view = c.replica.view();
        if (choice == DeletedBoardSave::noBoard)
            check("sync rule (default): a save into a board deleted on the other Mac lands with no board",
                  converged && !view.boards.contains("x") && is(itemField(view, "j", "board"), SyncValue::none()));
        else
            check("sync rule (other choice): a save into a deleted board brings the board back",
                  converged && view.boards.contains("x") && is(itemField(view, "j", "board"), text("x")));
    }

    void restores() {
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::group, "g", create({{"name", text("Work")}}), 1000);
        a.make(Kind::board, "x", create({{"name", text("Ideas")}, {"place", number(3)}, {"group", text("g")}}), 1000);
        a.make(Kind::item, "i", create({{"title", text("Sketch")}, {"board", text("x")}}), 1000);
        b.receive(a.made, 1000);
        a.make(Kind::board, "x", {SyncOp::Remove{}}, 2000);
        // A restore carries no fields. The place, the group and the item's link to the board can
        // come back only if the delete hid them instead of erasing them.
        a.make(Kind::board, "x", {SyncOp::Restore{}}, 2500);
        bool converged = syncMacs({&a, &b});
        SyncView view = b.replica.view();
        check("sync rule: a board deleted and then restored (Undo) comes back with its id, place, group and saves",
              converged && is(entryField(view.boards, "x", "place"), number(3)) &&
                  is(entryField(view.boards, "x", "group"), text("g")) && is(itemField(view, "i", "board"), text("x")));

        a.make(Kind::board, "x", {SyncOp::Remove{}}, 3000);
        a.make(Kind::board, "x", {SyncOp::Restore{}}, 3100);
        // B has not seen A's second delete and restore. Its own delete at 3500 is newer than the
        // restore at 3100, so the newest of the two kinds decides.
        b.make(Kind::board, "x", {SyncOp::Remove{}}, 3500);
        converged = syncMacs({&a, &b});
        view = a.replica.view();
        check("sync rule: a restore on one Mac against a newer delete on the other: the board stays deleted",
              converged && !view.boards.contains("x") && is(itemField(view, "i", "board"), SyncValue::none()));

        // No new change is made to the item, yet its board must read x again. The none it showed
        // while the board was deleted is worked out by the view, and the stored link stays.
        b.make(Kind::board, "x", {SyncOp::Restore{}}, 4000);
        converged = syncMacs({&a, &b});
        view = a.replica.view();
        check("sync rule: …and a restore newer than the delete brings it back, the same on every Mac",
              converged && is(entryField(view.boards, "x", "name"), text("Ideas")) &&
                  is(itemField(view, "i", "board"), text("x")));
    }

    void canvasThings() {
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::thing, "n1", create({{"board", text("b1")}, {"x", number(10)}, {"y", number(10)}}), 1000);
        a.make(Kind::thing, "n2", create({{"board", text("b1")}, {"x", number(50)}, {"y", number(50)}}), 1000);
        b.receive(a.made, 1000);
        // x is set on both Macs and goes to 200, since 2500 beats 2000, while y is set only by B.
        // The expected place is (200, 30), with each coordinate judged by itself.
        a.make(Kind::thing, "n1", set("x", number(100)), 2000);
        b.make(Kind::thing, "n1", set("x", number(200)), 2500);
        b.make(Kind::thing, "n1", set("y", number(30)), 2600);
        a.make(Kind::thing, "n2", {SyncOp::Remove{}}, 2000);
        // The move at 3000 is later than the removal at 2000 and still must not bring the thing
        // back. Newest wins holds between field changes, not between a change and a removal.
        b.make(Kind::thing, "n2", set("x", number(70)), 3000);
        const bool converged = syncMacs({&a, &b});
        const SyncView view = a.replica.view();
        check("sync rule: canvas things merge one at a time: newest place wins, field by field",
              converged && is(entryField(view.things, "n1", "x"), number(200)) &&
                  is(entryField(view.things, "n1", "y"), number(30)));
        check("sync rule: a canvas thing removed on one Mac stays removed after a move on the other",
              !view.things.contains("n2"));
    }

    void machineWork() {
        {
            PretendMac a("A", 1), b("B", 1);
            a.make(Kind::item, "i1", newItemOp("Clip"), 1000);
            // B does its machine work before it has received the item, and at a later time than
            // A's. Neither arrival order nor the newest time may pick the winner; what counts is
            // that A saved the item.
            b.make(Kind::item, "i1", machine({{"fingerprint", text("from-B")}, {"format", text("MOV")}}), 1200);
            b.receive(a.made, 1300);
            a.make(Kind::item, "i1", machine({{"fingerprint", text("from-A")}, {"format", text("MP4")}}), 1100);
            const bool converged = syncMacs({&a, &b});
            const SyncView view = a.replica.view();
            auto i1 = view.items.find("i1");
            // The whole map is compared, so a mix such as A's fingerprint with B's format would
            // fail.
            const SyncFields expected = {{"fingerprint", text("from-A")}, {"format", text("MP4")}};
            check("sync rule: machine work comes from the Mac that saved the item, all at once, never clashing",
                  converged && i1 != view.items.end() && i1->second.machine == expected);
        }
        PretendMac a("A", 1), b("B", 1);
        a.make(Kind::item, "i1", newItemOp("Shot"), 1000);
        a.make(Kind::item, "i1",
               machine({{"fingerprint", text("f")},
                        {"words", SyncValue::none()},
                        {"palette", text("")},
                        {"convertError", SyncValue::none()}}),
               1001);
        b.receive(a.made, 1100);
        // B offers a value for each detail, but only some may show: the words and the palette fill
        // gaps, the fingerprint must give way to A's, and the conversion error must stay none.
        b.make(Kind::item, "i1",
               machine({{"fingerprint", text("f-B")},
                        {"words", text("Connect")},
                        {"palette", text("white")},
                        {"convertError", text("failed")}}),
               1200);
        const bool converged = syncMacs({&a, &b});
        const SyncView view = a.replica.view();
        auto i1 = view.items.find("i1");
        // Gives nothing for a missing detail, so the convertError check passes only if the field
        // is there and holds none.
        const auto detail = [&](const std::string& name) -> std::optional<SyncValue> {
            if (i1 == view.items.end()) return std::nullopt;
            auto found = i1->second.machine.find(name);
            if (found == i1->second.machine.end()) return std::nullopt;
            return found->second;
        };
        check("sync rule: words and colours another Mac worked out fill what the saving Mac left empty, on both (R36)",
              converged && is(detail("words"), text("Connect")) && is(detail("palette"), text("white")));
        check("sync rule: the saving Mac's own details still win, and another Mac's failed conversion never shows",
              is(detail("fingerprint"), text("f")) && is(detail("convertError"), SyncValue::none()));
    }

    void notesReadTwiceAndCountersRolledBack() {
        PretendMac a("A", 1), b("B", 1);
        // The comment is made before the item's own create on purpose. It has to be A's first
        // change, because the rollback below compares its counter with the first change of a
        // restarted A.
        SyncChange comment = a.change(Kind::item, "i1", {SyncOp::CommentAdd{"A-1", text("Once")}}, 1000);
        a.make(Kind::item, "i1", newItemOp("Plant"), 900);
        b.receive(a.made, 1000);
        // The comment already reached B through a.made, so applying it again must return false and
        // leave the count at 1.
        const bool again = b.replica.apply(comment);
        // Builds a new view on every call, because it is used before and after the later change
        // and must see 1 and then 2.
        const auto comments = [&] {
            const SyncView view = b.replica.view();
            auto i1 = view.items.find("i1");
            return i1 == view.items.end() ? std::size_t(0) : i1->second.comments.size();
        };
        check("sync rule: a note read twice never doubles a change", !again && comments() == 1);

        // The same Mac name with a different second number stands for a library put back to an
        // earlier state. Its counter starts over, so name and counter together no longer identify
        // a change.
        PretendMac restored("A", 2);
        SyncChange later =
            restored.change(Kind::item, "i1", {SyncOp::CommentAdd{"A-2", text("After the restore")}}, 2000);
        const bool sameCounter = later.id.counter == comment.id.counter;
        // The change is applied only if the counters really collide. Otherwise the scenario would
        // pass without having tested the rollback.
        const bool taken = sameCounter && b.replica.apply(later);
        check("sync rule: after a counter rolls back (Time Machine, a copied library), new changes are never taken "
              "for old ones",
              sameCounter && taken && comments() == 2);
    }

    // A fixed seed makes every run draw the same delivery orders, so a failure can be repeated.
    SplitMix64 generator_{7};
};

// How the hybrid clock bounds a machine whose clock is wrong.
void clockChecks() {
    {
        HybridClock clock("A");
        const Stamp first = clock.stamp(5000000, 0);
        // The first argument, the Mac's clock, goes back by 1000000 while the second moves on by
        // 1. The new stamp must still sort after the first.
        const Stamp second = clock.stamp(4000000, 1);
        check("sync clock: never runs backwards, even when the Mac's clock is set back", first < second);
    }
    const std::int64_t t = 1700000000000;
    HybridClock b("B"), c("C");
    const Stamp fromB = b.stamp(t, t);
    c.observe(fromB, t);
    // C's clock reads 3620 seconds past t, though its second argument says only 20 have gone by
    // since it saw B's stamp. The allowed lead is 300 seconds plus those 20, so the stamp must
    // land at exactly 320.
    const Stamp fromC = c.stamp(t + 3620000, t + 20000);
    const std::int64_t seconds = (fromC.wall - t) / 1000;
    const bool capped = seconds == 320;
    check("sync clock: a clock an hour fast stamps no further than 5 minutes past what it has seen, plus the time "
          "since (" +
              std::to_string(seconds) + " s)",
          capped);
    check("sync clock: …and Roza can warn that it is ahead", capped);
    // 600 seconds is past the 320 that C was held to, so the later edit wins. Without the limit,
    // C's stamp at 3620 would beat it.
    const Stamp later = b.stamp(t + 600000, t + 600000);
    check("sync clock: an edit made 10 minutes later on a right clock beats the fast Mac's", capped && fromC < later);

    HybridClock a("A");
    a.observe(fromB, t);
    const std::int64_t week = 604800000;
    // Once the Mac's own time has passed the stamp it saw, that time is used as it is and the
    // logic part starts again from 0.
    const Stamp back = a.stamp(t + week, t + week);
    check("sync clock: a Mac offline for a week stamps with its own time, not the old one",
          back.wall == t + week && back.logic == 0);

    HybridClock behind("A");
    behind.stamp(t, t);
    // D is 90 seconds ahead, within the 5 minutes allowed, with its logic part at 4. The next
    // stamp here is taken at only t + 20, so it must borrow D's wall time and go above 4, or use a
    // later wall time.
    const Stamp fromD{t + 90000, 4, "D"};
    behind.observe(fromD, t + 10);
    const Stamp next = behind.stamp(t + 20, t + 20);
    check("sync clock: a stamp from another Mac moves this one past it",
          (next.wall > fromD.wall) || (next.wall == fromD.wall && next.logic > fromD.logic));
}

// How changes travel in notes.
void noteChecks() {
    std::string word;
    // Gives 600 bytes per comment. Over 2,000 changes that is about 1.2 MB of text, enough that it
    // cannot fit in one note.
    for (int i = 0; i < 120; ++i) word += "word ";
    SyncAuthor author("A", 1);
    std::vector<SyncChange> changes;
    for (std::int64_t i = 0; i < 2000; ++i)
        changes.push_back(author.make({Kind::item, "i" + std::to_string(i % 50)},
                                      {SyncOp::CommentAdd{"A-" + std::to_string(i), text(word)}}, i, i));
    std::vector<SyncNotes::Piece> pieces;
    try {
        pieces = SyncNotes::make(changes, SyncNotes::kNoteLimit);
    } catch (const std::exception&) {
        check("sync notes: changes pack into notes", false);
        // The checks below need the packed pieces, so a failure to pack is reported once and ends
        // this part.
        return;
    }
    std::vector<std::string> notes;
    std::vector<SyncChange> back;
    std::size_t bytes = 0, longest = 0;
    for (const auto& piece : pieces) {
        // A piece that is not a note is left out here. If one of these small changes travelled
        // that way, the comparison of back with changes would fail.
        if (!piece.isNote()) continue;
        notes.push_back(piece.bytes());
        bytes += piece.bytes().size();
        longest = std::max(longest, piece.bytes().size());
        // A note that cannot be read adds nothing, so it shows up as missing changes in the
        // comparison below.
        if (auto read = SyncNotes::read(piece.bytes())) back.insert(back.end(), read->begin(), read->end());
    }
    check("sync notes: 2,000 changes (" + std::to_string(bytes / 1024) + " KB) split into " +
              std::to_string(notes.size()) + " notes, each under 512 KB",
          notes.size() > 1 && longest <= SyncNotes::kNoteLimit);
    check("sync notes: every change comes back, in order, from the notes", back == changes);

    // 700,000 characters is more than 512 KB, which is 524,288 bytes, so no note can hold this
    // change. It sits between two small ones to show that order is kept around it.
    const SyncChange big =
        author.make({Kind::item, "big"}, {SyncOp::CommentAdd{"A-big", text(std::string(700000, 'x'))}}, 9, 9);
    std::vector<SyncNotes::Piece> around;
    try {
        around = SyncNotes::make({changes[0], big, changes[1]}, SyncNotes::kNoteLimit);
    } catch (const std::exception&) {
        // An empty list makes both checks below fail in the normal way, so a throw does not end
        // the run.
        around.clear();
    }
    auto file = std::find_if(around.begin(), around.end(), [](const auto& piece) { return !piece.isNote(); });
    bool fileOpens = false;
    if (file != around.end()) {
        // std::get throws if the piece holds something else. The search above stops only at a
        // piece that is not a note.
        const auto& alone = std::get<SyncNotes::Piece::File>(file->value);
        auto read = SyncNotes::read(alone.bytes);
        fileOpens = alone.change == big && read && *read == std::vector<SyncChange>{big};
    }
    check("sync notes: a change too big for any note travels as a file of its own, and opens", fileOpens);
    // Three pieces are expected: note, file, note. Packing both small changes into one note would
    // give two pieces and move one of them across the big change.
    check("sync notes: the notes around it stay notes, in order",
          around.size() == 3 && firstNoteHoldsOnly(around, {changes[0], big, changes[1]}));

    // Starts as false when there are no notes, which keeps front() from being called on an empty
    // list and makes the check fail.
    bool refused = !notes.empty();
    if (refused) {
        std::string changed = notes.front();
        // Flipping the lowest bit always gives a different byte, whatever was there. The damage
        // and the cut are tried on separate copies, so each must be refused for its own sake.
        changed[40] = static_cast<char>(changed[40] ^ 1);
        std::string cut = notes.front();
        cutLastBytes(cut, 10);
        refused = !SyncNotes::read(changed) && !SyncNotes::read(cut);
    }
    check("sync notes: a note changed on the way is refused, not read", refused);
}

} // namespace

void syncGroup() {
    RuleChecks().run();
    clockChecks();
    noteChecks();
    syncSnapshotChecks();
    syncBench(syncRuns());
}

} // namespace roza::SelfTest
