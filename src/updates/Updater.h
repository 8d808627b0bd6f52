#pragma once

// The one object the window talks to about updates. It reads the feeds of the user's track at once
// and every 30 minutes, publishes what it found (`look`, the offered `release` and `state`), lets the
// user switch between the stable and beta tracks, and carries the offered release through its
// download and signature check to a verified package, which "Restart now" hands to the desktop's
// package installer before the program quits. Main thread; the network and the checking of the
// archive run on worker threads and report back on the main actor.

#include "updates/UpdateEngine.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateSignature.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace roza {

class Prefs;

// Where the updater reaches; the build's own by default, the checks' stand-ins otherwise.
struct UpdaterSetup {
    std::string installedVersion = UpdateFeed::installedVersion();
    std::function<std::vector<std::string>(UpdateTrack)> feeds = [](UpdateTrack track) {
        return UpdateFeed::feedURLs(track);
    };
    std::string keyText = Minisign::builtInKeyText();
    std::filesystem::path workRoot = UpdateEngine::workRoot();
    // Hands the verified package to the desktop's installer, and calls `taken`, on the main thread,
    // with whether anything took it.
    std::function<void(const std::filesystem::path&, std::function<void(bool)> taken)> openPackage;
    // Ends the program once the package was handed on.
    std::function<void()> quit;
};

class Updater {
public:
    using Track = UpdateTrack;
    using Release = UpdateRelease;
    using Look = UpdateLook::Value;

    struct Hidden {
        bool operator==(const Hidden&) const = default;
    };
    struct Available {
        bool operator==(const Available&) const = default;
    };
    struct Downloading {
        int percent = 0;
        double done = 0;  // megabytes
        double total = 0; // megabytes
        bool operator==(const Downloading&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    using State = std::variant<Hidden, Available, Downloading, Ready, Failed>;

    using Setup = UpdaterSetup;

    explicit Updater(std::shared_ptr<Prefs> prefs = nullptr, Setup setup = {});
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    const State& state() const { return state_; }
    const Look& look() const { return look_; }
    const std::optional<Release>& release() const { return release_; }
    const std::optional<std::filesystem::path>& installed() const { return installed_; }
    const std::shared_ptr<Prefs>& prefs() const { return prefs_; }
    const std::string& installedVersion() const { return setup.installedVersion; }

    // Publishes a new state; every observer hears of each change.
    void publish(State state);
    // Calls `observer` after every change of the state, the look or the release until `unobserve`
    // is given the answer.
    int observe(std::function<void(const State&)> observer);
    void unobserve(int token);

    // The track in effect: the stored choice, else the build's numbers.
    Track track() const;
    // Whether this build reads any feed at all (a source build reads none); a pretended offer
    // stands for one that does.
    bool hasFeed() const;

    // A check now, then one every 30 minutes; a second call adds no second timer.
    void start();
    // One pass over the feeds of the track, then publishes; `done` runs on the main thread after.
    void check(std::function<void()> done = {});
    // Stores the track, forgets the offer and checks again.
    void setTrack(Track track, std::function<void()> done = {});
    // True when the offered release is older than this build (the way back from a beta to stable).
    bool isStepBack() const;

    // Downloads and checks the offered release (returns at once; progress comes as published
    // states); `finished` runs when the attempt ends, at once when there is nothing to run.
    void download(std::function<void()> finished = {});
    // Hands the verified package on and, once it was taken, quits; acts only in `ready`.
    void install();

    // A sample offer (1.15.3) in the given state, for the settings window's pictures.
    void pretend(State state);

    static constexpr double kCheckInterval = 1800;

    Setup setup;

private:
    void finishCheck(Track noted, std::vector<std::optional<Release>> answers);
    void announce();
    void pollProgress(std::shared_ptr<UpdateEngine::Progress> progress, int attempt);

    std::shared_ptr<Prefs> prefs_;
    State state_ = Hidden{};
    Look look_ = UpdateLook::NotYet{};
    std::optional<Release> release_;
    std::optional<std::filesystem::path> installed_;
    std::vector<std::pair<int, std::function<void(const State&)>>> observers_;
    int nextToken_ = 1;
    bool started_ = false;
    bool pretending_ = false;
    int attempt_ = 0; // the download whose progress is shown
    std::shared_ptr<Updater*> self_;
};

} // namespace roza
