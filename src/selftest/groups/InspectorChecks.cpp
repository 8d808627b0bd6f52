// The "inspector" group: the item panel's rules without a window. How comments are stored, sent,
// dated, grouped and shown as link cards; a round trip of real comment and tag writes in a copy of
// the edge library; names and tags typed in the panel; the source line; badges, paths, resolutions,
// swatches, copied colours and the quick look caption; and the panel's width rule.

#include "base/Calendar.h"
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/JSONParser.h"
#include "desktop/RunEnd.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/PanelEdits.h"
#include "library/PanelNote.h"
#include "library/PanelSource.h"
#include "library/PanelText.h"
#include "library/SiteHost.h"
#include "model/AppModel.h"
#include "platform/Places.h"
#include "prefs/PrefKeys.h"
#include "prefs/Prefs.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "shell/ShellLayout.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// An item made from the base record of 14 keys with the fragment's keys put over it (the fragment
// begins with a comma: `,"id":"a","tags":["ux"]`), decoded by the library's own item decoder.
LibraryItem panelItem(std::string_view fragment = "") {
    // The literal is known to read, so the result is used without a test; only the caller's
    // fragment is checked below.
    JSONValue merged = *JSONValue::decode(
        R"({"id":"x","kind":"image","title":"","file":"x.jpg","size":"1 KB","bytes":1,"format":"JPG","source":"",)"
        R"("date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false})");
    if (!fragment.empty()) {
        // Dropping the leading comma and adding braces turns the fragment into an object of its
        // own: `,"id":"a"` becomes `{"id":"a"}`. A fragment must therefore begin with exactly one
        // character to throw away.
        std::optional<JSONValue> extra = JSONValue::decode("{" + std::string(fragment.substr(1)) + "}");
        // The function returns an item by value and has none to give here, so a mistyped fragment
        // stops the whole run with its text printed instead of counting as one failed check.
        if (!extra || !extra->objectValue()) {
            RunEnd::say("✗ the inspector group's fragment does not read: " + std::string(fragment));
            std::abort();
        }
        for (const JSONMember& member : *extra->objectValue()) merged.objectValue()->set(member.key, member.value);
    }
    JSONParser parser;
    // The merged record goes back to text and through the parser because LibraryItem::decode takes
    // a JSONElement, not a JSONValue.
    std::optional<JSONElement> element = parser.parse(merged.encoded());
    std::optional<LibraryItem> item = element ? LibraryItem::decode(*element) : std::nullopt;
    if (!item) {
        RunEnd::say("✗ the inspector group's item does not decode: " + std::string(fragment));
        std::abort();
    }
    return *item;
}

// Noon today in the current calendar, in milliseconds (truncated); now itself when that cannot be made.
std::int64_t todayAtNoon() {
    const double now = wallSeconds() * 1000;
    const std::optional<double> start = Calendar::current().startOfDay(now);
    // Midday leaves hours of room on both sides, so the checks can step back 24 hours and still
    // land in the day before, even when a clock change moves the result by an hour.
    const double noon = start ? *start + 12.0 * 3600 * 1000 : now;
    // Dividing, truncating and multiplying again drops the milliseconds: 1788635405352 becomes
    // 1788635405000.
    return static_cast<std::int64_t>(noon / 1000) * 1000;
}

