#pragma once

// The interface sounds: a cue for each named interface event, the tone of a toast, and plain sounds
// at a volume of the caller's choosing. The service keeps the cue table, the per-group cooldowns, the
// user's switch and master level, and a small pool of prepared players. It lives on the main thread;
// code elsewhere reaches it through `Sounds::onMain`.

#include "base/Environment.h"
#include "kit/KitTimers.h"
#include "prefs/ToastTone.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSoundEffect;

namespace roza {

class Prefs;

class Speakers;

class Sounds {
public:
    enum class Sound { bloom, chime, droplet, error, loading, page, press, pulse, ready, scan, success, tick, toggle };
    enum class Event {
        navigation,
        itemOpen,
        searchSettled,
        panelOpen,
        panelClose,
        aiSend,
        aiReady,
        aiStop,
        boardImportStart,
        boardImportReady,
        boardImportError,
        onboardingStep,
        onboardingTap,
        onboardingComplete,
        inlineSuccess,
        inlineError,
        sliderStep,
    };
    struct Cue {
        Sound sound;
        double volume;
        double cooldown; // milliseconds
        std::optional<std::string> group;
        bool operator==(const Cue&) const = default;
    };

    static const std::vector<Sound>& allSounds();
    static const std::vector<Event>& allEvents();
    static std::string_view rawName(Sound sound);
    static std::string_view rawName(Event event);
    static std::optional<Sound> soundNamed(std::string_view raw);
    static std::optional<Event> eventNamed(std::string_view raw);
    static const Cue& cue(Event event);
    // The sound and volume of a toast tone; none for the silent default tone.
    static std::optional<std::pair<Sound, double>> toastSound(ToastTone tone);
    static constexpr double toastCooldown = 180;

    // Quiet when the environment holds ROZA_SNAPSHOT, ROZA_SELFTEST or ROZA_SPEED_REPORT; without a
    // `prefs`, a quiet instance reads no preferences and a sounding one reads the channel's.
    Sounds(const EnvironmentTable& environment, std::shared_ptr<Prefs> prefs);
    ~Sounds();
    Sounds(const Sounds&) = delete;
    Sounds& operator=(const Sounds&) = delete;

    static Sounds& shared();
    // Runs `body` with the shared instance: at once on the main thread, queued from anywhere else.
    static void onMain(std::function<void(Sounds&)> body);

    void playEvent(Event event);
    void playSound(Sound sound, double volume);
    void playToast(ToastTone tone);
    void readPrefs(const std::shared_ptr<Prefs>& prefs);
    // Loads the players away from the main thread and installs them there, unless a play came first.
    void preload();
    Speakers& speakers();
    static std::filesystem::path folder();
    bool passCooldown(const std::string& key, double cooldown);
    static double uptimeMilliseconds();

    bool enabled = true;
    double level = 0.78;
    std::map<std::string, double> lastPlayed;
    std::function<void(Sound, float)> output;
    std::function<double()> now = &Sounds::uptimeMilliseconds;

    bool quiet() const { return quiet_; }
    bool isLoaded() const { return loaded_ != nullptr; }

private:
    bool quiet_ = false;
    std::unique_ptr<Speakers> loaded_;
    std::shared_ptr<bool> alive_;
};

// The pool of players: three per sound, made ahead so a cue starts without decoding.
class Speakers {
public:
    struct Loaded {
        std::map<Sounds::Sound, std::vector<std::shared_ptr<QSoundEffect>>> players;
    };
    static Loaded loadAll(const std::filesystem::path& folder);

    explicit Speakers(Loaded loaded);
    void play(Sounds::Sound sound, float volume);
    // How many players a sound has (checks).
    std::size_t playerCount(Sounds::Sound sound) const;

private:
    std::map<Sounds::Sound, std::vector<std::shared_ptr<QSoundEffect>>> players_;
    std::map<Sounds::Sound, std::size_t> next_;
};

// Plays the search-settled cue once the user stops typing: 0.35 s after the last change, once per
// distinct settled query.
class SearchSettledCue {
public:
    explicit SearchSettledCue(std::function<void()> fire);
    ~SearchSettledCue();
    void queryChanged(const std::string& text);
    const std::string& last() const { return last_; }

private:
    std::string last_;
    KitTimers::Handle pending_;
    std::function<void()> fire_;
    std::shared_ptr<bool> alive_;
};

} // namespace roza
