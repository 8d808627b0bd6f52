// The "screens" group: the rules behind the screens over the main window, driven through the
// product's own types against throw-away state, nothing shown on screen: the first-run welcome along
// its ordinary and its skip roads, the tour's paging, the next tip and the shortcut trainer's lessons,
// a click on a dialog lands on the dialog and not on the page under it, the Shortcuts screen's capture
// rows and keys (and its table against another program's, where a checkout has one), the feedback
// card's steps and roads out (through recorders, so nothing leaves this computer), and one path drawing keeps its
// bounds.

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "desktop/EventSynth.h"
#include "desktop/Pasteboard.h"
#include "desktop/RunEnd.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/FirstClickWindow.h"
#include "kit/plain/SVGPath.h"
#include "kit/ScreenKit.h"
#include "kit/ShortcutsState.h"
#include "kit/Toasts.h"
#include "platform/MacPermission.h"
#include "platform/Picture.h"
#include "platform/Places.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"
#include "prefs/ShortcutRules.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "shell/OverlayHostingView.h"
#include "UI/Screens/FeedbackControls.h"
#include "UI/Screens/plain/FeedbackState.h"
#include "UI/Screens/plain/Guides.h"
#include "UI/Screens/plain/ReleaseNote.h"
#include "UI/Screens/plain/Shortcuts.h"
#include "UI/Screens/plain/Trainer.h"
#include "UI/Screens/plain/WelcomeState.h"
#include "UI/Screens/Screens.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// A 4 × 4 picture with alpha, as the pasteboard and the chooser would hand one over.
FeedbackState::Picture testPicture() {
    Picture::Pixels pixels;
    pixels.width = 4;
    pixels.height = 4;
    pixels.bands = 4;
    // Four bytes a pixel, so 4 × 4 × 4 = 64 bytes of 200: a light grey that is partly see-through,
    // since the alpha is 200 as well.
    pixels.data.assign(4 * 4 * 4, 200);
    // A failed encoding gives a picture with empty bytes and not a null pointer, so callers can
    // read its bytes without a test first.
    return std::make_shared<const FeedbackPicture>(FeedbackPicture{Picture::encodePNG(pixels).value_or("")});
}

// An absent text contains nothing, so a check on a failure message through this also fails when
// there is no message at all.
bool contains(const std::optional<std::string>& text, std::string_view part) {
    return text && text->find(part) != std::string::npos;
}

