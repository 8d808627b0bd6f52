/*
 * Exercises the preference store against real JSON files in a fresh temporary folder: defaults,
 * saving, clipped library names, shortcut text and its on or off state, and the two calls that
 * decide which shortcuts carry over. Later stores stand for a new Mac, one already used, and one
 * set up with its keys marked as kept. The steps depend on their order, since each open store
 * carries what earlier sets left in it. Checks about saving read the file through a fresh look at
 * the disk, the others ask the open store.
 */
#include "base/Digest.h"
#include "base/Text.h"
#include "platform/Places.h"
#include "prefs/Accelerator.h"
#include "prefs/Prefs.h"
#include "prefs/ShortcutRules.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

JSONValue text(std::string s) { return JSONValue::string(std::move(s)); }
JSONValue object(std::vector<JSONMember> members) {
    return JSONValue::object(JSONObject::fromMembers(std::move(members)));
}

// What a store made afresh over the file reads: the file itself, not the open store's memory.
JSONValue readAfresh(const fs::path& url, const PrefKey& key) {
    JSONObject content = Prefs::fileContent(url);
    const JSONValue* value = content.find(key.name);
    return value ? *value : JSONValue::null();
}
// A name that is absent, is no string or has no modifier gives empty text, so a comparison with a
// real shortcut simply fails.
std::string hotkeyTextAfresh(const fs::path& url, std::string_view name) {
    JSONValue member = readAfresh(url, PrefKeys::hotkeys);
    const JSONValue* stored = member.valueForKey(name);
    const std::string* string = stored ? stored->stringValue() : nullptr;
    return string && isHotkeyWithModifier(*string) ? *string : std::string();
}

std::string textOf(const Prefs& prefs, std::string_view name) { return prefs.hotkeyText(name).value_or(""); }

// A value that is no array lists nothing, and entries that are not strings are passed over.
bool listsName(const JSONValue& off, std::string_view name) {
    if (const auto* names = off.arrayValue())
        for (const auto& entry : *names)
            if (const std::string* listed = entry.stringValue(); listed && *listed == name) return true;
    return false;
}

} // namespace

