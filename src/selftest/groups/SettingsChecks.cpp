#include "base/Digest.h"
#include "base/Environment.h"
#include "base/MainActor.h"
#include "desktop/RunEnd.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "kit/Toasts.h"
#include "platform/Places.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/plain/GridAutoplay.h"
#include "UI/Settings/plain/ChatSettingsState.h"
#include "UI/Settings/plain/SettingsEntry.h"
#include "UI/Settings/plain/SettingsTexts.h"
#include "UI/Settings/SettingsModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// A model over a store in the group's folder, its side effects and delays recorded.
struct Rig {
    // Shared with the model, so a check can write to the store directly and leave the model's
    // revision and side effects out of it. It stands before the model because the model is built
    // from it.
    std::shared_ptr<Prefs> prefs;
    SettingsModel model;
    // Kept in call order and compared whole, so an extra, missing or repeated call fails a check
    // as well as a wrong one.
    std::vector<std::string> effects;
    // The two layers differ: an empty outer value means nothing was applied, an empty inner one
    // means the desktop's appearance was asked for.
    std::optional<std::optional<Appearance>> appearance; // the last one applied

    explicit Rig(const fs::path& file) : prefs(Prefs::open(file)), model(prefs, Channel::current(), nullptr) {
        model.effects.refreshStatusItem = [this] { effects.push_back("status item"); };
        model.effects.setOpenAtLogin = [this](bool on) { effects.push_back(on ? "login on" : "login off"); };
        model.effects.reloadSounds = [this] { effects.push_back("sounds"); };
        model.effects.postAutoplayChanged = [this] { effects.push_back("autoplay"); };
        model.effects.setAppearance = [this](std::optional<Appearance> own) { appearance = own; };
        // Drops the callback, so no permission answer ever arrives and the desktop's real state
        // can't alter a result.
        model.readPermissions = [](std::function<void(MacPermissions::States)>) {};
    }
    // What the file holds under a key now.
    JSONValue saved(const PrefKey& key) const {
        // Reads the file by its path and does not ask the open store, so a value that only reached
        // memory would not pass.
        const JSONObject file = Prefs::fileContent(prefs->url());
        const JSONValue* value = file.find(key.name);
        return value ? *value : JSONValue();
    }
};

// Keeps order and repeats, so comparing the result with a list tests both.
std::vector<std::string> labels(const std::vector<const SettingsEntry*>& found) {
    std::vector<std::string> out;
    for (const auto* entry : found) out.push_back(entry->label);
    return out;
}

// A model as it is made: nothing read from the desktop yet, nothing shown, nothing to tell.
void newModelChecks(const fs::path& folder) {
    // Built without a Rig, whose replaced reader would hide a permission read queued by the
    // constructor.
    SettingsModel model(Prefs::open(folder / "new" / "prefs.json"), Channel::current(), nullptr);
    QCoreApplication::processEvents(); // a read it had posted would land here
    const SettingsPermissions& read = model.permissions();
    check("settings: a new model is on General with no search, revision 0, no row highlighted or to scroll to",
          model.tab() == SettingsTab::general && model.query().empty() && model.revision() == 0 &&
              !model.highlighted() && !model.scrollTarget());
    check("settings: a new model's three permissions are false until they are read",
          !read.screen && !read.accessibility && !read.notifications && read.states.empty());
    // Compares addresses, since two empty stacks would otherwise look the same.
    check("settings: a new model's toast stack is its own and empty",
          &model.toasts() != &Toasts::shared() && model.toasts().stack().empty());
    MacPermissions::States desktop;
    // Everything is granted, so each of the three flags has to change from the false checked
    // above.
    for (MacPermission permission : MacPermissions::all) desktop[permission] = MacPermissions::State::granted;
    // Answers inside the call, so the values must be in the model by the time startPolling
    // returns; no event is processed before they are checked.
    model.readPermissions = [desktop](std::function<void(MacPermissions::States)> done) { done(desktop); };
    model.startPolling();
    model.stopPolling();
    check("settings: once asked, the model holds what the desktop allows",
          model.permissions().screen && model.permissions().accessibility && model.permissions().notifications);
}