// Whether `widget` is `ancestor` or lies inside it.
bool within(const QWidget* widget, const QWidget* ancestor) {
    // The walk starts at the widget itself, so a widget lies within itself; a null widget skips
    // the loop and gives false.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// The separator goes in only once something stands before it: {"a", "b"} gives "a, b" and an empty
// list gives an empty text.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

// The notes of a generated changelog, {"releases": [{"version", "date", "headline", "changes"}]}: a
// key missing or of another kind reads as empty, the date keeps its first 10 characters, changes
// keep their texts in order. None when the file cannot be read or holds no such array.
std::optional<std::vector<ReleaseNote>> changelogNotes(const fs::path& file) {
    // Each step passes a null on to the next, so a missing file, broken JSON, a top that is no
    // object and a missing key all meet in the one test below. The pointers reach into `json`,
    // which therefore has to stay alive until the notes are built.
    const std::optional<std::string> text = readFile(file);
    const std::optional<JSONValue> json = text ? JSONValue::decode(*text) : std::nullopt;
    const JSONObject* top = json ? json->objectValue() : nullptr;
    const JSONValue* releases = top ? top->find("releases") : nullptr;
    if (!releases || !releases->arrayValue()) return std::nullopt;
    // A null entry, an absent key and a value that is no text all come back as an empty string, so
    // the loop below needs no tests of its own.
    const auto textOf = [](const JSONObject* entry, std::string_view key) {
        const JSONValue* value = entry ? entry->find(key) : nullptr;
        const std::string* words = value ? value->stringValue() : nullptr;
        return words ? *words : std::string();
    };
    std::vector<ReleaseNote> notes;
    for (const JSONValue& entry : *releases->arrayValue()) {
        const JSONObject* fields = entry.objectValue();
        ReleaseNote note;
        note.version = textOf(fields, "version");
        // "2026-10-01T08:00" becomes "2026-10-01"; a shorter or empty date stays as it is, for a
        // cut starting at 0 is in range for an empty string too.
        note.date = textOf(fields, "date").substr(0, 10);
        note.headline = textOf(fields, "headline");
        const JSONValue* changes = fields ? fields->find("changes") : nullptr;
        if (changes && changes->arrayValue())
            for (const JSONValue& change : *changes->arrayValue())
                if (const std::string* words = change.stringValue()) note.changes.push_back(*words);
        // An entry that is no object still adds a note, an empty one. The list keeps the length of
        // the array, so a malformed entry shows up as a difference when the two lists are
        // compared.
        notes.push_back(std::move(note));
    }
    return notes;
}

std::vector<std::string> versionsOf(const std::vector<ReleaseNote>& notes) {
    std::vector<std::string> out;
    for (const auto& note : notes) out.push_back(note.version);
    return out;
}

// Binary mode writes the line breaks exactly as given, and an existing file is replaced, not added
// to.
void writeText(const fs::path& file, std::string_view text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
}

// An empty optional is not equal to one holding true, so a value that yields no boolean counts as
// not true, just as false does.
bool isTrue(const JSONValue& value) { return value.boolValue() == std::optional<bool>(true); }

// What the preference file holds on disk under `key`, read afresh (not what a store keeps in memory).
JSONValue storedOnDisk(const fs::path& file, std::string_view key) {
    // The content is a local that goes when this returns, so the value found in it is handed back
    // as a copy, never as the pointer.
    const JSONObject content = Prefs::fileContent(file);
    const JSONValue* value = content.find(key);
    return value ? *value : JSONValue::null();
}

std::string hotkeyOnDisk(const fs::path& file, std::string_view name) {
    // `keys` keeps the object alive while `text` points into it. A missing file, setting or name
    // all end as an empty string, which matches no shortcut a check expects.
    const JSONValue keys = storedOnDisk(file, PrefKeys::hotkeys.name);
    const JSONValue* text = keys.valueForKey(name);
    const std::string* string = text ? text->stringValue() : nullptr;
    return string ? *string : std::string();
}

// A welcome over `prefs` as its buttons drive it, with no view: the capture shortcuts through a
// state of their own that asks no one about conflicts and registers nothing with the desktop.
struct WelcomeRoad {
    // The order of these three matters: members are built from the top down and each is made from
    // the one above. They go in reverse, so the welcome, whose hooks were made from `*keys`, is
    // gone before the keys are.
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<ShortcutsState> keys;
    std::unique_ptr<WelcomeState> welcome;

    // The keys sit behind a pointer of their own, so the object the hooks were given keeps its
    // address for as long as the road lives.
    WelcomeRoad(const fs::path& file, WelcomeState::Track track)
        : prefs(Prefs::open(file)), keys(std::make_unique<ShortcutsState>(prefs, ShortcutRules::Checks::none(), false)),
          welcome(std::make_unique<WelcomeState>(prefs, "/tmp/Roza Library", Screens::welcomeHooks(*keys),
                                                 std::move(track))) {
        welcome->still = true;
    }
};

// The first-run welcome twice: along the ordinary road, then along the skip roads.
void welcomeChecks(const fs::path& scratch) {
    using Step = WelcomeState::Step;
    // The same path serves the store and the reads from disk further down; that is how a check
    // tells a saved setting from one held only in memory.
    const fs::path file = scratch / "prefs.json";
    auto events = std::make_shared<std::vector<std::string>>();
    // The recorder keeps the name of each event and drops its details. The list is shared with the
    // closure, so the check at the end of this road reads what the welcome wrote into it.
    WelcomeRoad road(file, [events](const std::string& event, const JSONObject&) { events->push_back(event); });
    Prefs& prefs = *road.prefs;
    WelcomeState& welcome = *road.welcome;
    check("a first run shows the Welcome", !isTrue(prefs.value(PrefKeys::welcomeCompleted)));

    // This one call does two things the check looks for: it stores the yes to usage counts and
    // moves on to the questions.
    welcome.start();
    check("Let's get started is the yes to usage counts, then the questions",
          isTrue(prefs.value(PrefKeys::shareAnalytics)) && welcome.step() == Step::questions);
    check("Continue waits for one answer, any group", !welcome.hasAnswer());
    welcome.setSource("Web");
    check("one answer is enough", welcome.hasAnswer());
    // A named copy, because the lambda below keeps a reference to it and hands out texts found
    // inside it.
    const JSONObject answers = welcome.answers();
    const auto answer = [&answers](std::string_view key) {
        const JSONValue* value = answers.find(key);
        const std::string* text = value ? value->stringValue() : nullptr;
        return text ? *text : std::string();
    };
    // Only the source was answered, so the role is the one that shows the filler word.
    check("missing answers go as unspecified", answer("role") == "unspecified" && answer("source") == "Web");
    welcome.finishQuestions(); // the questions step's Continue: its event, then the folder
    check("then the folder step", welcome.step() == Step::folder);
    welcome.finishFolder();
    check("then the shortcuts step", welcome.step() == Step::shortcuts);
    // Set while the shortcuts step is open and looked for on disk after its Continue, so the check
    // covers the whole way from the key field to the file.
    road.keys->set("captureArea", "Control+Alt+Command+K");
    welcome.finishShortcuts();
    check("Continue keeps a new shortcut, in the setting Settings \u203a Capture reads, then the drop style step "
          "(D307)",
          welcome.step() == Step::dropStyle && hotkeyOnDisk(file, "captureArea") == "Control+Alt+Command+K");
    // Read before anything is picked. The welcome already says "tab", while the store may hold
    // nothing or "tab"; it only must not hold "box" yet.
    const JSONValue style = prefs.value(PrefKeys::dropStyle);
    check("drop style: the tab is picked until the box is",
          welcome.dropStyle() == "tab" && !(style.stringValue() && *style.stringValue() == "box"));
    welcome.pickDropStyle("box");
    // Read from disk before Continue is pressed, which shows that the pick itself saves and does
    // not wait for the step to end.
    const JSONValue storedStyle = storedOnDisk(file, PrefKeys::dropStyle.name);
    check("drop style: picking the box saves it at once, where Settings reads it",
          storedStyle.stringValue() && *storedStyle.stringValue() == "box");
    welcome.finishDropStyle();
    check("drop style: Continue goes on to the permissions", welcome.step() == Step::permissions);
    bool done = false;
    // The hook has to be in place before finish(), the call that is expected to run it.
    welcome.done = [&done] { done = true; };
    welcome.finish();
    // Taken after finish(), from the file: the mark must be on disk for the next launch, not just
    // in this store.
    const JSONValue completedOnDisk = storedOnDisk(file, PrefKeys::welcomeCompleted.name);
    check("Open Roza finishes: both marks written, gone for good",
          done && isTrue(prefs.value(PrefKeys::welcomeCompleted)) &&
              isTrue(prefs.value(PrefKeys::onboardingComplete)) && isTrue(completedOnDisk));
    // `done` is declared after `road` and so is destroyed before it. Swapping in an empty hook
    // leaves the welcome with no reference to a variable that is gone.
    welcome.done = [] {};
    // The whole list is compared, so a missing, extra or swapped event fails. Six calls (start,
    // the four finishes of the steps, and finish) account for eight names; setting an answer, a
    // shortcut or the drop style is expected to add none.
    check("each step is counted, in order",
          *events == std::vector<std::string>{"Roza.onboarding.started", "Roza.onboarding.questions_done",
                                              "Roza.onboarding.folder_done", "Roza.onboarding.shortcuts_done",
                                              "Roza.onboarding.drop_style_done", "Roza.onboarding.permissions_shown",
                                              "Roza.onboarding.permissions_finished", "Roza.onboarding.completed"});

    // A file of its own, so nothing the first road saved, such as its shortcut or the finished
    // mark, reaches this one. The events are dropped, as the order was checked above.
    WelcomeRoad skip(scratch / "p2.json", [](const std::string&, const JSONObject&) {});
    WelcomeState& skipped = *skip.welcome;
    skipped.start();
    skipped.skipQuestions();
    check("Skip for now still goes to the folder step", skipped.step() == Step::folder);
    skipped.finishFolder();
    // A key is entered first and the step skipped afterwards; only so can the check show that Skip
    // leaves no entered shortcut behind.
    skip.keys->set("captureScreen", "Control+Alt+Shift+Command+S");
    // This has to come before skipShortcuts(): with the drop off, the step after the shortcuts is
    // the permissions and not the drop style.
    skip.prefs->set(PrefKeys::menuBarDrop, JSONValue::boolean(false));
    check("drop style: not asked with the drop off, or the menu bar icon hidden", !skipped.asksDropStyle());
    skipped.skipShortcuts();
    // Absent and empty both count as blank here, hence the two-part test on it below.
    const std::optional<std::string> captureScreen = skip.prefs->hotkeyText("captureScreen");
    check("Skip on the shortcuts step leaves a new Mac's shortcuts blank (D278), and goes past the drop style",
          skipped.step() == Step::permissions && (!captureScreen || captureScreen->empty()) &&
              !skip.prefs->hotkeyIsOn("pasteImage"));

    using State = MacPermissions::State;
    // In the first list notifications are denied and the answer is still yes. In the second
    // accessibility has not been decided, which counts as not granted.
    check("Ready means Screen Recording and Accessibility",
          MacPermissions::allRequiredGranted({{MacPermission::screenRecording, State::granted},
                                              {MacPermission::accessibility, State::granted},
                                              {MacPermission::notifications, State::denied}}) &&
              !MacPermissions::allRequiredGranted({{MacPermission::screenRecording, State::granted},
                                                   {MacPermission::accessibility, State::notDetermined}}));
}

// The guides after the welcome: when the tour is due and how it pages, which tip comes next, and the
// shortcut trainer's lessons against its drawn keyboard.
void guideChecks() {
    // `absent` is a setting never written and `no` one written as false; the rules below are tried
    // with both, because a new profile holds the first.
    const JSONValue absent = JSONValue::null(), yes = JSONValue::boolean(true), no = JSONValue::boolean(false);
    check("tour: due once for someone through the Welcome, never before it, never twice",
          Screens::tourDue(yes, absent) && !Screens::tourDue(absent, absent) && !Screens::tourDue(yes, yes));

    const std::vector<TourPage>& pages = TourPage::all();
    std::vector<std::string> ids;
    bool filled = true;
    for (const TourPage& page : pages) {
        ids.push_back(page.id);
        // The order of the tests matters: back() may be called only on a line already known not to
        // be empty. A trailing space would mean a sentence put together badly.
        filled = filled && !page.title.empty() && !page.accent.empty() && !page.line.empty() && page.line.back() != ' ';
    }
    // The set drops doubles, so equal sizes mean no two ids are alike; the list after it also
    // fixes the order, which the page numbers below rely on.
    check("tour: seven pages, each with its two-line title and its sentence, no two alike",
          filled && std::set<std::string>(ids.begin(), ids.end()).size() == ids.size() &&
              ids == std::vector<std::string>{"drop", "capture", "extension", "imports", "boards", "ai", "backup"});

    TourState tour(pages, 0);
    tour.still = true;
    check("tour: starts on the first page, with nothing to go back to",
          tour.index() == 0 && tour.isFirst() && !tour.isLast());
    tour.back();
    check("tour: Back on the first page stays there", tour.index() == 0);
    tour.next();
    check("tour: Next goes on a page", tour.index() == 1 && !tour.isFirst());
    // Indexes count from 0, so 5 is the sixth page, "ai" in the list above.
    tour.go(5);
    check("tour: a dot goes straight to its page", tour.index() == 5 && tour.page().id == "ai");
    // A number past the end is pulled back to the last page: seven pages, so 99 becomes 6.
    tour.go(99);
    check("tour: the last page is the end", tour.index() == 6 && tour.isLast());
    tour.next();
    check("tour: Next on the last page stays there", tour.index() == 6);
    // Makes a fresh tour for each start, so one case can't move the page of the next. 3 opens the
    // fourth page, -4 becomes 0 and 40 becomes 6.
    const auto opened = [&pages](int start) {
        TourState state(pages, start);
        state.still = true;
        return state;
    };
    check("tour: opened part way in, it starts there, kept inside its pages",
          opened(3).page().id == "imports" && opened(-4).index() == 0 && opened(40).index() == 6);

    const std::vector<Tip>& tips = Tip::all(true);
    // The two flags in the middle must both be true before a tip is offered; each call here leaves
    // out a different one, once as false and once as never written.
    check("tip: none before the Welcome and the tour are done",
          !Tip::next(absent, no, yes, tips) && !Tip::next(absent, yes, absent, tips));
    const std::optional<Tip> first = Tip::next(absent, yes, yes, tips);
    // The test for an empty list comes first, as front() needs an element. The check below starts
    // with this result, so its own calls of front() are also skipped when there are no tips.
    const bool firstOffered = !tips.empty() && first && first->id == tips.front().id;
    check("tip: the first unseen one after them, and never one twice",
          firstOffered && !Tip::next(Tip::markingSeen(tips.front().id, absent), yes, yes, {tips.front()}));
    // Marking returns the new record and leaves the one it was given alone, so the calls nest: the
    // inner one gives a list with "a", the outer finds it there and adds nothing.
    check("tip: marking twice keeps one",
          Tip::seenIDs(Tip::markingSeen("a", Tip::markingSeen("a", absent))) == std::vector<std::string>{"a"});

    const std::vector<TrainerShortcut>& lessons = TrainerShortcut::all();
    // Every key id of the drawn keyboard in one set, whatever its row. A lesson naming a key that
    // isn't drawn could not be shown, so each label is turned into its id and looked up here.
    std::set<std::string> keyboard;
    for (const auto& row : TrainerKeyboard::rows())
        for (const auto& key : row) keyboard.insert(key.id);
    bool onKeyboard = true;
    for (const TrainerShortcut& lesson : lessons)
        for (const std::string& label : lesson.keys)
            onKeyboard = onKeyboard && keyboard.count(TrainerKeyboard::keyId(label));
    check("shortcuts: twelve, each key on the keyboard", lessons.size() == 12 && onKeyboard);
    // Ctrl stands where the Mac's Command does, so ⇧⌘N is held as Shift, Ctrl and N.
    const std::vector<std::string> newBoard = lessons.size() > 2 ? lessons[2].keys : std::vector<std::string>{};
    // The held keys must be the chord and no more: the first set fits, the second lacks Shift, and
    // the third has all three keys but Alt as well.
    check("shortcuts: \u21e7\u2318N is made by exactly \u21e7, \u2318 and N",
          TrainerKeyboard::chordMatches({"ShiftL", "CtrlL", "N"}, newBoard) &&
              !TrainerKeyboard::chordMatches({"CtrlL", "N"}, newBoard) &&
              !TrainerKeyboard::chordMatches({"ShiftL", "CtrlL", "AltL", "N"}, newBoard));
    TrainerState trainer(lessons, 0);
    trainer.still = true;
    // Lesson 2, counted from 0, is the same one whose chord was tried above, so three big keys are
    // expected.
    trainer.goTo(2);
    check("shortcuts: a page has a big key for each of its keys",
          trainer.current().title == "Start a new board" && trainer.atSpot().size() == 3);
    // Held to the last lesson as the tour is to its last page; the big keys must have followed the
    // move, so their number is compared with that lesson's own.
    trainer.goTo(40);
    check("shortcuts: the last one is the end",
          trainer.isLast() && trainer.atSpot().size() == trainer.current().keys.size());
}

// What's New at launch, the mark its close writes, and the release files beside the program.
void whatsNewChecks(const fs::path& scratch) {
    using Launch = ReleaseNote::Launch;
    const JSONValue absent = JSONValue::null();
    // The arguments are the version last seen, whether the welcome was finished, and the version
    // whose notes would be shown.
    const auto decide = [](const JSONValue& seen, const JSONValue& onboarded, const char* version) {
        return ReleaseNote::launchDecision(seen, onboarded, version);
    };
    const JSONValue yes = JSONValue::boolean(true), no = JSONValue::boolean(false);
    // A mark never written and an empty one both mean nothing seen yet. Without a finished welcome
    // that is a new install, so the version is noted and nothing opens.
    check("fresh install: the version is written quietly",
          decide(absent, no, "1.0.4") == Launch::recordQuietly &&
              decide(JSONValue::string(""), absent, "1.0.4") == Launch::recordQuietly);
    // The same missing mark as above, but the welcome is done: this person had the program before
    // it kept marks, so the notes do open.
    check("never seen but onboarded: shown", decide(absent, yes, "1.0.4") == Launch::show);
    check("an older version seen: shown after the update",
          decide(JSONValue::string("1.0.3"), yes, "1.0.4") == Launch::show);
    check("this version seen: not again", decide(JSONValue::string("1.0.4"), yes, "1.0.4") == Launch::nothing);
    // The notes open only when they are newer than the mark. Seen 1.5.0 against 1.5.0 is equal,
    // seen 1.5.1 is already past it, and both stay closed.
    check("a beta with no notes of its own, after its stable was seen: not again",
          decide(JSONValue::string("1.5.0"), yes, "1.5.0") == Launch::nothing &&
              decide(JSONValue::string("1.5.1"), yes, "1.5.0") == Launch::nothing);
    check("an old beta string seen: the next release shows",
          decide(JSONValue::string("1.0.4-beta.100"), yes, "1.5.0") == Launch::show);
    const auto mark = [](const std::string& build, const std::string& notes) {
        ReleaseNote note;
        note.version = notes;
        return ReleaseNote::seenMark(build, note);
    };
    // The newer of the two is kept. If a build numbered 0.1 marked itself, that mark would be
    // older than the 1.5.0 notes and they would open again at the next launch.
    check("closing marks the build, or the release when it is newer (a dev build)",
          mark("1.5.1", "1.5.0") == "1.5.1" && mark("0.1", "1.5.0") == "1.5.0");

    const fs::path releases = repositoryRoot() / "releases";
    const std::vector<ReleaseNote> loaded = ReleaseNote::load(releases);
    std::vector<std::string> files;
    std::error_code error;
    // The folder is listed here a second time, apart from load(), so the two results can be held
    // against each other. Both steps report through `error`, so a missing folder ends the loop and
    // throws nothing.
    for (fs::directory_iterator it(releases, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The last 3 characters are ".md", so "1.0.9.md" is listed as "1.0.9".
        if (ReleaseNote::isNoteFileName(name)) files.push_back(name.substr(0, name.size() - 3));
    }
    // A folder is listed in no promised order, so the names are sorted newest first before they
    // are compared with what load() returned.
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return ReleaseNote::isNewer(a, b); });
    const std::vector<std::string> versions = versionsOf(loaded);
    // Two empty lists would be equal as well, hence the test that something was loaded.
    check("every stable release file, newest first: " + joined(versions), !loaded.empty() && versions == files);
    check("betas and the README are left out",
          std::none_of(versions.begin(), versions.end(),
                       [](const std::string& v) { return v.find("beta") != std::string::npos; }) &&
              loaded.size() == files.size());
    if (!loaded.empty()) {
        const ReleaseNote& newest = loaded.front();
        bool changes = true;
        // rfind from position 0 matches only at the start, so this asks whether the bullet mark
        // was taken off; a dash further on in the text is fine.
        for (const auto& change : newest.changes) changes = changes && !change.empty() && change.rfind("- ", 0) != 0;
        // Ten characters is the length of a date such as 2026-10-01. The headline is tested for
        // emptiness before its last character is read.
        check("the newest has its date, headline and every note",
              newest.date.size() == 10 && !newest.headline.empty() && newest.headline.back() != '.' && changes);
    }
    // The other UI's generated changelog, where this checkout has one, bundles the same notes.
    if (const auto generated = changelogNotes(repositoryRoot() / "ui/src/generated/changelog.json")) {
        // changelogNotes() fills in no icons, so they are cleared on a copy; otherwise a release
        // with an icons line would differ although its words agree.
        std::vector<ReleaseNote> plain = loaded;
        for (ReleaseNote& note : plain) note.icons.clear();
        check("each release reads exactly as today's What's New bundles it (" + std::to_string(generated->size()) +
                  " releases)",
              *generated == plain);
    }

    // Four small files, one for each case: a plain release with a wrapped bullet, a release with a
    // date line and a headline ending in three stops, a beta, and a file that is no release.
    const fs::path rel = scratch / "rel";
    fs::create_directories(rel, error);
    writeText(rel / "1.0.9.md", "# Roza 1.0.9\n\nNine.\n\n- **One:** a\n  wrapped line\n- Two\n");
    writeText(rel / "1.0.10.md", "<!-- date: 2026-10-01 -->\n# Roza 1.0.10\n\nTen...\n");
    writeText(rel / "1.1.0-beta.3.md", "# beta\n- x\n");
    writeText(rel / "README.md", "# no");
    const std::vector<ReleaseNote> own = ReleaseNote::load(rel);
    // Compared as letters, "9" ranks above "1" and 1.0.9 would lead a list that starts with the
    // newest. Compared as numbers, 10 beats 9. The beta and the README are missing from the result
    // too.
    check("1.0.10 comes before 1.0.9 (numbers, not letters)",
          versionsOf(own) == std::vector<std::string>{"1.0.10", "1.0.9"});
    // The size is tested first, since back() and front() need notes to look at. The back one is
    // 1.0.9 with its two bullets, the front one is 1.0.10.
    check("a note's wrapped line joins it; the headline loses its full stops",
          own.size() == 2 && own.back().changes == std::vector<std::string>{"**One:** a wrapped line", "Two"} &&
              own.front().headline == "Ten" && own.front().date == "2026-10-01");
}

