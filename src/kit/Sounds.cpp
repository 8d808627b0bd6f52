/*
 * Turns interface events and toast tones into short WAV sounds. An event is looked up in a fixed
 * table for its sound, volume and cooldown, passes the cooldown gate, is scaled by the user's
 * level and ends in a pool of Qt players; toasts take the same path under a key of their own. No
 * lock guards the instance's state, so it is used from the main thread, and the preload thread
 * only reads files. The pool is built once, by the preload or by the first sound that needs it.
 * The search cue at the end stands apart: a debounce that calls back when typing rests.
 */
#include "kit/Sounds.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "desktop/QtMainActor.h"
#include "prefs/Prefs.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

namespace roza {

namespace {

struct SoundName {
    Sounds::Sound sound;
    std::string_view raw;
};
// Rows stand in enumerator order, because rawName indexes the table by the enum's value: droplet
// is 2 and must be the third row. The raw name is also the base name of the WAV file, so the two
// have to be renamed together.
constexpr SoundName soundNames[] = {
    {Sounds::Sound::bloom, "bloom"},   {Sounds::Sound::chime, "chime"},     {Sounds::Sound::droplet, "droplet"},
    {Sounds::Sound::error, "error"},   {Sounds::Sound::loading, "loading"}, {Sounds::Sound::page, "page"},
    {Sounds::Sound::press, "press"},   {Sounds::Sound::pulse, "pulse"},     {Sounds::Sound::ready, "ready"},
    {Sounds::Sound::scan, "scan"},     {Sounds::Sound::success, "success"}, {Sounds::Sound::tick, "tick"},
    {Sounds::Sound::toggle, "toggle"},
};

struct EventRow {
    Sounds::Event event;
    std::string_view raw;
    Sounds::Cue cue;
};

// Rows follow the order of Sounds::Event, which cue and rawName use as an index; a row out of
// place would give an event another one's cue. Events with the same group share one cooldown
// clock, so a panel-close 100 ms after a panel-open stays silent (100 < 220). An event without a
// group is timed under its raw name.
const std::vector<EventRow>& eventRows() {
    using E = Sounds::Event;
    using S = Sounds::Sound;
    static const std::vector<EventRow> rows = {
        {E::navigation, "navigation", {S::press, 0.34, 300, "navigation"}},
        {E::itemOpen, "item-open", {S::page, 0.38, 300, "navigation"}},
        {E::searchSettled, "search-settled", {S::scan, 0.26, 650, std::nullopt}},
        {E::panelOpen, "panel-open", {S::bloom, 0.30, 220, "panel"}},
        {E::panelClose, "panel-close", {S::droplet, 0.30, 220, "panel"}},
        {E::aiSend, "ai-send", {S::pulse, 0.32, 300, "ai"}},
        {E::aiReady, "ai-ready", {S::ready, 0.36, 300, "ai"}},
        {E::aiStop, "ai-stop", {S::droplet, 0.30, 300, "ai"}},
        {E::boardImportStart, "board-import-start", {S::loading, 0.32, 600, std::nullopt}},
        {E::boardImportReady, "board-import-ready", {S::success, 0.34, 800, "board-result"}},
        {E::boardImportError, "board-import-error", {S::error, 0.38, 800, "board-result"}},
        {E::onboardingStep, "onboarding-step", {S::success, 0.34, 500, "onboarding"}},
        {E::onboardingTap, "onboarding-tap", {S::tick, 0.30, 60, std::nullopt}},
        {E::onboardingComplete, "onboarding-complete", {S::chime, 0.34, 500, "onboarding"}},
        {E::inlineSuccess, "inline-success", {S::success, 0.34, 500, "inline-result"}},
        {E::inlineError, "inline-error", {S::error, 0.38, 500, "inline-result"}},
        {E::sliderStep, "slider-step", {S::tick, 0.22, 40, std::nullopt}},
    };
    return rows;
}

} // namespace

const std::vector<Sounds::Sound>& Sounds::allSounds() {
    static const std::vector<Sound> all = [] {
        std::vector<Sound> out;
        for (const auto& row : soundNames) out.push_back(row.sound);
        return out;
    }();
    return all;
}

const std::vector<Sounds::Event>& Sounds::allEvents() {
    static const std::vector<Event> all = [] {
        std::vector<Event> out;
        for (const auto& row : eventRows()) out.push_back(row.event);
        return out;
    }();
    return all;
}

// There is no bounds check, so the value must be a declared enumerator; the same holds for the
// event overload and for cue.
std::string_view Sounds::rawName(Sound sound) { return soundNames[static_cast<int>(sound)].raw; }

std::string_view Sounds::rawName(Event event) { return eventRows()[static_cast<std::size_t>(event)].raw; }

std::optional<Sounds::Sound> Sounds::soundNamed(std::string_view raw) {
    for (const auto& row : soundNames)
        if (row.raw == raw) return row.sound;
    return std::nullopt;
}

std::optional<Sounds::Event> Sounds::eventNamed(std::string_view raw) {
    for (const auto& row : eventRows())
        if (row.raw == raw) return row.event;
    return std::nullopt;
}

// The reference points into the static table, so it stays valid after the call.
const Sounds::Cue& Sounds::cue(Event event) { return eventRows()[static_cast<std::size_t>(event)].cue; }

// These volumes come before the user's level, which playSound applies: at level 0.78 an info
// toast's 0.4 is played at 0.312.
std::optional<std::pair<Sounds::Sound, double>> Sounds::toastSound(ToastTone tone) {
    switch (tone) {
    case ToastTone::defaultTone:
        return std::nullopt;
    case ToastTone::success:
        return std::pair{Sound::success, 1.0};
    case ToastTone::info:
        return std::pair{Sound::loading, 0.4};
    case ToastTone::error:
        return std::pair{Sound::error, 1.0};
    case ToastTone::quiet:
        return std::pair{Sound::droplet, 0.45};
    }
    return std::nullopt;
}

Sounds::Sounds(const EnvironmentTable& environment, std::shared_ptr<Prefs> prefs)
    : alive_(std::make_shared<bool>(true)) {
    quiet_ = environment.count("ROZA_SNAPSHOT") || environment.count("ROZA_SELFTEST") ||
             environment.count("ROZA_SPEED_REPORT");
    // A quiet instance without preferences passes null on, which readPrefs ignores, so the
    // defaults stay: enabled, at level 0.78.
    if (quiet_ || prefs) {
        readPrefs(prefs);
        return;
    }
    readPrefs(Prefs::load(Channel::current()));
}

Sounds::~Sounds() { *alive_ = false; }

Sounds& Sounds::shared() {
    // Never deleted, so its players are not torn down during static destruction, when the Qt
    // application may already be gone.
    static Sounds* instance = new Sounds(Environment::snapshot(), nullptr);
    return *instance;
}

// The bound main actor is tried before the Qt application's thread, and with neither to post to,
// the calling thread runs the body itself. A posted body runs after this call has returned, so
// whatever it captures must live until then.
void Sounds::onMain(std::function<void(Sounds&)> body) {
    if (MainActor::isMainThread()) {
        body(shared());
        return;
    }
    if (MainActor::isBound()) {
        MainActor::post([body = std::move(body)] { body(shared()); });
        return;
    }
    auto* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        postToQtApplication([body = std::move(body)] { body(shared()); });
        return;
    }
    // Nothing else is the main thread: this one is.
    body(shared());
}

