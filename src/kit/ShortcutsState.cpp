/*
 * Edits the stored global shortcuts for one host and tells its views and the other live states
 * what changed. A new combination is judged against the shortcuts that are on, then either written
 * to the preferences together with the off list or kept out, in some cases with a refusal note.
 * Stored changes go through one path that registers the hot keys again, raises this state's
 * revision and queues the same for the others. Recording suspends the hot keys and ending it
 * registers them again, so a start needs a matching stop.
 */
#include "kit/ShortcutsState.h"

#include "base/Digest.h"
#include "desktop/GlobalKeyGrab.h"
#include "platform/Places.h"

#include <QMetaObject>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace roza {

namespace {

// The functions are empty until the application installs them, so callers test each one before the
// call. One set serves all states.
ShortcutsState::SystemHooks& hooks() {
    static ShortcutsState::SystemHooks installed;
    return installed;
}

// The states alive now; a change of one is announced to the others.
std::vector<ShortcutsState*>& liveStates() {
    static std::vector<ShortcutsState*> states;
    return states;
}

// Removes every copy of the name and keeps entries that hold no string: dropping "captureArea"
// from ["captureArea", 7, "captureArea"] leaves [7].
void dropName(JSONValue::Array& off, const std::string& name) {
    std::erase_if(off, [&](const JSONValue& entry) {
        const std::string* text = entry.stringValue();
        return text && *text == name;
    });
}

} // namespace

void ShortcutsState::installSystemHooks(SystemHooks installed) { hooks() = std::move(installed); }

ShortcutRules::Checks ShortcutsState::defaultChecks() {
    ShortcutRules::Checks checks = ShortcutRules::Checks::live();
    // Linux has no list of the keys the desktop keeps for itself.
    checks.system = [](const Accelerator&) { return false; };
    checks.elsewhere = [](const Accelerator& keys) { return GlobalKeyGrab::desktop().takenElsewhere(keys); };
    return checks;
}

ShortcutsState::ShortcutsState(std::shared_ptr<Prefs> prefs, std::optional<ShortcutRules::Checks> checks,
                               bool applyToMac)
    : prefs_(std::move(prefs)), checks_(checks ? std::move(*checks) : defaultChecks()), applyToMac_(applyToMac) {
    liveStates().push_back(this);
}

ShortcutsState::~ShortcutsState() {
    std::erase(liveStates(), this);
    // The file goes on the preferences' write queue, after the writes before it, so nothing waits here.
    if (throwAwayFile_) prefs_->removeFileAfterWrites();
}

std::optional<std::string> ShortcutsState::note(const std::string& name) const {
    auto it = notes_.find(name);
    if (it == notes_.end()) return {};
    return it->second;
}

void ShortcutsState::bump() {
    ++revision_;
    emit revisionChanged(revision_);
}

// Signals only when a note was really there, so repeated calls cause no repaints.
void ShortcutsState::removeNote(const std::string& name) {
    if (notes_.erase(name)) bump();
}

// A failed write is not reported to the callers, which go on to apply and announce the values.
void ShortcutsState::writeBoth(JSONValue keys, JSONValue off) {
    // One update carries both keys, so no reader ever sees the new keys with the old off list.
    try {
        prefs_->setValues({{PrefKeys::hotkeys, std::move(keys)}, {PrefKeys::hotkeysOff, std::move(off)}});
    } catch (const FileError&) {
        // The values stay in the store and are written with its next change.
    }
}

std::map<std::string, std::string> ShortcutsState::current() const {
    std::map<std::string, std::string> out;
    for (const auto& shortcut : ShortcutRules::shortcuts())
        if (prefs_->hotkeyIsOn(shortcut.id))
            if (auto text = prefs_->hotkeyText(shortcut.id)) out[shortcut.id] = *text;
    return out;
}

int ShortcutsState::onCount() const { return onCount(*prefs_); }

int ShortcutsState::onCount(const Prefs& prefs) {
    int on = 0;
    for (const auto& shortcut : ShortcutRules::shortcuts()) on += prefs.hotkeyIsOn(shortcut.id) ? 1 : 0;
    return on;
}

int ShortcutsState::offCount() const { return static_cast<int>(ShortcutRules::shortcuts().size()) - onCount(); }