// How one release note reads and which one a build shows.
void releaseNoteChecks() {
    const ReleaseNote parsed =
        ReleaseNote::parse("<!-- date: 2026-10-11 -->\n<!-- icons: search, image -->\n<!-- note: "
                           "not shown -->\n# Roza 1.5.0\n\nLead.\n\n- **A:** one\n- **B,** "
                           "two\n- Three\n",
                           "1.5.0.md");
    // Two icons stand beside three bullets: the icons line may be shorter than the list, and the
    // third bullet simply has none named.
    check("an icons line names each bullet's icon; other notes in the file are not shown",
          parsed.icons == std::vector<std::string>{"search", "image"} && parsed.headline == "Lead" &&
              parsed.changes.size() == 3);
    using Pair = std::pair<std::string, std::string>;
    // The colon or comma that closes the lead is dropped and the rest gets a capital. A bullet
    // with no bold lead becomes the title whole, with an empty line under it.
    check("a bullet shows as its bold lead over the rest",
          ReleaseNote::titleAndLine("**More like this:** right-click a picture") ==
                  Pair{"More like this", "Right-click a picture"} &&
              ReleaseNote::titleAndLine("**One card,** not three") == Pair{"One card", "Not three"} &&
              ReleaseNote::titleAndLine("Plain") == Pair{"Plain", ""});
    std::vector<ReleaseNote> notes(3);
    notes[0].version = "1.5.0";
    notes[1].version = "1.4.0";
    notes[2].version = "1.0.4";
    // No note at all is turned into an empty string, which matches none of the versions expected
    // below.
    const auto picked = [&notes](const char* version) {
        const auto note = ReleaseNote::forVersion(version, notes);
        return note ? note->version : std::string();
    };
    // The newest release not above the build is chosen: 1.4.12 passes over 1.5.0 and takes 1.4.0.
    // A build older than all three, such as 0.1, gets the newest instead.
    check("What's New shows the release this build brings, or the one before it",
          picked("1.5.0") == "1.5.0" && picked("1.5.1") == "1.5.0" && picked("1.4.12") == "1.4.0" &&
              picked("0.1") == "1.5.0");
    // Only a last number of zero is left out, so 1.5.1 can't be mistaken for 1.5.
    check("1.5.0 is called 1.5; 1.5.1 keeps its number",
          ReleaseNote::shortVersion("1.5.0") == "1.5" && ReleaseNote::shortVersion("1.5.1") == "1.5.1");
    const auto runs = boldRuns("**Lead:** rest");
    check("**lead** spans are bold, the rest plain",
          runs.size() == 2 && runs[0].bold && !runs[1].bold && boldRuns("plain").size() == 1);
}