double Sounds::uptimeMilliseconds() { return monotonicSeconds() * 1000; }

void Sounds::readPrefs(const std::shared_ptr<Prefs>& prefs) {
    if (!prefs) return;
    enabled = prefs->flag(PrefKeys::interfaceSounds);
    level = prefs->number(PrefKeys::interfaceSoundLevel);
}

// Only a pass stamps the time; a refused attempt does not prolong the wait. With a cooldown of
// 300, plays at 0, 200 and 310 ms give pass, refuse, pass, since 310 is measured from 0. The
// cooldown is that of the cue now asking, not of the one that last stamped the key.
bool Sounds::passCooldown(const std::string& key, double cooldown) {
    const double clock = now();
    if (auto it = lastPlayed.find(key); it != lastPlayed.end() && clock - it->second < cooldown) return false;
    lastPlayed[key] = clock;
    return true;
}

void Sounds::playEvent(Event event) {
    if (!enabled) return;
    const Cue& c = cue(event);
    const std::string key = c.group ? *c.group : std::string(rawName(event));
    // The stamp is made before playSound looks at loudness, so an event at level zero or in a
    // quiet run still uses up its cooldown. With the switch off nothing is stamped.
    if (!passCooldown(key, c.cooldown)) return;
    playSound(c.sound, c.volume);
}

void Sounds::playSound(Sound sound, double volume) {
    if (!enabled) return;
    // NaN and negative volumes become silence and anything above 1 becomes 1. A navigation cue of
    // 0.34 at level 0.78 gives a loudness of about 0.265.
    const double kept = std::isnan(volume) || volume < 0 ? 0.0 : std::min(volume, 1.0);
    const float loudness = static_cast<float>(kept * std::clamp(level, 0.0, 1.0));
    // Leaving here keeps silent and quiet plays from reaching `output` or loading the players.
    if (!(loudness > 0) || quiet_) return;
    if (output) {
        output(sound, loudness);
        return;
    }
    speakers().play(sound, loudness);
}

void Sounds::playToast(ToastTone tone) {
    if (!enabled) return;
    const auto played = toastSound(tone);
    if (!played) return;
    if (!passCooldown("toast", toastCooldown)) return;
    playSound(played->first, played->second);
}

