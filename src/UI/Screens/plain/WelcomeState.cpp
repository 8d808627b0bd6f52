/*
 * Walks a new user through the welcome: questions, folder, shortcuts, drop style and permissions,
 * then marks it complete in the preferences. Each finish or skip method hands over to a goTo
 * method, which either shows its step or passes straight on to the next when that step does not
 * apply. Answers and choices gather in members on the way and are reported through track_ as steps
 * are finished. Changes are announced through changed, with false for plain updates and !still for
 * moves between steps.
 */
#include "UI/Screens/plain/WelcomeState.h"

namespace roza {

namespace {

// Tells a stored no from no answer: a value with no boolean in it is not equal to false, so an
// unset preference does not count as refused.
bool storedFalse(const JSONValue& value) { return value.boolValue() == std::optional<bool>(false); }

} // namespace

// The range is checked before the cast, so a number outside 0 to 5 gives no step instead of an
// invalid enum value.
std::optional<WelcomeState::Step> WelcomeState::stepFromRaw(int raw) {
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<Step>(raw);
}

WelcomeState::WelcomeState(std::shared_ptr<Prefs> prefs, std::string folderPath, Shortcuts shortcuts, Track track)
    : prefs_(std::move(prefs)), shortcuts_(std::move(shortcuts)), track_(std::move(track)),
      folderPath_(std::move(folderPath)) {
    const JSONValue stored = prefs_->value(PrefKeys::dropStyle);
    const std::string* text = stored.stringValue();
    // Only the exact text "box" selects the box; a missing value, another type or other text gives
    // "tab". Nothing is written back here.
    dropStyle_ = text && *text == "box" ? "box" : "tab";
}

void WelcomeState::setRole(std::string answer) {
    role_ = std::move(answer);
    changed(false);
}
void WelcomeState::setUseCase(std::string answer) {
    useCase_ = std::move(answer);
    changed(false);
}
void WelcomeState::setSource(std::string answer) {
    source_ = std::move(answer);
    changed(false);
}
void WelcomeState::setPermissions(MacPermissions::States states) {
    permissions_ = std::move(states);
    changed(false);
}
// Unlike moveTo, this announces the step with false whatever still says.
void WelcomeState::setStep(Step step) {
    step_ = step;
    changed(false);
}
// Changes only what is shown; pickDropStyle is the one that also stores the choice.
void WelcomeState::setDropStyleShown(std::string style) {
    dropStyle_ = std::move(style);
    changed(false);
}

void WelcomeState::moveTo(Step step) {
    step_ = step;
    changed(!still);
}

// The consent preference is settled before the first event is tracked.
void WelcomeState::start() {
    // An explicit earlier no stays no: consent is asked for here only where none was refused.
    if (!storedFalse(prefs_->value(PrefKeys::shareAnalytics)))
        prefs_->set(PrefKeys::shareAnalytics, JSONValue::boolean(true));
    track_("Roza.onboarding.started", {});
    play(Cue::step);
    moveTo(Step::questions);
}

// An answer counts once it is set, even if its text is empty.
bool WelcomeState::hasAnswer() const { return role_ || useCase_ || source_; }

// All three keys are present in the result, with "unspecified" for a question left open. The same
// object is sent after the questions and again at the end.
JSONObject WelcomeState::answers() const {
    JSONObject out;
    const auto put = [&](const char* key, const std::optional<std::string>& answer) {
        out.set(key, JSONValue::string(answer ? *answer : "unspecified"));
    };
    put("role", role_);
    put("useCase", useCase_);
    put("source", source_);
    return out;
}

void WelcomeState::finishQuestions() {
    track_("Roza.onboarding.questions_done", answers());
    goToFolder();
}

void WelcomeState::skipQuestions() {
    play(Cue::tap);
    goToFolder();
}

// Without a folder path there is nothing to confirm, so the step is passed over. No step cue plays
// here in that case; the step that is finally shown plays its own.
void WelcomeState::goToFolder() {
    if (folderPath_.empty()) {
        goToShortcuts();
        return;
    }
    play(Cue::step);
    moveTo(Step::folder);
}

void WelcomeState::chooseFolder() {
    play(Cue::tap);
    picking_ = true;
    changed(false);
    // The chooser may answer after this object is gone, so the callback checks a weak pointer
    // before it touches any member.
    std::weak_ptr<bool> alive = alive_;
    chooser([this, alive](std::optional<std::string> path) {
        if (alive.expired()) return;
        // No path leaves the folder and chose_ as they were, so an earlier choice survives a later
        // cancel.
        if (path) {
            folderPath_ = *path;
            chose_ = true;
        }
        picking_ = false;
        changed(false);
    });
}

void WelcomeState::finishFolder() {
    JSONObject payload;
    payload.set("chose", JSONValue::boolean(chose_));
    track_("Roza.onboarding.folder_done", payload);
    goToShortcuts();
}

void WelcomeState::goToShortcuts() {
    if (!keysReachOtherApps) {
        goToDropStyle();
        return;
    }
    // Both stored values are kept as they were on entering, so skipShortcuts can undo what is
    // changed during the step. Entering again takes a new copy.
    shortcutsBefore_ = SavedKeys{prefs_->value(PrefKeys::hotkeys), prefs_->value(PrefKeys::hotkeysOff)};
    if (shortcuts_.bumpRevision) shortcuts_.bumpRevision();
    play(Cue::step);
    moveTo(Step::shortcuts);
}

void WelcomeState::endRecording() {
    if (shortcuts_.stopRecording) shortcuts_.stopRecording();
}

// Recording ends before the count is taken. "changed" carries the number of shortcuts that are on,
// out of four: three on gives changed 3 and off 1, and without a counter it gives 0 and 4.
void WelcomeState::finishShortcuts() {
    endRecording();
    const int on = shortcuts_.countOn ? shortcuts_.countOn() : 0;
    JSONObject payload;
    payload.set("changed", JSONValue::integer(on));
    payload.set("off", JSONValue::integer(4 - on));
    track_("Roza.onboarding.shortcuts_done", payload);
    goToDropStyle();
}

void WelcomeState::skipShortcuts() {
    play(Cue::tap);
    endRecording();
    // Recording has ended by now, so the saved keys go back with no capture in progress. Without a
    // saved copy the keys stay as they are.
    if (shortcutsBefore_ && shortcuts_.restore) shortcuts_.restore(*shortcutsBefore_);
    goToDropStyle();
}

// Asked only where other apps can be watched and neither menu bar preference is a stored no; unset
// preferences count as yes.
bool WelcomeState::asksDropStyle() const {
    return watchesOtherApps && !storedFalse(prefs_->value(PrefKeys::menuBarDrop)) &&
           !storedFalse(prefs_->value(PrefKeys::menuBarIcon));
}

void WelcomeState::goToDropStyle() {
    if (!asksDropStyle()) {
        goToPermissions();
        return;
    }
    play(Cue::step);
    moveTo(Step::dropStyle);
}

void WelcomeState::pickDropStyle(const std::string& style) {
    // Picking the style already shown plays no cue and writes nothing, so a default that is merely
    // accepted stays unstored.
    if (style == dropStyle_) return;
    play(Cue::tap);
    dropStyle_ = style;
    prefs_->set(PrefKeys::dropStyle, JSONValue::string(style));
    changed(false);
}

void WelcomeState::finishDropStyle() {
    JSONObject payload;
    payload.set("style", JSONValue::string(dropStyle_));
    track_("Roza.onboarding.drop_style_done", payload);
    goToPermissions();
}

void WelcomeState::goToPermissions() {
    track_("Roza.onboarding.permissions_shown", {});
    play(Cue::step);
    moveTo(Step::permissions);
}

void WelcomeState::finish() {
    if (finished_) return; // "Open Roza" ends the welcome once
    // Set before anything is tracked or stored, so a second call, even from within one of these
    // callbacks, does nothing.
    finished_ = true;
    JSONObject states;
    for (MacPermission permission : MacPermissions::all) {
        const auto found = permissions_.find(permission);
        // A permission with no known state is reported as not determined, so the payload has an
        // entry for each one in the list.
        const auto state = found == permissions_.end() ? MacPermissions::State::notDetermined : found->second;
        states.set(std::string(MacPermissions::rawName(permission)),
                   JSONValue::string(std::string(MacPermissions::rawName(state))));
    }
    track_("Roza.onboarding.permissions_finished", states);
    prefs_->set(PrefKeys::welcomeCompleted, JSONValue::boolean(true));
    prefs_->set(PrefKeys::onboardingComplete, JSONValue::boolean(true));
    track_("Roza.onboarding.completed", answers());
    play(Cue::complete);
    // Called last, after both completion preferences are stored; no member is used after it.
    done();
}

} // namespace roza