// The Shortcuts screen: its table against another program's where a checkout has one, its capture
// rows against Settings' capture keys, the user's own keys or "Not set" in them, and its two columns.
void shortcutsScreenChecks(const fs::path& scratch) {
    const std::vector<ShortcutGroup>& groups = ShortcutGroup::all();
    // The other program's table to compare with, when a checkout carries one; this tree has none.
    const fs::path other = repositoryRoot() / "ui" / "src" / "lib" / "shortcuts.ts";
    if (const std::optional<std::string> text = readFile(other)) {
        const ShortcutGroup::Scan scan = ShortcutGroup::scan(*text);
        std::size_t rows = 0;
        for (const auto& group : scan.groups) rows += group.items.size();
        // The equality covers the titles, rows, keys and notes; the fixed 61 also fails when rows
        // are added to or lost from both tables alike, so it has to be changed along with them.
        check("Shortcuts match shortcuts.ts: " + std::to_string(scan.groups.size()) + " groups, " +
                  std::to_string(rows) + " rows, keys and notes",
              scan.groups == groups && rows == 61);
        check("and its footnote",
              scan.footnote == std::optional<std::string>("Capture keys can be changed in Settings."));
    } else {
        // Said in the output, so a run without the other table isn't read as one that compared
        // them.
        RunEnd::say("· Shortcuts: no ui/src/lib/shortcuts.ts here, the comparison with it is skipped");
    }

    const auto& captureRows = Shortcut::captureKeyNames();
    // Counts the rows of the whole table whose label is a capture's; a label renamed on one side
    // only would bring the count below 4.
    int known = 0;
    for (const auto& group : groups)
        for (const auto& item : group.items) known += captureRows.count(item.label) ? 1 : 0;
    std::set<std::string> rowNames, settingsNames;
    // The second part of each pair is the capture's id. Comparing the sets finds an id missing on
    // either side, the screen's or the settings'.
    for (const auto& row : captureRows) rowNames.insert(row.second);
    for (const auto& shortcut : ShortcutRules::shortcuts()) settingsNames.insert(shortcut.id);
    check("all 4 capture rows are known by their capture", known == 4 && rowNames == settingsNames);

    const auto prefs = Prefs::open(scratch / "shortcuts-screen.json");
    // Three cases at once: captureArea has a key of its own, captureScreen appears in neither
    // setting, and pasteImage is listed as turned off in the next line.
    prefs->set(PrefKeys::hotkeys, JSONValue::object(JSONObject::fromMembers(
                                      {{"captureArea", JSONValue::string("Control+Alt+Command+K")}})));
    prefs->set(PrefKeys::hotkeysOff, JSONValue::array({JSONValue::string("pasteImage")}));
    using Keys = std::vector<std::vector<std::string>>;
    std::map<std::string, Keys> shown; // a later row of the same label wins
    for (const auto& group : ShortcutGroup::withCaptureKeys(*prefs, groups))
        for (const auto& item : group.items) shown[item.label] = item.keys;
    // One combination made of one key cap, whose label is the words themselves.
    const Keys notSet = {{"Not set"}};
    // The stored "Control+Alt+Command+K" is shown as Ctrl, Alt, Super, K. "Copy" is no capture, so
    // its keys must come through from the table unchanged. A label that isn't there gives an empty
    // entry, which fails the comparison.
    check("the Shortcuts screen shows this Mac's capture keys, and Not set",
          shown["Capture area"] == Keys{{"Ctrl", "Alt", "Super", "K"}} && shown["Capture screen"] == notSet &&
              shown["Save the clipboard image"] == notSet && shown["Copy"] == Keys{{"Ctrl", "C"}});

    // The same split is tried without one group: with it the columns part at 4, without it at 3,
    // so the place follows the heights and is not a fixed number.
    std::vector<ShortcutGroup> noCanvas;
    std::copy_if(groups.begin(), groups.end(), std::back_inserter(noCanvas),
                 [](const ShortcutGroup& group) { return group.title != "Board canvas"; });
    check("the groups split into two columns of near height, none broken",
          ShortcutsLayout::columnSplit(groups) == 4 && ShortcutsLayout::columnSplit(noCanvas) == 3);
}

