#pragma once

// The first-run welcome's state: six steps (hello, three questions, the library folder, the capture
// shortcuts, the drop style, the permissions), the answers, the folder shown, the drop style and the
// permission states. It alone writes the welcome's preferences and sends its events; the step views
// read it and call its operations. What it needs of the window side (the capture shortcut settings,
// the interface sounds, the folder chooser) comes in as hooks.

#include "base/JSONValue.h"
#include "platform/MacPermission.h"
#include "prefs/Prefs.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class WelcomeState {
public:
    enum class Step { hello, questions, folder, shortcuts, dropStyle, permissions };
    static std::optional<Step> stepFromRaw(int raw);

    enum class Cue { step, tap, complete };

    // The raw "hotkeys" and "hotkeysOff" values (null for a missing key).
    struct SavedKeys {
        JSONValue keys;
        JSONValue off;
    };
    // What the welcome needs of the capture shortcut settings it edits.
    struct Shortcuts {
        std::function<void()> stopRecording; // ends any recording, applying the keys again
        std::function<void(const SavedKeys&)> restore;
        std::function<int()> countOn;
        std::function<void()> bumpRevision;
    };

    using Track = std::function<void(const std::string& event, const JSONObject& payload)>;
    // Answers the chosen folder's path, or nothing, through its callback (once).
    using Chooser = std::function<void(std::function<void(std::optional<std::string>)>)>;

    WelcomeState(std::shared_ptr<Prefs> prefs, std::string folderPath, Shortcuts shortcuts, Track track);

    // Set by the coordinator before the welcome shows.
    bool still = false;
    // Whether this session lets the program see other apps' drags for the drop spot at the top of the
    // screen (X11), and whether capture keys reach it from other apps: where one does not, its step
    // (the drop style, the shortcuts) is not offered, as what it sets would never come into play.
    bool watchesOtherApps = true;
    bool keysReachOtherApps = true;
    Chooser chooser = [](std::function<void(std::optional<std::string>)> done) { done(std::nullopt); };
    std::function<void()> done = [] {};
    std::function<void(Cue)> play = [](Cue) {};
    // Told after every change; `animatedStep` when the step moved and the move should animate.
    std::function<void(bool animatedStep)> changed = [](bool) {};

    Step step() const { return step_; }
    const std::optional<std::string>& role() const { return role_; }
    const std::optional<std::string>& useCase() const { return useCase_; }
    const std::optional<std::string>& source() const { return source_; }
    const std::string& folderPath() const { return folderPath_; }
    bool picking() const { return picking_; }
    bool chose() const { return chose_; }
    const std::string& dropStyle() const { return dropStyle_; }
    const MacPermissions::States& permissions() const { return permissions_; }
    const std::optional<SavedKeys>& shortcutsBefore() const { return shortcutsBefore_; }
    Prefs& prefs() const { return *prefs_; }
    const Shortcuts& shortcuts() const { return shortcuts_; }

    // The answers the questions step picks (its chips play the tap cue).
    void setRole(std::string answer);
    void setUseCase(std::string answer);
    void setSource(std::string answer);
    void setPermissions(MacPermissions::States states);
    // Snapshot renders put the welcome on a step directly.
    void setStep(Step step);
    void setDropStyleShown(std::string style);
    void replaceShortcuts(Shortcuts shortcuts) { shortcuts_ = std::move(shortcuts); }

    void start();
    bool hasAnswer() const;
    JSONObject answers() const;
    void finishQuestions();
    void skipQuestions();
    void goToFolder();
    void chooseFolder();
    void finishFolder();
    void goToShortcuts();
    void finishShortcuts();
    void skipShortcuts();
    bool asksDropStyle() const;
    void goToDropStyle();
    void pickDropStyle(const std::string& style);
    void finishDropStyle();
    void goToPermissions();
    void finish();

private:
    void moveTo(Step step);
    void endRecording();

    std::shared_ptr<Prefs> prefs_;
    Shortcuts shortcuts_;
    Track track_;
    Step step_ = Step::hello;
    std::optional<std::string> role_, useCase_, source_;
    std::string folderPath_;
    bool picking_ = false;
    bool chose_ = false;
    std::string dropStyle_;
    MacPermissions::States permissions_;
    std::optional<SavedKeys> shortcutsBefore_;
    bool finished_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace roza