// The pointer leads into the given list, so it is good only while that list lives; null means no
// item has the id.
const LibraryItem* byId(const ItemList& items, const std::string& id) {
    for (const LibraryItem& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

// False when the fixture has no item with a note: the group ends there.
bool notesRoundTrip() {
    std::string why;
    std::optional<fs::path> copy = copyEdgeLibrary("notes", &why);
    if (!copy) {
        check("the notes round trip ran (" + why + ")", false);
        // The failed check is already recorded, and the rest of the group needs no library copy,
        // so the group goes on.
        return true;
    }
    // A throw from the store or a reading becomes one failed check in the handler, and control
    // still reaches the removal of the copy.
    try {
        const LibraryStore store(*copy);
        // This reading is kept as the state before any write. Later states are read through new
        // LibraryReading objects, and items refers into this one, so it must outlive the
        // comparisons.
        const LibraryReading first(*copy);
        const ItemList& items = first.manifest().items;
        const auto noted =
            std::find_if(items.begin(), items.end(), [](const LibraryItem& item) { return !item.notes.empty(); });
        if (noted == items.end()) {
            check("the fixture has an item with a note", false);
            // This return leaves before the removal at the end of the function, so the copy has to
            // be removed here as well.
            removeEdgeLibrary(*copy);
            return false;
        }
        const std::string id = noted->id;
        const std::vector<JSONValue> before = noted->notes;
        const std::string text = "Second thought\nwith a line";
        // A fixed time lets the stored note be compared exactly; at 1.8 trillion it is also too
        // large for 32 bits, so a narrowed integer would show up.
        constexpr std::int64_t at = 1'800'000'000'000;

        {
            // The inner block ends the guard as soon as the write is done, before the copy is read
            // again and before removeComment, which is called with no guard held here.
            LibraryLine::Guard line(*copy);
            // The patch is built from the item handed to the callback, not from noted, which
            // belongs to the earlier reading.
            store.updateItemsEach({id}, [&](const LibraryItem& item) { return patchAddingNote(item, text, at); });
        }
        const LibraryReading added(*copy);
        const LibraryItem* after = byId(added.manifest().items, id);
        JSONObject expected;
        expected.set("text", JSONValue::string(text));
        expected.set("at", JSONValue::integer(at));
        // Only the first old note is compared here; the full old list is compared after the
        // deletion. The size of 2 rules out any extra key beside text and at. The null test on
        // after comes first because the rest dereferences it.
        check("adding a comment keeps the old note exactly (its unknown fields too) and adds {text, at}",
              after && after->notes.size() == before.size() + 1 && after->notes.front() == before.front() &&
                  after->notes.back() == JSONValue::object(expected) && after->notes.back().objectValue()->size() == 2);

        // Decoding can give fewer notes than are stored, since unreadable entries are skipped, so
        // positions in this list are not always positions in the item's raw notes.
        const std::vector<PanelNote> decoded = after ? PanelNote::decode(after->notes) : std::vector<PanelNote>{};
        check("the new comment shows last, line break kept", !decoded.empty() && decoded.back() == PanelNote{text, at});

        bool refused = false;
        try {
            // Position 0 exists, but the note passed with it does not match what is stored there.
            // Only LibraryWriteError counts as a refusal; any other exception goes to the outer
            // handler and fails the round trip.
            removeComment(0, PanelNote{"not this one", std::nullopt}, id, store);
        } catch (const LibraryWriteError&) {
            refused = true;
        }
        check("deleting a comment that changed underneath is refused", refused);

        // The position and the note must describe the same comment, or the call is refused as
        // above. With two decoded notes this passes position 1 and the second note.
        removeComment(static_cast<std::ptrdiff_t>(decoded.size()) - 1, decoded.back(), id, store);
        const LibraryReading removed(*copy);
        const LibraryItem* back = byId(removed.manifest().items, id);
        // Raw JSON values are compared, not decoded notes, so a lost unknown field would fail
        // this. It would also fail if the refused deletion had removed something after all.
        check("deleting it puts the notes back exactly as they were", back && back->notes == before);

        // The count catches an item lost or added; the loop then catches changed notes. The edited
        // item is skipped because its notes were just compared.
        bool othersKept = removed.manifest().items.size() == items.size();
        for (const LibraryItem& item : items) {
            if (item.id == id) continue;
            const LibraryItem* now = byId(removed.manifest().items, item.id);
            othersKept = othersKept && now && now->notes == item.notes;
        }
        check("no other item's notes changed", othersKept);

        // Takes the first two items that are not fonts. With fewer than two, the size tests below
        // fail the check.
        std::vector<std::string> two;
        for (const LibraryItem& item : items)
            if (item.kind != "font" && two.size() < 2) two.push_back(item.id);
        {
            LibraryLine::Guard line(*copy);
            store.updateItemsEach({two.begin(), two.end()},
                                  [](const LibraryItem& item) { return patchAddingNote(item, "For both", 5); });
        }
        const LibraryReading both(*copy);
        std::vector<LibraryItem> picked;
        for (const LibraryItem& item : both.manifest().items)
            if (std::find(two.begin(), two.end(), item.id) != two.end()) picked.push_back(item);
        // The sizes are tested first because the loop would pass untouched on an empty list.
        bool eachGotOne = picked.size() == 2 && two.size() == 2;
        for (const LibraryItem& item : picked) {
            const std::vector<PanelNote> notes = PanelNote::decode(item.notes);
            eachGotOne = eachGotOne && !notes.empty() && notes.back().text == "For both";
        }
        check("several picked: one comment goes to each", eachGotOne);

        // Taken after the comment was written and before the tag is, and keyed by id so that the
        // order of items in a later reading does not matter.
        std::map<std::string, std::vector<std::string>> tagsBefore;
        for (const LibraryItem& item : picked) tagsBefore[item.id] = item.tags.texts();
        store.updateItemsByPatch(PanelText::addingTag("moodboard", picked));
        std::vector<LibraryItem> tagged;
        const LibraryReading withTag(*copy);
        for (const std::string& each : two)
            if (const LibraryItem* item = byId(withTag.manifest().items, each)) tagged.push_back(*item);
        // The shared list must be exactly the new tag, so this also relies on the two items having
        // no other tag in common: {ux, moodboard} and {web, moodboard} share only moodboard.
        bool ownPlusNew = tagged.size() == 2 && PanelText::sharedTags(tagged) == std::vector<std::string>{"moodboard"};
        for (const LibraryItem& item : tagged) {
            // The new tag is expected at the end, after the item's own tags in their old order.
            std::vector<std::string> expectedTags = tagsBefore[item.id];
            expectedTags.push_back("moodboard");
            ownPlusNew = ownPlusNew && item.tags == expectedTags;
        }
        check("Add to all: each keeps its own tags plus the new one", ownPlusNew);

        // Uses tagged, read after the tag was written; the items in picked were read earlier and
        // do not carry it.
        store.updateItemsByPatch(PanelText::removingTag("moodboard", tagged));
        const LibraryReading untagged(*copy);
        bool asTheyWere = true;
        for (const std::string& each : two) {
            const LibraryItem* item = byId(untagged.manifest().items, each);
            asTheyWere = asTheyWere && item && item->tags == tagsBefore[each];
        }
        check("removing it from all leaves each as it was", asTheyWere);
    } catch (const std::exception& error) {
        check(std::string("the notes round trip ran (") + error.what() + ")", false);
    }
    // Reached after success and after an exception alike. The store and the readings are local to
    // the try block, so they are gone before the folder is removed.
    removeEdgeLibrary(*copy);
    return true;
}

} // namespace

void inspector() {
    // --- comments -------------------------------------------------------------------------------------
    {
        // The three entries decode to two notes: the bare string gets no time, the object keeps
        // its own, and the number is dropped without failing the rest.
        const std::vector<JSONValue> stored = {
            JSONValue::string("plain"),
            *JSONValue::decode(R"({"text":"Hi","at":1788635405352})"),
            JSONValue::integer(3),
        };
        check("notes: a plain string and a {text, at} both read; anything else is skipped",
              PanelNote::decode(stored) ==
                  std::vector<PanelNote>{{"plain", std::nullopt}, {"Hi", std::int64_t{1788635405352}}});
    }
    // Line breaks count as space when trimming, and nothing left gives no value at all, not an
    // empty string.
    check("an all-space comment is not sent",
          !PanelNote::textToSend("  \n ") && PanelNote::textToSend(" ok ") == std::optional<std::string>("ok"));

    // One moment serves both as the notes' time and as the current time, so the day names below do
    // not depend on the hour the test runs.
    const std::int64_t t = todayAtNoon();
    const double now = static_cast<double>(t);
    {
        const auto line = PanelNote::dateLine(t, now);
        check("a group's date line says Today and the time; none without a time",
              line && line->day == "Today" && !line->time.empty() && !PanelNote::dateLine(std::nullopt, now));
        // 86,400,000 milliseconds is 24 hours.
        const auto yesterday = PanelNote::dateLine(t - 86'400'000, now);
        check("a group from the day before says Yesterday", yesterday && yesterday->day == "Yesterday");
    }
    {
        const std::vector<PanelNote> notes = {
            {"a", t}, {"b", t + 60'000}, {"c", t + 7'200'000}, {"old", std::nullopt}, {"older", std::nullopt}};
        using Group = PanelNote::Group;
        // Groups are half-open ranges of positions. b is one minute after a and joins it; c is 119
        // minutes after b and starts a new group at 2. The first note without a time starts
        // another at 3, and the next one without a time stays with it, giving {3, 5}.
        check("comments under an hour apart share a group; an hour on, or no time, starts a new one",
              PanelNote::groups(notes) == std::vector<Group>{{0, 2}, {2, 3}, {3, 5}} && PanelNote::groups({}).empty());
    }
    {
        const auto link = PanelNote::onlyLink(" https://www.example.com/boards/spring \n");
        check("a comment that is only a web address is a link card; words around it keep it a bubble",
              link && link->host == std::optional<std::string>("www.example.com") &&
                  !PanelNote::onlyLink("see https://www.example.com/boards/spring") &&
                  !PanelNote::onlyLink("ftp://www.example.com/file") && !PanelNote::onlyLink("hello"));
    }
    {
        const auto spring = WebAddress::parse("https://www.example.com/moodboard-spring");
        const auto root = WebAddress::parse("https://www.example.com/");
        // The path's hyphens become spaces in the title; an address with an empty path falls back
        // to the site name. Both parses are tested before they are dereferenced.
        check("a link card names the site without www, and guesses its title from the address",
              siteHost("https://www.example.com/moodboard-spring") == "example.com" && spring && root &&
                  PanelNote::titleGuess(*spring) == "moodboard spring" &&
                  PanelNote::titleGuess(*root) == "example.com");
    }

    if (!notesRoundTrip()) return;

    // --- names and tags ---------------------------------------------------------------------------------
    check("a name is trimmed; empty or unchanged keeps the old one",
          PanelText::newName("  New  ", "Old") == std::optional<std::string>("New") &&
              !PanelText::newName("   ", "Old") && !PanelText::newName("Old", "Old"));
    // A missing name becomes an empty string here, so it fails the size test instead of throwing.
    // The size counts bytes, which equals letters for this plain text.
    check("a name stops at 120", PanelText::newName(std::string(200, 'a'), "Old").value_or("").size() == 120);
    // The second argument holds the tags already present, which is what makes ux a repeat.
    check("a tag stops at 40 (D032); a repeat or an empty one is dropped",
          PanelText::newTag(std::string(50, 't'), {}).value_or("").size() == 40 && !PanelText::newTag("ux", {"ux"}) &&
              !PanelText::newTag(" ", {}));
    {
        const std::vector<LibraryItem> picked = {panelItem(R"(,"id":"a","tags":["ux","web"])"),
                                                 panelItem(R"(,"id":"b","tags":["web"])")};
        check("several picked show only the tags they all have",
              PanelText::sharedTags(picked) == std::vector<std::string>{"web"});
        // Item a already has ux, so the only patch is for b; the distinct ids let the check tell
        // which item was patched.
        const auto patches = PanelText::addingTag("ux", picked);
        check("Add to all skips those that have it", patches.size() == 1 && patches.front().first == "b");
    }

    // --- the source line --------------------------------------------------------------------------------
    {
        const std::string url = "https://www.example.com/shots/42";
        check("Source: a web address is its host without www",
              PanelSource::of(panelItem(R"(,"url":")" + url + "\"")) == PanelSource::link("example.com", url));
        check("Source: a www. source is a link too", PanelSource::of(panelItem(R"(,"source":"www.example.org/x")")) ==
                                                         PanelSource::link("example.org", "https://www.example.org/x"));
        // The Mac's temporary drop folder, and this system's.
        const std::string here = (Places::temporary() / "roza-drop-1" / "a.png").string();
        // The second path comes from the running system, so it is encoded as JSON before going
        // into the fragment; backslashes in a Windows path would otherwise be read as escapes.
        check("Source: a temp drop is never shown as a path",
              PanelSource::of(panelItem(R"(,"originPath":"/var/folders/T/roza-drop-1/a.png")")) ==
                      PanelSource::text("Dropped in") &&
                  PanelSource::of(panelItem(R"(,"originPath":)" + JSONValue::string(here).encoded())) ==
                      PanelSource::text("Dropped in"));
        check("Source: a Mac folder is its name, the full path kept for the tip",
              PanelSource::of(panelItem(R"(,"originPath":"/Users/s/Desktop/Refs/a.png")")) ==
                  PanelSource::file("Refs", "/Users/s/Desktop/Refs/a.png"));
        // The base item has no title, source, address or origin path, and that is the case that
        // reads Pasted.
        check("Source: screenshot, pasted, imported",
              PanelSource::of(panelItem(R"(,"title":"Screenshot 2026")")) == PanelSource::text("Screenshot") &&
                  PanelSource::of(panelItem()) == PanelSource::text("Pasted") &&
                  PanelSource::of(panelItem(R"(,"source":"imported")")) == PanelSource::text("Imported"));
    }

    // --- field texts --------------------------------------------------------------------------------------
    check("badge: the format's letters, a link says LINK, nothing known says the kind",
          PanelText::badge(panelItem()) == "JPG" &&
              PanelText::badge(panelItem(R"(,"kind":"link","format":"")")) == "LINK" &&
              PanelText::badge(panelItem(R"(,"format":"image/webp")")) == "WEBP" &&
              PanelText::badge(panelItem(R"(,"kind":"video","format":"","file":"")")) == "VIDEO");
    // After the home part, the first path has four parts and keeps two behind an ellipsis; a.png
    // alone is short enough to keep ~. Both home layouts are fixed text, so they must be
    // recognised on every system.
    check("path: home as ~, a deep one cut to its last two",
          PanelText::shortPath("/Users/oskel/Pictures/Roza Library/files/a.png") == "\u2026/files/a.png" &&
              PanelText::shortPath("/Users/oskel/a.png") == "~/a.png" &&
              PanelText::shortPath("/home/oskel/Pictures/Roza Library/files/a.png") == "\u2026/files/a.png" &&
              PanelText::shortPath("/home/oskel/a.png") == "~/a.png");
    check("resolution reads 1920 × 1080, nothing when unknown",
          PanelText::resolution(panelItem(R"(,"width":1920,"height":1080)")) ==
                  std::optional<std::string>("1920 \u00D7 1080") &&
              !PanelText::resolution(panelItem()));
    {
        ItemList items;
        items.push_back(panelItem(R"(,"folder":"c")"));
        // A comes first although b is listed first, and c is known only from an item's folder.
        check("boards: every one A→Z, from the list and the items",
              PanelText::boardChoices({"b", "A"}, items) == std::vector<std::string>{"A", "b", "c"});
    }
    // In the second pair one item has no folder, which is enough for there to be no shared board.
    check("several picked share a board only when all have it",
          PanelText::sharedBoard({panelItem(R"(,"id":"a","folder":"UX")"), panelItem(R"(,"id":"b","folder":"UX")")}) ==
                  std::optional<std::string>("UX") &&
              !PanelText::sharedBoard({panelItem(R"(,"folder":"UX")"), panelItem()}));
    // FFF and fff count as one colour, and the first spelling is the one kept.
    check("swatches: one per colour; a light one wears the dark tick",
          PanelText::swatches({"FFF", "fff", "000"}) == std::vector<std::string>{"FFF", "000"} &&
              PanelText::isLight("F0F0F0") && !PanelText::isLight("1F2A3C"));
    // Short colours have each digit doubled: abc becomes AABBCC.
    check("a copied colour reads #1F2A3C",
          PanelText::copiedColour("1f2a3c") == "#1F2A3C" && PanelText::copiedColour("abc") == "#AABBCC");
    // With no title and a dash for the size, only the format is left, without stray dots.
    check("Quick Look's caption: title · FORMAT · size, a — size left out",
          PanelText::quickLookCaption(panelItem(R"(,"title":"Hero","size":"2 MB")")) == "Hero \u00B7 JPG \u00B7 2 MB" &&
              PanelText::quickLookCaption(panelItem(R"(,"size":"—")")) == "JPG");

    // --- the panel's width ----------------------------------------------------------------------------------
    check("panel width is held to 240…420 by the room left",
          ShellLayout::inspectorShownWidth(700, 300) == 240 && ShellLayout::inspectorShownWidth(1200, 420) == 420);
    {
        // The unique folder name keeps runs from reading each other's stored widths.
        const fs::path folder = Places::temporary() / ("roza-selftest-panelwidth-" + uuidString());
        std::error_code ignored;
        fs::create_directories(folder, ignored);
        // Each call uses its own file, so a width stored by one case cannot reach the next;
        // without a value the key is never set and the default shows.
        auto widthFrom = [&](const std::string& name, std::optional<std::int64_t> stored) {
            std::shared_ptr<Prefs> prefs = Prefs::open(folder / (name + ".json"));
            if (stored) prefs->set(PrefKeys::inspectorWidth, JSONValue::integer(*stored));
            return AppModel(prefs).inspectorWidth();
        };
        // A stored 100 is raised to 240 and 999 is lowered to 420, so the limits apply to values
        // read from preferences too.
        check("panel width range and default are 240 / 280 / 420",
              widthFrom("low", 100) == 240 && widthFrom("high", 999) == 420 && widthFrom("none", std::nullopt) == 280);
        removeQuietly(folder);
    }
}

} // namespace roza::SelfTest