// Watches the presses the application delivers and keeps the first widget of `window` that one reaches:
// the widget a click lands on (a press it leaves goes on to the widget's parents, the same press).
class FirstPressWatch : public QObject {
public:
    // A filter on the application sees each event before the widget it is meant for. It is in
    // place only while this object lives, so make the watch before the click and keep it until the
    // click has been handled.
    explicit FirstPressWatch(const QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~FirstPressWatch() override { qApp->removeEventFilter(this); }

    // Becomes null by itself if the widget is deleted while the click is being handled.
    QPointer<QWidget> pressed;
    bool released = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Mouse events also pass through objects that are no widgets, such as the native window,
        // so the type is tested before the cast. Widgets of other windows are left out.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == window_) {
            // A widget that ignores the press has it passed on to its parent, and that shows up
            // here as well; keeping only the first gives the widget that was really hit.
            if (event->type() == QEvent::MouseButtonPress && !pressed) pressed = static_cast<QWidget*>(watched);
            if (event->type() == QEvent::MouseButtonRelease) released = true;
        }
        // False lets the event go on to its receiver; true would swallow the click being watched.
        return false;
    }

private:
    // Only compared with, never read through.
    const QWidget* window_;
};

// Where a left click at `at` (window coordinates) lands when the window system hands it to `window`:
// Qt's own routing, as a person's click meets it (what is stacked above, what lets the mouse through).
// Each click is stamped a double-click time after the one before, as a person's next click comes: one
// at the same place sooner would reach the window as the second half of a double click.
const QWidget* clickLandsOn(QWidget& window, QPoint at) {
    // Kept between calls, so the next click knows when the last one was.
    static unsigned long stamp = 0;
    // Milliseconds. With a double-click time of 400 and the clock at 10000, the first click is
    // stamped 10000; one made 50 ms later gets 10000 + 800 = 10800 and not 10050, so the two can't
    // pair up.
    stamp = std::max(stamp + 2 * unsigned(QApplication::doubleClickInterval()),
                     (unsigned long)QDeadlineTimer::current().deadline());
    FirstPressWatch watch(&window);
    // Both events are queued here and reach the window only when the wait below runs the event
    // loop, by which time the watch is already listening.
    EventSynth::postToWindowSystem(&window, QEvent::MouseButtonPress, at, stamp);
    EventSynth::postToWindowSystem(&window, QEvent::MouseButtonRelease, at, stamp + 1);
    waitRunningEvents([&watch] { return watch.released; });
    // Null when no press reached a widget of this window, so callers test the result before using
    // it.
    return watch.pressed;
}

