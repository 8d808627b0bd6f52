#pragma once

// The editing side of the four global shortcuts: reads and writes the "hotkeys" and "hotkeysOff"
// preferences, judges a new combination, keeps one refusal note per shortcut, knows which shortcut
// is being recorded, and applies every change to the desktop's hot keys. Each host (the settings
// window's capture tab, the welcome flow) owns one state; the states keep each other current
// through the "RozaShortcutsChanged" announcement.
//
// On X11 "another app has it" is a trial key grab; nothing on Linux tells which keys the desktop
// itself keeps, so that check answers no. Without X11 nothing is refused for either reason: keys
// are stored as recorded, and the recorder says the desktop has no global hot keys.

#include "base/JSONValue.h"
#include "prefs/Prefs.h"
#include "prefs/ShortcutRules.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class ShortcutsState : public QObject {
    Q_OBJECT

public:
    // The raw "hotkeys" and "hotkeysOff" values (null for a missing key), for undoing a step.
    struct Saved {
        JSONValue keys;
        JSONValue off;
        bool operator==(const Saved&) const = default;
    };

    // What applying a change to the desktop calls; the application installs them at launch.
    struct SystemHooks {
        std::function<void(Prefs&)> registerHotKeys;
        std::function<void()> unregisterHotKeys;
        // Shows the new keys in the status item's menu, when the status item was installed.
        std::function<void()> refreshStatusItem;
    };
    static void installSystemHooks(SystemHooks hooks);

    // With no checks: the live checks, with the X11 trial for "another app has it" and no answer
    // for keys the desktop keeps.
    ShortcutsState(std::shared_ptr<Prefs> prefs, std::optional<ShortcutRules::Checks> checks, bool applyToMac);
    ~ShortcutsState() override;

    // The checks of a state made without any.
    static ShortcutRules::Checks defaultChecks();
    static const char* unavailableLine() { return "Not in this session: other apps keep their keys here"; }

    Prefs& prefs() const { return *prefs_; }
    const std::shared_ptr<Prefs>& prefsPointer() const { return prefs_; }
    bool applyToMac() const { return applyToMac_; }
    int revision() const { return revision_; }
    const std::optional<std::string>& recording() const { return recording_; }
    const std::map<std::string, std::string>& notes() const { return notes_; }
    std::optional<std::string> note(const std::string& name) const;

    // Records a combination; true when it was stored or already was the shortcut's combination.
    bool set(const std::string& name, const std::string& text);
    void clear(const std::string& name);
    // Starts recording the shortcut (the recorder's tap): its note goes, and while recording with
    // applyToMac on no hot key is registered, so a combination in use reaches the recorder.
    void startRecording(const std::string& name);
    // Ends recording; with a name, only when that shortcut is the one recording.
    void stopRecording(const std::optional<std::string>& name = std::nullopt);
    void removeNote(const std::string& name);
    void restore(const Saved& saved);
    Saved saved() const;

    // Name to text of the shortcuts that are on, over the four in order.
    std::map<std::string, std::string> current() const;
    int onCount() const;
    // How many of the four capture shortcuts are on in `prefs`.
    static int onCount(const Prefs& prefs);
    int offCount() const;

    void applyAndAnnounce();
    // Every recorder and note line reads the stored shortcuts again (back from another app).
    void reread() { bump(); }

    // The fixed state snapshot renders of the settings draw, over a preferences file of its own in
    // the temporary folder that goes with it.
    static std::unique_ptr<ShortcutsState> still();

signals:
    void revisionChanged(int revision);
    void recordingChanged();

private:
    void bump();
    void writeBoth(JSONValue keys, JSONValue off);

    std::shared_ptr<Prefs> prefs_;
    ShortcutRules::Checks checks_;
    bool applyToMac_;
    int revision_ = 0;
    std::optional<std::string> recording_;
    std::map<std::string, std::string> notes_;
    QMetaObject::Connection observer_;
    bool throwAwayFile_ = false; // the still state: its preferences file goes with it
};

} // namespace roza