void sideEffectChecks(const fs::path& folder) {
    Rig rig(folder / "effects" / "prefs.json");
    SettingsModel& model = rig.model;

    model.set(PrefKeys::menuBarIcon, JSONValue::boolean(false));
    check("settings: turning the menu bar icon off saves, raises the revision once and refreshes the tray icon",
          model.revision() == 1 && rig.effects == std::vector<std::string>{"status item"} &&
              rig.saved(PrefKeys::menuBarIcon) == JSONValue::boolean(false));

    rig.effects.clear();
    model.set(PrefKeys::openAtLogin, JSONValue::boolean(true));
    // A text is not converted, so even "yes" counts as not true and reports "login off".
    model.set(PrefKeys::openAtLogin, JSONValue::string("yes"));
    check("settings: only the boolean true opens at login; a text closes it",
          rig.effects == std::vector<std::string>{"login on", "login off"});

    rig.effects.clear();
    model.set(PrefKeys::interfaceSounds, JSONValue::boolean(false));
    model.set(PrefKeys::interfaceSoundLevel, JSONValue::number(0.4));
    model.set(PrefKeys::autoplayMedia, JSONValue::boolean(false));
    // Each of the two sound keys causes its own reload, which is why three changes give three
    // entries.
    check("settings: the sound keys reload the sounds and autoplay is announced",
          rig.effects == std::vector<std::string>{"sounds", "sounds", "autoplay"});

    rig.effects.clear();
    // Later counts are relative to this, so adding a change above doesn't disturb them.
    const auto before = model.revision();
    model.set(PrefKeys::shakeShelf, JSONValue::boolean(false));
    check("settings: a key without a side effect still saves and raises the revision exactly once",
          model.revision() == before + 1 && rig.effects.empty() &&
              rig.saved(PrefKeys::shakeShelf) == JSONValue::boolean(false));

    model.applySideEffects = false;
    model.set(PrefKeys::menuBarIcon, JSONValue::boolean(true));
    // Two above the earlier reading: one for the shelf key, one for this change. The revision
    // rises even while side effects are off.
    check("settings: with side effects off a change is only stored",
          rig.effects.empty() && model.revision() == before + 2);
    model.applySideEffects = true;

    // One character past the limit, the shortest name that shows the cut.
    const std::string longName(41, 'n');
    JSONObject entry;
    entry.set("name", JSONValue::string(longName));
    entry.set("path", JSONValue::string("/tmp/lib"));
    model.set(PrefKeys::libraries, JSONValue::array({JSONValue::object(std::move(entry))}));
    const auto stored = rig.prefs->list(PrefKeys::libraries);
    // An empty list gives null, so the check fails cleanly where front() would be undefined. The
    // list stays in a local because this pointer comes from it.
    const auto* name = stored.empty() ? nullptr : stored.front().valueForKey("name");
    check("settings: a library name of 41 characters is stored cut to 40",
          name && name->stringValue() && *name->stringValue() == std::string(40, 'n'));
}

void flagAndThemeChecks(const fs::path& folder) {
    Rig rig(folder / "flags" / "prefs.json");
    SettingsModel& model = rig.model;
    check("settings: an absent flag with a default reads the default; one without reads false",
          model.flag(PrefKeys::menuBarIcon) && model.flag(PrefKeys::autoplayMedia) &&
              !model.flag(PrefKeys::openAtLogin) && !model.flag(PrefKeys::welcomeCompleted));
    // Both values are picked so that a loose conversion would give the opposite answer: "no" still
    // reads as the default true, and 1 still reads as false.
    rig.prefs->set(PrefKeys::notchAlerts, JSONValue::string("no"));
    rig.prefs->set(PrefKeys::shelfModifier, JSONValue::integer(1));
    check("settings: a flag stored as another kind reads as not stored",
          model.flag(PrefKeys::notchAlerts) && !model.flag(PrefKeys::shelfModifier));

    model.set(PrefKeys::theme, JSONValue::string("dark"));
    check("settings: storing \"theme\" directly leaves the appearance alone",
          !rig.appearance && model.theme() == SettingsTheme::dark);
    const auto revision = model.revision();
    model.setTheme(SettingsTheme::dark);
    check("settings: choosing the theme in force writes nothing", model.revision() == revision && !rig.appearance);
    // Goes past the model, so the revision stays put and the count of one below holds. As "Dark"
    // reads as System, choosing Dark next is a real change and not the no-op seen above.
    rig.prefs->set(PrefKeys::theme, JSONValue::string("Dark"));
    check("settings: a theme in other capitals reads as System", model.theme() == SettingsTheme::system);
    model.setTheme(SettingsTheme::dark);
    check("settings: then choosing Dark applies the dark appearance and stores \"dark\"",
          rig.appearance && *rig.appearance == Appearance::dark && rig.prefs->text(PrefKeys::theme) == "dark" &&
              model.revision() == revision + 1);
    model.setTheme(SettingsTheme::system);
    check("settings: System lets the desktop's appearance show",
          rig.appearance && !rig.appearance->has_value() && rig.prefs->text(PrefKeys::theme) == "system");
}