void clickThroughChecks() {
    // A never-shown window of the library window's own kind: the page (standing for the grid of cards)
    // fills its content, a dialog lies over it.
    FirstClickWindow window;
    // Has to be set before show(): the window is then laid out and takes events as a shown one
    // does, but nothing appears on the desktop.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    // The window takes ownership of the host, and the host owns the page and the dialog, so all of
    // them go when the window leaves scope.
    auto* host = new QWidget;
    window.setCentralWidget(host);
    window.resize(400, 300);
    auto* page = new QWidget(host);
    auto* dialog = new OverlayHostingView(host);
    dialog->setAutoFillBackground(true);
    dialog->setPalette(QPalette(Colours::popover.color()));
    window.show();
    // Sized after show(), when the host has its real size; both cover it fully, so the point
    // clicked lies over the page and the dialog alike.
    page->setGeometry(host->rect());
    dialog->setGeometry(host->rect());
    dialog->raise();
    // The group pauses here while the main loop goes on (layout, the dialog's click stop following it).
    sleepFor(300);
    const QPoint middle(200, 150);
    const QWidget* hit = clickLandsOn(window, middle);
    // The click may land on something inside the dialog, so lying within it is enough.
    check("a click on a dialog over the grid lands on the dialog", hit && within(hit, dialog));
    // Deleting the dialog also takes it out of the host. `hit` may point at it or into it, so it
    // must be assigned again before it is next read.
    delete dialog;
    hit = clickLandsOn(window, middle);
    // The same point as before, and now exactly the page, which has no children that could take
    // the click.
    check("\u2026and on the page once the dialog is gone", hit && hit == page);
}