void prefs() {
    const fs::path work = Places::temporary() / ("roza-selftest-prefs-" + uuidString());
    const fs::path prefsFile = work / "prefs.json", freshFile = work / "fresh.json", usedFile = work / "used.json",
                   sinceFile = work / "since.json";

    auto p = Prefs::open(prefsFile);
    {
        // A value that is no boolean counts as on.
        auto icon = p->value(PrefKeys::menuBarIcon).boolValue();
        check("a missing file starts from the defaults",
              p->value(PrefKeys::shakeSensitivity) == text("low") && (!icon || *icon));
    }

    // The file is read straight after the set, so the check passes only if the value is on disk by
    // the time set returns.
    p->set(PrefKeys::theme, text("dark"));
    check("a setting is saved and read back", readAfresh(prefsFile, PrefKeys::theme) == text("dark"));

    {
        // The name has 50 characters, so clipping must drop 10 of them. The second entry is no
        // object and has to come through unchanged, in its place.
        JSONValue libraries = JSONValue::array(
            {object({{"name", text("A library folder somebody let run on and on and on")}, {"path", text("/x")}}),
             text("odd entry")});
        p->set(PrefKeys::libraries, Prefs::clipLibraryNames(libraries));
        JSONValue stored = readAfresh(prefsFile, PrefKeys::libraries);
        const auto* entries = stored.arrayValue();
        const JSONValue* name = entries && entries->size() == 2 ? (*entries)[0].valueForKey("name") : nullptr;
        check("a library name stops at 40 letters", name && name->stringValue() &&
                                                        scalarCount(*name->stringValue()) == 40 &&
                                                        (*entries)[1] == text("odd entry"));
    }

    // The bare "9" has no modifier: it can be stored, but must read back as blank and off.
    p->set(PrefKeys::hotkeys, object({{"captureArea", text("Command+Shift+9")}, {"captureScreen", text("9")}}));
    check("a saved shortcut is used", textOf(*p, "captureArea") == "Command+Shift+9");
    check("a shortcut the Mac would refuse is blank (D278)",
          textOf(*p, "captureScreen").empty() && !p->hotkeyIsOn("captureScreen"));
    check("a saved shortcut is on, and one never saved is blank",
          p->hotkeyIsOn("captureArea") && !p->hotkeyIsOn("captureWindow") && textOf(*p, "captureWindow").empty());

    // Being off is kept in a list apart from the shortcut's text, so captureArea must turn off
    // without losing its keys.
    p->set(PrefKeys::hotkeysOff, JSONValue::array({text("captureArea")}));
    check("one turned off before D278 stays off",
          !p->hotkeyIsOn("captureArea") && textOf(*p, "captureArea") == "Command+Shift+9");

    auto f = Prefs::open(freshFile);
    {
        // keepHotkeysInUse is asked only when keepOldHotkeys has kept nothing; the same order is
        // used again after onboarding.
        bool old = f->keepOldHotkeys();
        bool inUse = old ? true : f->keepHotkeysInUse();
        bool blank = true;
        JSONValue off = f->value(PrefKeys::hotkeysOff);
        // A shortcut may have text here only if the off list names it; any other one with text
        // fails the check.
        for (const auto& shortcut : ShortcutRules::shortcuts())
            if (!textOf(*f, shortcut.id).empty() && !listsName(off, shortcut.id)) blank = false;
        check("a new Mac keeps nothing: every shortcut blank",
              !old && !inUse && blank && readAfresh(freshFile, PrefKeys::hotkeysKept) == JSONValue::boolean(true));
    }

    f->set(PrefKeys::onboardingComplete, JSONValue::boolean(true));
    {
        bool old = f->keepOldHotkeys();
        bool inUse = old ? true : f->keepHotkeysInUse();
        check("and finishing the Welcome later never brings old keys back",
              !old && !inUse && textOf(*f, "pasteImage").empty());
    }

    auto u = Prefs::open(usedFile);
    u->set(PrefKeys::welcomeCompleted, JSONValue::boolean(true));
    u->set(PrefKeys::hotkeys, object({{"captureWindow", text("Control+Alt+K")}}));
    {
        // One key is read from the file and the rest from the open store, so the kept keys must be
        // both saved and in use.
        bool kept = u->keepOldHotkeys();
        check("a Mac that used Roza keeps ⌥⌘A, ⌥⌘S and ⌥⌘V, and the keys it chose",
              kept && hotkeyTextAfresh(usedFile, "captureArea") == "Alt+Command+A" &&
                  textOf(*u, "captureScreen") == "Alt+Command+S" && textOf(*u, "pasteImage") == "Alt+Command+V" &&
                  textOf(*u, "captureWindow") == "Control+Alt+K");
    }

    auto s = Prefs::open(sinceFile);
    s->set(PrefKeys::onboardingComplete, JSONValue::boolean(true));
    // hotkeysKept is already true, yet keepHotkeysInUse must still act once here and return false
    // on its second call.
    s->set(PrefKeys::hotkeysKept, JSONValue::boolean(true));
    s->set(PrefKeys::hotkeys, object({{"captureArea", text("Control+Alt+K")}}));
    s->set(PrefKeys::hotkeysOff, JSONValue::array({text("pasteImage")}));
    {
        bool kept = s->keepHotkeysInUse();
        bool ok = kept && textOf(*s, "captureArea") == "Control+Alt+K" &&
                  textOf(*s, "captureWindow") == "Control+Alt+Command+W" && s->hotkeyIsOn("captureWindow") &&
                  !s->hotkeyIsOn("pasteImage");
        check("a Mac on the ⌃⌥⌘ keys keeps them all; one it chose stays, and one it turned off stays off",
              ok && !s->keepHotkeysInUse());
    }

    check("keeping keys touches nothing else",
          s->value(PrefKeys::theme).equals(readAfresh(sinceFile, PrefKeys::theme)));
    check("only once", !u->keepOldHotkeys());

    removeFolder(work);
}

} // namespace roza::SelfTest