void revealChecks(const fs::path& folder) {
    Rig rig(folder / "reveal" / "prefs.json");
    SettingsModel& model = rig.model;
    // The flash's timers run on the virtual frame clock.
    FrameClock::useVirtual(0);
    KitTimers::clear();
    // The first flash would end at 1.2. The second starts at 0.5 and ends at 1.7, so it must
    // survive 1.2, when the first timer is due, still show at 1.69 and be gone at 1.70.
    model.reveal("menuBarIcon", true);
    KitTimers::advance(0.5);
    model.reveal("openAtLogin", true);
    KitTimers::advance(0.7);
    const bool keptSecond = model.highlighted() == std::optional<std::string>("openAtLogin");
    KitTimers::advance(0.49);
    const bool stillSecond = model.highlighted() == std::optional<std::string>("openAtLogin");
    KitTimers::advance(0.01);
    // Timers are dropped before the real clock returns, so none set in virtual time is left to run
    // against it.
    KitTimers::clear();
    FrameClock::useReal();
    check("settings: a later reveal's flash outlives the earlier one's timer and goes 1.2 s after its own",
          keptSecond && stillSecond && !model.highlighted());
    model.reveal("gemini", false);
    check("settings: revealing the Gemini row opens the More services fold", model.chat().moreOpen());
    // The flash above has already ended, so an empty highlight here shows that this reveal set
    // none.
    model.reveal("aiAppsKey", false);
    check("settings: a reveal without highlight only sets the scroll target",
          model.scrollTarget() == std::optional<std::string>("aiAppsKey") && !model.highlighted());

    const auto revision = model.revision();
    // The model may hear of this only through the event loop, so the loop below turns until the
    // revision moves or kPatience seconds have passed; a lost notice then fails the check and
    // doesn't hang the run.
    postAutoplayChanged();
    QElapsedTimer waited;
    waited.start();
    while (model.revision() == revision && waited.elapsed() < kPatience * 1000) QCoreApplication::processEvents();
    // One more turn gives a second, unwanted rise the chance to land before the count is compared.
    QCoreApplication::processEvents();
    check("settings: an autoplay change raises the revision by exactly one", model.revision() == revision + 1);

    int told = 0;
    QObject::connect(&model, &SettingsModel::changed, [&told] { ++told; });
    // The first call differs from the untouched permissions and tells once; the second is equal
    // and must add nothing.
    model.setPermissions({true, false, false, {}});
    model.setPermissions({true, false, false, {}});
    check("settings: a poll that reads the same permissions tells nobody", told == 1);
}

void searchChecks() {
    // Blank text finds nothing, not everything. Surrounding spaces and capitals are ignored, and
    // "theme" finds "Appearance", so more than the label is matched. The query "a" runs into the
    // limit of eight rows.
    const struct {
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"", {}},
        {" \n ", {}},
        {"theme", {"Appearance"}},
        {"key", {"API key", "Address and key", "New key", "Shortcuts"}},
        {"  drop  ", {"Drop at the top of the screen", "Drop style"}},
        {"DROP", {"Drop at the top of the screen", "Drop style"}},
        {"a",
         {"Appearance", "Show icon in the tray", "Open at login", "Shake to open the shelf", "Shake sensitivity",
          "Drop at the top of the screen", "Drop style", "Save notifications"}},
        {"mcp", {"What AI apps can do"}},
        {"library", {"What AI apps can do", "Add a library", "Merge a library", "Delete a library"}},
        {"screen", {"Drop at the top of the screen", "Screen", "Screen capture"}},
    };
    // Failures are gathered so that every query runs and each mismatch is printed, while the group
    // still reports a single result.
    bool all = true;
    for (const auto& c : cases) {
        const auto found = labels(SettingsEntry::search(c.text));
        if (found != c.found) {
            all = false;
            RunEnd::say(std::string("  search \"") + c.text + "\" found " + std::to_string(found.size()) + " rows");
        }
    }
    check("settings: the search finds its rows in table order, without repeats, at most 8", all);
    // Adding or removing a row means changing this number too.
    check("settings: the search table has its 51 rows", SettingsEntry::all().size() == 51);
}