void feedbackChecks() {
    // What the sender was given, left empty until it is called, so an empty message proves that
    // nothing was sent. `answer` is the reply it will give.
    struct Sent {
        std::optional<std::string> topic, message;
        bool answer = true;
    };
    // The same for the mail road, except that the reply starts as a failure, as when there is no
    // mail program to open.
    struct Mailed {
        std::optional<std::string> topic, words;
        std::size_t pictures = 0;
        bool answer = false;
    };
    auto sent = std::make_shared<Sent>();
    auto closes = std::make_shared<int>(0);
    // The recorder answers before it returns, so each submit() below is finished when the next
    // line runs and the checks need no waiting.
    FeedbackState state(
        [sent](const std::optional<std::string>& topic, const std::string& message, FeedbackState::Answered answered) {
            sent->topic = topic;
            sent->message = message;
            answered(sent->answer);
            return true;
        });
    state.close = [closes] { ++*closes; };

    check("feedback: starts on the kinds, Send waits for a kind and words", !state.kind() && !state.canSend());
    state.pick(FeedbackKind::idea);
    check("feedback: a kind goes to the writing, still waiting for words",
          state.kind() == FeedbackKind::idea && !state.canSend());
    // The spaces at both ends are there on purpose: the writing keeps them, and only the message
    // sent is expected to be trimmed.
    state.setBody("  Cover pictures for boards  ");
    state.back();
    check("feedback: the chip goes back to the kinds and keeps the words",
          !state.kind() && state.body().find("Cover") != std::string::npos);

    state.pick(FeedbackKind::idea);
    // Replaces the real question about the connection, so the result doesn't depend on the
    // computer's network.
    state.online = [] { return false; };
    state.submit();
    check("feedback: offline, nothing is sent, the card stays with a red line",
          !sent->message && *closes == 0 && contains(state.failure(), "offline"));

    state.online = [] { return true; };
    // Now the sender is reached but reports a failure, which is a different road from being
    // offline, where it isn't called.
    sent->answer = false;
    state.submit();
    check("feedback: a failed send stays open with Try again",
          *closes == 0 && state.failure() && state.sendTitle() == "Try again");

    // Nothing is typed again: the retry uses the words and the kind kept by the failed one. A
    // count of 1 also shows that the earlier tries did not close the card.
    sent->answer = true;
    state.submit();
    check("feedback: it sends the kind and the trimmed words, then closes",
          sent->topic == std::string("An idea") && sent->message == std::string("Cover pictures for boards") &&
              *closes == 1);

    // The letter takes one byte, so size() counts letters here: 1,200 go in and 1,100 stay.
    state.setBody(std::string(1200, 'x'));
    check("feedback: the words stop at 1,100 letters", state.body().size() == 1100);

    state.addPictures({testPicture(), testPicture()});
    // Two are there and three more come: the first two of them are taken and the fifth picture is
    // left out, so a batch that doesn't fit is not refused whole.
    state.addPictures({testPicture(), testPicture(), testPicture()});
    check("feedback: pictures add up to four, no more", state.pictures().size() == 4);
    // The three pictures left here are the ones the mail checks below count.
    state.removePicture(1);
    check("feedback: a picture's cross takes off that one", state.pictures().size() == 3);

    // A clean start for the mail road: the records and the close count are emptied and the old
    // failure is cleared, because the checks below read an empty message as nothing sent.
    auto mailed = std::make_shared<Mailed>();
    *sent = Sent{};
    *closes = 0;
    state.setFailure(std::nullopt);
    state.setKind(FeedbackKind::broke);
    state.setBody("Crashes on import");
    state.mail = [mailed](const std::string& topic, const std::string& words, const FeedbackState::Pictures& pictures,
                          FeedbackState::Answered answered) {
        mailed->topic = topic;
        mailed->words = words;
        mailed->pictures = pictures.size();
        answered(mailed->answer);
        return true;
    };
    // The three pictures are still attached, and they alone change the button; no mail has been
    // tried yet.
    check("feedback: with pictures, Send says Send in Mail", state.sendTitle() == "Send by e-mail");

    state.submit();
    // The mail hook was called with everything and said no. The pictures must not be dropped and
    // the words sent the ordinary way instead, so the sender's record has to be empty still.
    check("feedback: no Mail, nothing sent, the card stays and says how else",
          mailed->topic && mailed->pictures == 3 && !sent->message && *closes == 0 &&
              contains(state.failure(), std::string(Command::supportEmail())));

    mailed->answer = true;
    // Offline stops the ordinary sender but not this road, since the mail program does its own
    // sending.
    state.online = [] { return false; };
    state.submit();
    check("feedback: with pictures it goes to Mail even offline, kind, words and pictures, then closes",
          mailed->topic == std::string("Something broke") && mailed->words == std::string("Crashes on import") &&
              mailed->pictures == 3 && !sent->message && *closes == 1);

    check("feedback: the email is to support, the kind in its subject",
          FeedbackState::mailSubject(FeedbackKinds::title(FeedbackKind::idea)) == "Roza feedback: An idea");

    // Neither of the two folders exists yet, so writing the file has to make them.
    const fs::path root = Places::temporary() / ("roza-selftest-screens-" + uuidString()) / "feedback";
    const auto file = FeedbackState::pngFile(*testPicture(), "Picture 1.png", root);
    std::error_code error;
    check("feedback: a picture becomes a PNG file to attach", file && fs::exists(*file, error));
    // Removes the uniquely named folder above "feedback", not just "feedback" itself.
    removeFolder(root.parent_path());

    // The toasts are shared by the whole process, so any left from earlier steps are cleared. The
    // front one is looked up anew each round, because dismissing changes the stack.
    Toasts& toasts = Toasts::shared();
    while (!toasts.stack().empty()) toasts.dismiss(toasts.stack().front().id);

    // The text view pastes from a board of its own, never the desktop's clipboard.
    auto board = std::make_shared<QMimeData>();
    int pastedCount = 0;
    PictureTextView view;
    view.setUndoRedoEnabled(true);
    // The pasteboard is built on a bare pointer; the closure's share of `board` keeps the data
    // alive for as long as the view may paste.
    view.board = [board] { return Pasteboard(board.get()); };
    view.pasted = [&pastedCount](const FeedbackState::Pictures& pictures) { pastedCount += int(pictures.size()); };
    // Only picture data is on the board at this point, so typed text in the view could come only
    // from a paste gone wrong.
    board->setData(QStringLiteral("image/png"), QByteArray::fromStdString(testPicture()->bytes));
    view.paste();
    check("feedback: \u2318V with a picture adds it, typing nothing", pastedCount == 1 && view.toPlainText().isEmpty());
    // Emptied first, or the board would hold the picture and the words together and the next paste
    // would not be one of words alone.
    board->clear();
    board->setText(QStringLiteral("Slow on big boards"));
    view.paste();
    check("feedback: \u2318V with words types them, as plain words",
          view.toPlainText() == QStringLiteral("Slow on big boards") && pastedCount == 1);

    // The fifth kind has no tile of its own, so the texts are tested over the full list and not
    // over the tiles.
    bool texts = FeedbackKinds::tiles().size() == 4 && FeedbackKinds::all().size() == 5;
    for (FeedbackKind kind : FeedbackKinds::all())
        texts = texts && !FeedbackKinds::title(kind).empty() && !FeedbackKinds::prompt(kind).empty() &&
                IconDrawing::byName(FeedbackKinds::glyphName(kind));
    check("feedback: four tiles and Something else, each with its icon and prompt", texts);
}