std::filesystem::path Sounds::folder() {
    // The install tree keeps the sounds in the shared data folder beside the program's own folder;
    // a build tree runs them from the source tree.
    if (QCoreApplication::instance()) {
        const std::filesystem::path exe = QCoreApplication::applicationDirPath().toStdString();
        std::error_code error;
        // The error_code overload makes a folder that can't be examined count as absent instead of
        // throwing, so the search moves on to the next place.
        for (const auto& candidate : {exe / ".." / "share" / "roza" / "sounds", exe / "sounds"})
            if (std::filesystem::is_directory(candidate, error)) return candidate.lexically_normal();
    }
    return std::filesystem::path(ROZA_SOURCE_DIR) / "Resources" / "Sounds";
}

Speakers& Sounds::speakers() {
    // Without a finished preload the loading happens right here, on the calling thread, and the
    // first sound waits for it.
    if (!loaded_) loaded_ = std::make_unique<Speakers>(Speakers::loadAll(folder()));
    return *loaded_;
}

void Sounds::preload() {
    if (quiet_ || loaded_) return;
    // The players are Qt objects that belong to the main thread, so only the file reading happens
    // away from it; the players are made when the bytes are back on the main thread.
    std::weak_ptr<bool> alive = alive_;
    const auto where = folder();
    std::thread([this, alive, where] {
        // Reading every file once leaves its bytes in memory for the players made next.
        for (Sound sound : allSounds()) {
            std::ifstream file(where / (std::string(rawName(sound)) + ".wav"), std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        }
        // The instance may have been destroyed while the files were read, so the flag is checked
        // before any member is touched. The second look at `loaded_` matters too: a play may have
        // built the pool meanwhile, and replacing it would destroy players that are still
        // sounding.
        onMain([this, alive](Sounds&) {
            auto live = alive.lock();
            if (!live || !*live || loaded_) return;
            loaded_ = std::make_unique<Speakers>(Speakers::loadAll(folder()));
        });
    }).detach();
}

Speakers::Loaded Speakers::loadAll(const std::filesystem::path& folder) {
    Loaded loaded;
    // Without an output no player could ever sound, and each one made would say so on its own.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        static std::once_flag said;
        std::call_once(said, [] { std::fputs("No audio device detected\n", stderr); });
        return loaded;
    }
    for (Sounds::Sound sound : Sounds::allSounds()) {
        const auto path = folder / (std::string(Sounds::rawName(sound)) + ".wav");
        std::ifstream file(path, std::ios::binary);
        // A missing or empty file leaves its sound without an entry, and the other sounds still
        // load.
        if (!file.good() || file.peek() == std::ifstream::traits_type::eof()) continue;
        std::vector<std::shared_ptr<QSoundEffect>> players;
        for (int i = 0; i < 3; ++i) {
            auto player = std::make_shared<QSoundEffect>();
            player->setSource(QUrl::fromLocalFile(QString::fromStdString(path.string())));
            // A player that fails at once is left out, so a sound can end up with fewer than three
            // or with an empty list, which play treats like no entry.
            if (player->status() == QSoundEffect::Error) continue;
            players.push_back(std::move(player));
        }
        loaded.players[sound] = std::move(players);
    }
    return loaded;
}

Speakers::Speakers(Loaded loaded) : players_(std::move(loaded.players)) {}

std::size_t Speakers::playerCount(Sounds::Sound sound) const {
    auto it = players_.find(sound);
    return it == players_.end() ? 0 : it->second.size();
}

// Takes the first idle player, so quick repeats of a sound overlap instead of cutting each other
// off. When all are busy it takes the one after the last used: with three players and player 2
// used last, `next_` is 3, and 3 % 3 restarts player 0.
void Speakers::play(Sounds::Sound sound, float volume) {
    auto it = players_.find(sound);
    if (it == players_.end() || it->second.empty()) return;
    auto& list = it->second;
    std::size_t chosen = list.size();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i]->isPlaying()) {
            chosen = i;
            break;
        }
    if (chosen == list.size()) chosen = next_[sound] % list.size();
    next_[sound] = chosen + 1;
    auto& player = list[chosen];
    player->stop();
    player->setVolume(volume);
    player->play();
}

SearchSettledCue::SearchSettledCue(std::function<void()> fire)
    : fire_(std::move(fire)), alive_(std::make_shared<bool>(true)) {}

SearchSettledCue::~SearchSettledCue() {
    *alive_ = false;
    pending_.cancel();
}

// Each change drops the waiting cue first, even when the text turns out empty or already
// announced. After "foo" has settled, typing "foob" and going back to "foo" within 0.35 s
// therefore plays nothing. Clearing the field forgets the last query, so the same words sound
// again when typed anew.
void SearchSettledCue::queryChanged(const std::string& text) {
    pending_.cancel();
    pending_ = {};
    const std::string query = roza::trimmed(text);
    if (query.empty()) {
        last_.clear();
        return;
    }
    if (query == last_) return;
    std::weak_ptr<bool> alive = alive_;
    pending_ = KitTimers::after(0.35, [this, alive, query] {
        auto live = alive.lock();
        if (!live || !*live) return;
        // Recorded only when the wait runs out, so text passed through while typing does not count
        // as settled, and set before the callback so that last() is already current inside it.
        last_ = query;
        if (fire_) fire_();
    });
}

} // namespace roza