void textChecks(const fs::path& folder) {
    const std::string stable = "com.gantrelle.roza";
    // A zero patch number is dropped, so 1.4.0 shows as v1.4. A nonzero patch or an rc suffix
    // makes it Beta, beta.7 of 1.4.0 becomes v1.7 from the major and beta numbers, and text that
    // is no version is shown unchanged.
    check("settings: the version label says the track on the stable build",
          SettingsTexts::versionLabel("1.4.0", stable) == "Stable \u00B7 v1.4" &&
              SettingsTexts::versionLabel("1.4.2", stable) == "Beta \u00B7 v1.4.2" &&
              SettingsTexts::versionLabel("1.4.0-rc.1", stable) == "Beta \u00B7 v1.4" &&
              SettingsTexts::versionLabel("1.4.0-beta.7", stable) == "Beta v1.7" &&
              SettingsTexts::versionLabel("nightly", stable) == "Stable \u00B7 nightly");
    // This identifier begins with the stable one, so the comparison has to be of the whole text,
    // not a prefix.
    check("settings: and only the version on any other build",
          SettingsTexts::versionLabel("1.4.0", "com.gantrelle.roza.native") == "v1.4");

    const std::string home = (folder / "home").string();
    fs::create_directories(folder / "home" / "Pictures" / "Lib");
    fs::create_directories(folder / "elsewhere" / "Lib");
    // The label names the folder that holds the library, not the library itself; directly under
    // home that folder is called Home folder.
    check("settings: a library in the home folder is on This computer",
          SettingsTexts::placeLabel(home + "/Pictures/Lib", home) == "This computer \u203A Pictures" &&
              SettingsTexts::placeLabel(home + "/Lib", home) == "This computer \u203A Home folder");
    // The mount folders, and the user's folder under /media, are skipped:
    // /media/…/Archive/Work/Lib gives the volume, then Work. A library at the top of a volume has
    // no second part.
    check("settings: another volume or a cloud place shows its own name alone",
          SettingsTexts::placeLabel("/media/ada/Archive/Work/Lib", home) == "Archive \u203A Work" &&
              SettingsTexts::placeLabel("/Volumes/Archive/Lib", home) == "Archive" &&
              SettingsTexts::placeLabel(home + "/Library/CloudStorage/Dropbox/Lib", home) == "Dropbox");
    // The parent is the root, which adds no trail, so neither a separator nor a repeated name
    // follows.
    check("settings: a library outside the home folder with no place is This computer once",
          SettingsTexts::placeLabel("/Lib", home) == "This computer");
    std::error_code ignored;
    fs::create_directories(folder / "shared" / "Team" / "Lib" / "files", ignored);
    fs::create_directories(folder / "home" / "Linked", ignored);
    // Only the inner "files" folder is a link; the library folder itself is a real one in home, so
    // a label taken from its own path would come out different.
    fs::create_directory_symlink(folder / "shared" / "Team" / "Lib" / "files", folder / "home" / "Linked" / "files",
                                 ignored);
    // The expected trail is computed because the temporary folder's place varies by machine.
    check("settings: a library whose files live elsewhere is placed where they are",
          SettingsTexts::placeLabel(home + "/Linked", home) ==
              "This computer \u203A " + SettingsTexts::placeTrail((folder / "shared" / "Team" / "Lib").string(), home));
}

void tabChecks() {
    using T = SettingsTab;
    // The tab is the word after "settings-", up to the next dash if there is one. An unknown or
    // missing word, or another prefix, gives no tab.
    check("settings: snapshot names choose their tab",
          SettingsTabs::fromSnapshotName("settings-ai-connect") == T::ai &&
              SettingsTabs::fromSnapshotName("settings-capture-states") == T::capture &&
              SettingsTabs::fromSnapshotName("settings-general") == T::general &&
              !SettingsTabs::fromSnapshotName("settings-update") && !SettingsTabs::fromSnapshotName("settings-") &&
              !SettingsTabs::fromSnapshotName("settings") && !SettingsTabs::fromSnapshotName("window"));
    // Capitals count here, so "General" is refused.
    check("settings: a raw tab is exact",
          SettingsTabs::fromRaw("account") == T::account && !SettingsTabs::fromRaw("General"));
    using K = SettingsTabs::WalkKey;
    // General is the first tab and account the last, so down from account and up from general wrap
    // round.
    check("settings: the arrows walk the tabs round and Home and End jump",
          SettingsTabs::walk(T::account, K::down) == T::general &&
              SettingsTabs::walk(T::general, K::up) == T::account && SettingsTabs::walk(T::capture, K::down) == T::ai &&
              SettingsTabs::walk(T::library, K::home) == T::general &&
              SettingsTabs::walk(T::capture, K::end) == T::account);
}

} // namespace

// The settings checks. Secrets never reach a keychain on this system: they go to the file
// ROZA_SECRETS_FILE names, which points into the group's own folder while it runs.
void settings() {
    // The unique name keeps runs going on at the same time out of each other's files.
    const fs::path folder = Places::temporary() / ("roza-selftest-settings-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const std::optional<std::string> callers = Environment::value("ROZA_SECRETS_FILE");
    Environment::standIn("ROZA_SECRETS_FILE", (folder / "secrets.json").string());
    newModelChecks(folder);
    sideEffectChecks(folder);
    flagAndThemeChecks(folder);
    revealChecks(folder);
    searchChecks();
    textChecks(folder);
    tabChecks();
    // By now the groups have returned and their models are gone, so none still works on a file in
    // here.
    removeFolder(folder);
    // A file the caller named is put back. Without one the variable stays on the group's file, gone
    // now, so that no group after this one in the same run reaches the desktop's key store.
    if (callers) Environment::standIn("ROZA_SECRETS_FILE", *callers);
}

} // namespace roza::SelfTest