void pathCheck() {
    // The right edge is 18 + 32 + 12 = 62 and the left one 6. The body ends at y 56, and the tail
    // goes from (30, 56) by -14 and 12 to (16, 68), so the lowest point is the tail's tip. A
    // misread arc would push the bounds out or pull them in.
    const QRectF bounds =
        toPainterPath(pathFromSVG("M18 10h32a12 12 0 0 1 12 12v22a12 12 0 0 1-12 12H30l-14 12 4-12h-2A12 "
                                  "12 0 0 1 6 44V22A12 12 0 0 1 18 10Z"))
            .boundingRect();
    // The arcs are worked out in floating point, so the edges are compared within a hundredth.
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.01; };
    check("an arc path (the old chat bubble) spans 6\u202662 by 10\u202668",
          near(bounds.left(), 6) && near(bounds.right(), 62) && near(bounds.top(), 10) && near(bounds.bottom(), 68));
}

} // namespace

void screens() {
    // A new name for each run, so what one run leaves behind or another is using can't change the
    // results.
    const fs::path scratch = Places::temporary() / ("roza-selftest-screens-" + uuidString());
    std::error_code error;
    fs::create_directories(scratch, error);
    // The groups that share the folder use different names in it (prefs.json and p2.json, rel,
    // shortcuts-screen.json), so none reads what another wrote.
    welcomeChecks(scratch);
    guideChecks();
    whatsNewChecks(scratch);
    clickThroughChecks();
    releaseNoteChecks();
    shortcutsScreenChecks(scratch);
    feedbackChecks();
    pathCheck();
    // Last, because the checks above still read and write in there; the feedback checks remove
    // their own folder.
    removeFolder(scratch);
}

} // namespace roza::SelfTest
