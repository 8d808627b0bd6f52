// The one-time moves that bring a user's data in at launch: the hand-over and the beta merge.

#include "base/Digest.h"
#include "base/Files.h"
#include "library/BetaMerge.h"
#include "library/Handover.h"
#include "library/KnownLibrary.h"
#include "library/LibraryReading.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <algorithm>
#include <set>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// The "path" texts of the store's "libraries" entries that are objects holding a text path.
std::vector<std::string> libraryPaths(const Prefs& prefs) {
    // Entries of the wrong shape are skipped, so a malformed list gives fewer paths, not an error.
    // The order of the store is kept, which the merge check relies on when it compares whole
    // lists.
    std::vector<std::string> paths;
    // Held in a local because the entry and path pointers below point into it.
    JSONValue libraries = prefs.value(PrefKeys::libraries);
    if (const auto* entries = libraries.arrayValue())
        for (const auto& entry : *entries) {
            const JSONValue* path = entry.objectValue() ? entry.valueForKey("path") : nullptr;
            if (const std::string* text = path ? path->stringValue() : nullptr) paths.push_back(*text);
        }
    return paths;
}

// A value that is not text compares as false, so a missing setting fails a check without a
// separate test.
bool textIs(const JSONValue& value, std::string_view expected) {
    const std::string* text = value.stringValue();
    return text && *text == expected;
}

// The result points into the reading's manifest, so the reading must outlive it. An unknown id
// gives null.
const LibraryItem* itemWithId(const LibraryReading& reading, std::string_view id) {
    for (const auto& item : reading.manifest().items)
        if (item.id == id) return &item;
    return nullptr;
}

// Opens a reading of its own, so the answer comes from the library folder and not from anything
// the caller holds. An item that is missing counts as not starred.
bool isStarred(const fs::path& library, std::string_view id) {
    LibraryReading reading(library);
    const LibraryItem* item = itemWithId(reading, id);
    return item && item->starred;
}

// The ids are copied out because the items belong to the reading, which ends with this function.
std::set<std::string> liveIds(const fs::path& library) {
    std::set<std::string> ids;
    LibraryReading reading(library);
    for (const LibraryItem* item : reading.liveItems()) ids.insert(item->id);
    return ids;
}

} // namespace

// Runs the hand-over twice over: first step by step through read, summary and apply, then through
// atLaunch with its own store and library copy. Each way is tried a second time to show that it
// does nothing more.
void handover() {
    const fs::path work = Places::temporary() / ("roza-selftest-handover-" + uuidString());
    // Errors in setting up the folders are not reported here; a missing fixture shows up as failed
    // checks further on.
    std::error_code ignored;
    fs::create_directories(work, ignored);
    const fs::path library = work / "library", file = work / "handover.json", chats = work / "chats.json";
    fs::copy(fixtureFolder("edge-library"), library, fs::copy_options::recursive, ignored);
    try {
        // "gone" is an id the fixture library does not have. It stands in both lists so that
        // dropping unknown ids can be seen.
        writeReplacing(
            file, R"({"starred":["a1","f1","gone"],"recent":["i1","gone","a1"],)"
                  R"("chats":[{"id":"c1","title":"Hi","messages":[]}],"theme":"dark","view":{"layout":"uniform"}})");
    } catch (const std::exception&) {
        reportThrown("launch move: writing the handover file");
    }
    auto prefs = Prefs::open(work / "prefs.json");
    const std::set<std::string> ids = liveIds(library);

    auto read = Handover::read(file);
    // Reading keeps all three starred ids, "gone" included. The filtering comes later, when
    // summary and apply are given the live ids, which is why the summary counts 2 and 2.
    check("a handover file reads", read && read->starred.size() == 3 && read->chats.size() == 1 &&
                                       read->theme == std::optional<std::string>("dark"));
    // The steps below all use the file's contents, so the group ends here, after clearing its
    // folder.
    if (!read) {
        removeFolder(work);
        return;
    }
    check("it says what it will carry over", Handover::summary(*read, ids) == "2 Saved, 2 recently used, 1 chats");
    try {
        // An exception becomes a failed check, and the checks after it still run and show how far
        // the hand-over got.
        Handover::apply(*prefs, library, ids, chats, *read);
    } catch (const std::exception& error) {
        check(std::string("it applies: ") + error.what(), false);
    }
    check("Saved lands in the library's own starred field", isStarred(library, "f1") && isStarred(library, "a1"));
    // Compares the whole array, so the order counts too: i1, gone, a1 must become i1, a1.
    check("ids no longer in the library are dropped",
          prefs->value(PrefKeys::recent) == JSONValue::array({JSONValue::string("i1"), JSONValue::string("a1")}));
    {
        // Kept in a local since layout points into it.
        JSONValue view = prefs->value(PrefKeys::view);
        const JSONValue* layout = view.objectValue() ? view.valueForKey("layout") : nullptr;
        check("the theme, the view and the chats come across", textIs(prefs->value(PrefKeys::theme), "dark") &&
                                                                   layout && textIs(*layout, "uniform") &&
                                                                   fs::exists(chats, ignored));
    }
    // With the chats file removed, a second hand-over that did any work would give itself away by
    // writing it again.
    fs::remove(chats, ignored);
    try {
        Handover::apply(*prefs, library, ids, chats, *read);
    } catch (const std::exception&) {
        reportThrown("launch move: handing over again");
    }
    check("it runs once per Mac", !fs::exists(chats, ignored));

    const fs::path second = work / "library2";
    fs::copy(fixtureFolder("edge-library"), second, fs::copy_options::recursive, ignored);
    const KnownLibrary known{"library2", second, "ROZA_LIBRARY"};
    // A store and a library copy of its own, so nothing the first half recorded in either can hold
    // this hand-over back.
    auto launch = Prefs::open(work / "launch" / "prefs.json");
    {
        // Under Roza Native's identity only a hand-over file the environment names comes across.
        Channel::BundleIdOverride native{Channel::native().id};
        // The hand-over file is on disk at this point, but the empty environment does not name it,
        // so nothing may be taken.
        check("at launch, Roza Native's own identity takes nothing over",
              !Handover::atLaunch(*launch, EnvironmentTable{}, known));
        const EnvironmentTable environment = {{"ROZA_HANDOVER", file.string()}, {"ROZA_LIBRARY", second.string()}};
        auto first = Handover::atLaunch(*launch, environment, known);
        // Both results are gathered before the second call, so they show what the first one did by
        // itself.
        bool starred = isStarred(second, "f1");
        bool chatsThere = fs::exists(work / "launch" / "chats.json", ignored);
        auto again = Handover::atLaunch(*launch, environment, known);
        check("at launch, a handover file comes across once",
              first == std::optional<std::string>("2 Saved, 2 recently used, 1 chats") && starred && chatsThere &&
                  !again);
    }

    removeFolder(work);
}