// The old note goes first, whatever the verdict. Recording is not ended here; that takes a call to
// stopRecording.
bool ShortcutsState::set(const std::string& name, const std::string& text) {
    notes_.erase(name);
    ShortcutRules::Verdict verdict = ShortcutRules::check(name, text, current(), checks_);
    switch (verdict.kind) {
    case ShortcutRules::Verdict::Kind::accept: {
        // Both values are read whole, changed for this one name and written back, so the entries
        // of the other shortcuts survive.
        JSONObject keys = prefs_->object(PrefKeys::hotkeys);
        JSONValue::Array off = prefs_->list(PrefKeys::hotkeysOff);
        keys.set(name, JSONValue::string(verdict.text));
        dropName(off, name);
        writeBoth(JSONValue::object(std::move(keys)), JSONValue::array(std::move(off)));
        applyAndAnnounce();
        return true;
    }
    // Nothing is written or registered again, but the note erased above may have been showing, so
    // views still need the signal.
    case ShortcutRules::Verdict::Kind::same:
        bump();
        return true;
    case ShortcutRules::Verdict::Kind::refuse:
        break;
    }
    // A refusal without a conflict counts as unreadable and returns below, which is what makes the
    // dereference of the conflict further down valid.
    auto kind = verdict.conflict ? verdict.conflict->kind : ShortcutRules::Conflict::Kind::unreadable;
    if (kind == ShortcutRules::Conflict::Kind::notAShortcut || kind == ShortcutRules::Conflict::Kind::unreadable)
        return false;
    notes_[name] = ShortcutRules::refusal(*verdict.conflict, text);
    bump();
    return false;
}

// Takes the name out of both the keys and the off list, so neither a combination nor an off mark
// remains stored for it.
void ShortcutsState::clear(const std::string& name) {
    notes_.erase(name);
    JSONObject keys = prefs_->object(PrefKeys::hotkeys);
    JSONValue::Array off = prefs_->list(PrefKeys::hotkeysOff);
    keys.erase(name);
    dropName(off, name);
    writeBoth(JSONValue::object(std::move(keys)), JSONValue::array(std::move(off)));
    applyAndAnnounce();
}

void ShortcutsState::startRecording(const std::string& name) {
    notes_.erase(name);
    recording_ = name;
    if (applyToMac_ && hooks().unregisterHotKeys) hooks().unregisterHotKeys();
    bump();
    emit recordingChanged();
}

void ShortcutsState::stopRecording(const std::optional<std::string>& name) {
    // With "captureScreen" recording, a stop for "captureArea" does nothing, so one recorder
    // cannot end another's recording.
    if (!recording_ || (name && *name != *recording_)) return;
    recording_.reset();
    if (applyToMac_ && hooks().registerHotKeys) hooks().registerHotKeys(*prefs_);
    emit recordingChanged();
}

ShortcutsState::Saved ShortcutsState::saved() const {
    return {prefs_->value(PrefKeys::hotkeys), prefs_->value(PrefKeys::hotkeysOff)};
}

void ShortcutsState::restore(const Saved& saved) {
    // Equal values leave everything alone, notes included. Otherwise all notes go, since they were
    // judged against the shortcuts being replaced.
    if (this->saved() == saved) return;
    notes_.clear();
    writeBoth(saved.keys, saved.off);
    applyAndAnnounce();
}

void ShortcutsState::applyAndAnnounce() {
    if (applyToMac_) {
        if (hooks().registerHotKeys) hooks().registerHotKeys(*prefs_);
        if (hooks().refreshStatusItem) hooks().refreshStatusItem();
    }
    // This state signals at once, while the others wait for the event loop. They only raise their
    // revision: their notes and recording stay as they are.
    bump();
    // "RozaShortcutsChanged": every other state re-reads the preferences on the next turn of the
    // main queue (a state gone by then is skipped).
    for (ShortcutsState* other : liveStates())
        if (other != this)
            QMetaObject::invokeMethod(
                other, [other] { other->bump(); }, Qt::QueuedConnection);
}

std::unique_ptr<ShortcutsState> ShortcutsState::still() {
    auto file = Places::temporary() / ("roza-still-shortcuts-" + uuidString() + ".json");
    ShortcutRules::Checks checks = defaultChecks();
    checks.system = [](const Accelerator& keys) {
        for (const char* text : {"Shift+Command+3", "Control+Shift+Command+3", "Shift+Command+4",
                                 "Control+Shift+Command+4", "Shift+Command+5"})
            if (Accelerator::parse(text) == keys) return true;
        return false;
    };
    // Passing false for applyToMac keeps this state from calling the system hooks, so the sample
    // combinations never become real hot keys.
    auto state = std::make_unique<ShortcutsState>(Prefs::open(file), std::move(checks), false);
    state->set("captureArea", "Control+Alt+Command+K");
    state->set("captureWindow", "Shift+Command+3");
    state->notes_.erase("captureScreen");
    // Set directly rather than through startRecording, so no signal is sent.
    state->recording_ = "captureScreen";
    state->throwAwayFile_ = true;
    return state;
}

} // namespace roza
