// The one-time moves that bring a user's data in at launch: the beta merge (and the hand-over).

#include "app/Prefs.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "library/BetaMerge.h"
#include "library/Channel.h"
#include "platform/Places.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include <algorithm>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// The "path" texts of the store's "libraries" entries that are objects holding a text path.
std::vector<std::string> libraryPaths(const Prefs& prefs) {
    std::vector<std::string> paths;
    // The local value keeps the array alive while the loop holds pointers into it.
    JSONValue libraries = prefs.value("libraries");
    if (const auto* entries = libraries.arrayValue())
        for (const auto& entry : *entries) {
            // An entry of another shape is skipped without a word, so a malformed list shows up as
            // a mismatch in the comparison that uses these paths.
            const JSONValue* path = entry.objectValue() ? entry.valueForKey("path") : nullptr;
            if (const std::string* text = path ? path->stringValue() : nullptr) paths.push_back(*text);
        }
    return paths;
}

// A value that is missing or not a text gives false, so the check around it fails instead of
// throwing.
bool textIs(const JSONValue& value, std::string_view expected) {
    const std::string* text = value.stringValue();
    return text && *text == expected;
}

} // namespace

// The steps build on one another and must keep their order: the refusal is tried while a merge is
// still possible, the merge follows on the same two folders, and "once only" needs that merge
// done.
void betamerge() {
    const fs::path work = Places::temporary() / ("roza-selftest-betamerge-" + uuidString());
    const fs::path beta = work / "beta", roza = work / "roza";
    std::error_code ignored;
    fs::create_directories(beta, ignored);
    fs::create_directories(roza, ignored);
    try {
        writeReplacing(beta / "prefs.json",
                       R"({"theme":"dark","aiActive":"claude","cloudBackup":{"place":"/x","keep":"week"},)"
                       R"("changelogSeenVersion":"1.3.1","libraries":[{"name":"A","path":"/a"},{"name":"B","path":"/b"}]})");
        writeReplacing(beta / "chats.json", "[]");
        writeReplacing(roza / "prefs.json",
                       R"({"theme":"light","changelogSeenVersion":"1.3.0","libraries":[{"name":"A","path":"/a"}]})");
    } catch (const std::exception& error) {
        printLine(std::string("✗ beta merge: fixtures: ") + error.what());
    }
    const Channel& native = Channel::native();
    const Channel& main = Channel::stable();

    check("beta merge: never under Roza Native's identity", !betaMerge(roza, beta, native));

    // Succeeding here, in the same folders, also shows that the refused call above left nothing
    // behind that blocks a later merge.
    auto brought = betaMerge(roza, beta, main);
    auto merged = Prefs::open(roza / "prefs.json");
    {
        JSONValue backup = merged->value("cloudBackup");
        const JSONValue* keep = backup.valueForKey("keep");
        check("beta merge: what Roza lacks comes across",
              brought && std::find(brought->begin(), brought->end(), "aiActive") != brought->end() &&
                  textIs(merged->value("aiActive"), "claude") && keep && textIs(*keep, "week"));
    }
    // The two fixtures hold different values for both members (dark and light, 1.3.1 and 1.3.0),
    // so an overwrite cannot go unnoticed.
    check("beta merge: what Roza has stays",
          textIs(merged->value("theme"), "light") && textIs(merged->value("changelogSeenVersion"), "1.3.0"));
    // "/a" is in both lists and "/b" only in the beta's, so the result is two paths and not three;
    // the comparison also fixes their order.
    check("beta merge: Roza Beta's libraries join the list, each once",
          libraryPaths(*merged) == std::vector<std::string>{"/a", "/b"});
    check("beta merge: chats come across when Roza has none", fs::exists(roza / "chats.json", ignored));
    check("beta merge: once only", !betaMerge(roza, beta, main));

    // The "fresh" folder is not made beforehand. No fixture mentions shareAnalytics, so its true
    // cannot come from the beta's file, and changelogSeenVersion must read null although the beta
    // holds 1.3.1.
    betaMerge(work / "fresh", beta, main);
    {
        auto fresh = Prefs::open(work / "fresh" / "prefs.json");
        check("beta merge: a new Roza starts from Roza Beta's settings and today's defaults",
              textIs(fresh->value("theme"), "dark") && fresh->value("shareAnalytics").boolValue() == true &&
                  fresh->value("changelogSeenVersion").kind() == JSONValue::Kind::null);
    }
    // Neither "lone" nor "none" has been created, so a preference file found here could only be
    // the merge's own work.
    check("beta merge: no Roza Beta, nothing written",
          !betaMerge(work / "lone", work / "none", main) && !fs::exists(work / "lone" / "prefs.json", ignored));

    removeFolder(work);
}

} // namespace roza::SelfTest