// betaMerge takes the folder to fill first, then the one to bring from. The two stores overlap on
// purpose: theme, changelogSeenVersion and library "A" are in both, while aiActive, cloudBackup
// and library "B" are only in the beta's.
void betamerge() {
    const fs::path work = Places::temporary() / ("roza-selftest-betamerge-" + uuidString());
    const fs::path beta = work / "beta", roza = work / "roza";
    std::error_code ignored;
    fs::create_directories(beta, ignored);
    fs::create_directories(roza, ignored);
    try {
        writeReplacing(
            beta / "prefs.json",
            R"({"theme":"dark","aiActive":"claude","cloudBackup":{"place":"/x","keep":"week"},)"
            R"("changelogSeenVersion":"1.3.1","libraries":[{"name":"A","path":"/a"},{"name":"B","path":"/b"}]})");
        writeReplacing(beta / "chats.json", "[]");
        writeReplacing(roza / "prefs.json",
                       R"({"theme":"light","changelogSeenVersion":"1.3.0","libraries":[{"name":"A","path":"/a"}]})");
    } catch (const std::exception& error) {
        // A failed line counts as one, as every group's own does.
        check(std::string("beta merge: fixtures: ") + error.what(), false);
    }
    const Channel& native = Channel::native();
    const Channel& main = Channel::stable();

    // Comes before the real merge, so it also shows that a refused call does not use up the single
    // run: the next call must still bring things across.
    check("beta merge: never under Roza Native's identity", !betaMerge(roza, beta, native));

    auto brought = betaMerge(roza, beta, main);
    // Opened only after the merge, so that it reads the merged file.
    auto merged = Prefs::open(roza / "prefs.json");
    {
        JSONValue backup = merged->value(PrefKeys::cloudBackup);
        const JSONValue* keep = backup.valueForKey("keep");
        check("beta merge: what Roza lacks comes across",
              brought && std::find(brought->begin(), brought->end(), PrefKeys::aiActive.name) != brought->end() &&
                  textIs(merged->value(PrefKeys::aiActive), "claude") && keep && textIs(*keep, "week"));
    }
    check("beta merge: what Roza has stays", textIs(merged->value(PrefKeys::theme), "light") &&
                                                 textIs(merged->value(PrefKeys::changelogSeenVersion), "1.3.0"));
    // "/a" is in both stores and must appear once, with "/b" added after it.
    check("beta merge: Roza Beta's libraries join the list, each once",
          libraryPaths(*merged) == std::vector<std::string>{"/a", "/b"});
    check("beta merge: chats come across when Roza has none", fs::exists(roza / "chats.json", ignored));
    // Repeats the call that succeeded above, with the same folders and channel, and must get
    // nothing.
    check("beta merge: once only", !betaMerge(roza, beta, main));

    // The folder "fresh" does not exist yet, so this is the case where there are no settings at
    // all to merge into.
    betaMerge(work / "fresh", beta, main);
    {
        auto fresh = Prefs::open(work / "fresh" / "prefs.json");
        // Three sources are told apart: the theme comes from the beta's file, shareAnalytics is in
        // neither file and so must be a default, and changelogSeenVersion stays null although the
        // beta holds 1.3.1.
        check("beta merge: a new Roza starts from Roza Beta's settings and today's defaults",
              textIs(fresh->value(PrefKeys::theme), "dark") &&
                  fresh->value(PrefKeys::shareAnalytics).boolValue() == true &&
                  fresh->value(PrefKeys::changelogSeenVersion).kind() == JSONValue::Kind::null);
    }
    // Neither folder exists. The merge is the left operand, so it has already run when the file is
    // looked for.
    check("beta merge: no Roza Beta, nothing written",
          !betaMerge(work / "lone", work / "none", main) && !fs::exists(work / "lone" / "prefs.json", ignored));

    removeFolder(work);
}

} // namespace roza::SelfTest
