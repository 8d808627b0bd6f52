/*
 * Compares the sound catalogue and its WAV files with what Sounds itself declares, then drives a
 * private Sounds service, then tests the path and search sound rules. The service's output goes
 * into a list and its time comes from a variable, so cooldowns are tested by setting the clock
 * instead of waiting. Those rows share one service, and a play in one row can hold back a cue in
 * the next, so their order and times belong together. The search checks run on real time. A
 * catalogue that cannot be read ends the group early.
 */
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "kit/Sounds.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/FullView/plain/ViewerRules.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;

// A number of the catalogue, whole or not.
std::optional<double> numberOf(const JSONValue* value) {
    // A null pointer gives no number, so callers can pass a lookup straight in without testing it
    // first.
    if (!value) return std::nullopt;
    // Whole and fractional numbers are read through different calls, so 180 and 0.78 both need to
    // be tried for.
    if (const auto whole = value->integerValue()) return double(*whole);
    if (const auto* number = value->numberValue()) return number->value;
    return std::nullopt;
}

// Null for a missing value as well as for one that is not text, so callers test the pointer once
// before reading it.
const std::string* textOf(const JSONValue* value) { return value ? value->stringValue() : nullptr; }

// A set, so the order of the catalogue's members does not matter. A value that is not an object
// gives an empty set.
std::set<std::string> keysOf(const JSONValue& object) {
    std::set<std::string> keys;
    if (const auto* members = object.objectValue())
        for (const auto& member : *members) keys.insert(member.key);
    return keys;
}

// Two names a and b give ["a", "b"], and no names give []. It is used to put the failing names
// into a check's label.
std::string listed(const std::vector<std::string>& names) {
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", \"" : "\"") + names[i] + "\"";
    return text + "]";
}

// Answers true for a missing or malformed entry too, so the caller can simply collect the names of
// the events that are wrong.
bool soundEventDiffers(Sounds::Event event, const JSONValue& events) {
    const JSONValue* entry = events.valueForKey(Sounds::rawName(event));
    if (!entry || !entry->objectValue()) return true;
    const Sounds::Cue& cue = Sounds::cue(event);
    const std::string* name = textOf(entry->valueForKey("name"));
    if (!name || *name != Sounds::rawName(cue.sound)) return true;
    if (numberOf(entry->valueForKey("volume")) != cue.volume) return true;
    if (numberOf(entry->valueForKey("cooldown")) != cue.cooldown) return true;
    const std::string* group = textOf(entry->valueForKey("group"));
    // Both sides must agree on having a group: a cue with one needs the same text in the
    // catalogue, and a cue without one must find none there.
    if (cue.group) return !group || *group != *cue.group;
    return group != nullptr;
}

// A tone that has no sound in the app fails here, as does one absent from the catalogue. The null
// tests run along the chain, so a missing toast section ends as false.
bool toastToneMatches(ToastTone tone, const char* name, const JSONValue* toast) {
    const auto expected = Sounds::toastSound(tone);
    const JSONValue* tones = toast ? toast->valueForKey("tones") : nullptr;
    const JSONValue* entry = tones ? tones->valueForKey(name) : nullptr;
    if (!expected || !entry) return false;
    const std::string* sound = textOf(entry->valueForKey("name"));
    return sound && *sound == Sounds::rawName(expected->first) &&
           numberOf(entry->valueForKey("volume")) == expected->second;
}

// A WAV file's sample rate, channels and frames, from its header.
struct WaveFacts {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;
    // One frame holds one sample for each channel, so a stereo pair counts once.
    std::uint64_t frames = 0;
};

std::optional<WaveFacts> readWave(const fs::path& file) {
    const auto bytes = readFile(file);
    // The size is tested first, since both tags lie within the first 12 bytes.
    if (!bytes || bytes->size() < 12 || bytes->compare(0, 4, "RIFF") != 0 || bytes->compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    const auto u16 = [&](std::size_t at) {
        // WAV numbers have their low byte first. The cast to an unsigned byte matters where char
        // is signed: a byte such as 0x80 would otherwise turn negative and fill the upper bits
        // with ones.
        return std::uint16_t(std::uint8_t((*bytes)[at]) | std::uint8_t((*bytes)[at + 1]) << 8);
    };
    // The low half comes first, so the bytes 80 BB 00 00 read as 0xBB80, which is 48000.
    const auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    WaveFacts facts;
    std::uint16_t bits = 0;
    bool format = false;
    std::optional<std::uint32_t> data;
    // The first chunk starts after the 12 bytes of the file header. Each turn needs at least the 8
    // bytes of a chunk's name and size.
    for (std::size_t at = 12; at + 8 <= bytes->size();) {
        const std::string id = bytes->substr(at, 4);
        const std::uint32_t size = u32(at + 4);
        // The last field read is the two bytes at offset 22, so the chunk must reach at least 24
        // bytes from its start.
        if (id == "fmt " && at + 24 <= bytes->size()) {
            facts.channels = u16(at + 10);
            facts.rate = u32(at + 12);
            bits = u16(at + 22);
            format = true;
        } else if (id == "data") {
            data = size;
        }
        // Chunks are padded to an even length, and the padding is not part of the stated size. A
        // body of 5 bytes therefore moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    if (!format || !data || bits == 0 || facts.channels == 0) return std::nullopt;
    // For 16-bit mono, 96000 bytes of data over 2 bytes a frame give 48000 frames, one second at
    // 48 kHz.
    facts.frames = *data / (std::uint64_t(bits / 8) * facts.channels);
    return facts;
}

// True for a file that is missing or unreadable and for one the catalogue gives no length for, as
// well as for the wrong format.
bool soundFileFaulty(Sounds::Sound sound, const JSONValue& files) {
    const auto facts = readWave(Sounds::folder() / (std::string(Sounds::rawName(sound)) + ".wav"));
    const JSONValue* entry = files.valueForKey(Sounds::rawName(sound));
    const auto frames = numberOf(entry ? entry->valueForKey("frames") : nullptr);
    if (!facts || !frames) return true;
    if (facts->rate != 48000 || facts->channels != 1) return true;
    // Both lengths are turned into seconds and may differ by a thousandth, about 48 frames at this
    // rate.
    return std::abs(double(facts->frames) / facts->rate - *frames / 48000) > 0.001;
}

struct Played {
    Sounds::Sound sound;
    float volume;
};

// False when the catalogue cannot be read: the group ends there.
bool catalogueAndServiceChecks(const fs::path& folder) {
    const auto text = readFile(Sounds::folder() / "sounds.json");
    const auto catalogue = text ? JSONValue::decode(*text) : std::nullopt;
    const JSONValue* events = catalogue ? catalogue->valueForKey("events") : nullptr;
    if (!events || !events->objectValue()) {
        // Reports a failure before leaving, so an unreadable catalogue does not pass in silence.
        check("sounds.json reads", false);
        return false;
    }

    std::set<std::string> eventNames;
    for (Sounds::Event event : Sounds::allEvents()) eventNames.insert(std::string(Sounds::rawName(event)));
    // The sets catch a name that only one side has. The fixed 17 also fails when an event is added
    // to both sides, until the number here is changed.
    check("the same 17 events as sound.ts", keysOf(*events) == eventNames && events->objectValue()->size() == 17);
    std::vector<std::string> differing;
    for (Sounds::Event event : Sounds::allEvents())
        if (soundEventDiffers(event, *events)) differing.emplace_back(Sounds::rawName(event));
    // The label grows a list of the events that differ, so a failure names them without a second
    // run.
    check(differing.empty() ? std::string("each event's sound, volume, cooldown and group are sound.ts's")
                            : "each event's sound, volume, cooldown and group are sound.ts's: not " + listed(differing),
          differing.empty());
    check("the master level starts at sound.ts's 0.78", numberOf(catalogue->valueForKey("masterLevel")) == 0.78);
    const JSONValue* toast = catalogue->valueForKey("toast");
    check("toast tones wait sound.ts's 180 ms", toast && numberOf(toast->valueForKey("cooldown")) == 180);
    check("each toast tone is sound.ts's sound at its volume", toastToneMatches(ToastTone::success, "success", toast) &&
                                                                   toastToneMatches(ToastTone::error, "error", toast) &&
                                                                   toastToneMatches(ToastTone::info, "info", toast) &&
                                                                   toastToneMatches(ToastTone::quiet, "quiet", toast));
    const JSONValue* silent = toast ? toast->valueForKey("silent") : nullptr;
    const auto* silentList = silent ? silent->arrayValue() : nullptr;
    // The list must hold exactly one entry, "default"; a second silent tone would fail.
    check("a plain toast is silent, as sound.ts's", silentList && silentList->size() == 1 &&
                                                        textOf(&silentList->front()) &&
                                                        *textOf(&silentList->front()) == "default");

    const JSONValue* files = catalogue->valueForKey("files");
    if (!files || !files->objectValue()) {
        check("sounds.json lists its files", false);
        return false;
    }
    std::set<std::string> soundNames;
    for (Sounds::Sound sound : Sounds::allSounds()) soundNames.insert(std::string(Sounds::rawName(sound)));
    check("one file for each sound the app plays, no more", keysOf(*files) == soundNames);
    std::vector<std::string> faulty;
    for (Sounds::Sound sound : Sounds::allSounds())
        if (soundFileFaulty(sound, *files)) faulty.emplace_back(Sounds::rawName(sound));
    check(faulty.empty() ? std::string("every sound loads, 48 kHz mono, its full length")
                         : "every sound loads, 48 kHz mono, its full length: not " + listed(faulty),
          faulty.empty());

    // The service under test: a private one, its clock and output the group's.
    auto prefs = Prefs::open(folder / "prefs.json");
    // The empty environment table keeps this service audible, unlike the ones made further down
    // with a variable set.
    Sounds sounds({}, prefs);
    std::vector<Played> played;
    double clock = 0;
    sounds.output = [&played](Sounds::Sound sound, float volume) { played.push_back({sound, volume}); };
    sounds.now = [&clock] { return clock; };
    using E = Sounds::Event;
    using S = Sounds::Sound;
    // Each step: the clock, the calls, and how many plays the list must have grown by since the row began.
    struct Step {
        double at;
        std::function<void()> calls;
        std::size_t grown;
    };
    // Runs the steps in order and stops at the first wrong count. Counts run from the start of the
    // row, not from the step before, so 1, 1, 2 means play, silence, play. The clock and the
    // cooldowns are not reset between rows.
    const auto row = [&](const char* label, std::vector<Step> steps, std::function<bool()> extra = {}) {
        const std::size_t before = played.size();
        bool ok = true;
        for (auto& step : steps) {
            clock = step.at;
            step.calls();
            if (played.size() != before + step.grown) {
                ok = false;
                break;
            }
        }
        check(label, ok && (!extra || extra()));
    };
    const auto event = [&sounds](E e) { return [&sounds, e] { sounds.playEvent(e); }; };
    const auto lastIs = [&played](S sound) {
        return [&played, sound] { return !played.empty() && played.back().sound == sound; };
    };
    const auto lastVolume = [&played](double volume) {
        // The service hands its volume over as a float while the expected value is a double, so a
        // tiny difference is allowed.
        return [&played, volume] { return !played.empty() && std::abs(played.back().volume - volume) < 0.000001; };
    };
    row("a sound plays on a fresh start", {{1000, event(E::navigation), 1}}, lastIs(S::press));
    // The play at 1000 holds navigation back for 300 ms: 1299 is silent and 1300 plays. The play
    // at 1300 then starts the wait that the next row relies on.
    row("the same event waits out its cooldown", {{1299, event(E::navigation), 0}, {1300, event(E::navigation), 1}});
    // itemOpen at 1400 is only 100 ms after navigation played, so it is held back; at 1600 the
    // shared 300 ms are over.
    row("one group shares one cooldown (navigation and item open)",
        {{1400, event(E::itemOpen), 0}, {1600, event(E::itemOpen), 1}});
    row("other groups do not wait", {{1600,
                                      [&] {
                                          sounds.playEvent(E::panelOpen);
                                          sounds.playEvent(E::aiSend);
                                          sounds.playEvent(E::onboardingTap);
                                      },
                                      3}});
    row("a panel open then close inside 220 ms is one sound",
        {{2000, event(E::panelOpen), 1}, {2100, event(E::panelClose), 1}});
    // The held-back tick at 3039 must not start a new wait, or the one at 3040, 40 ms after the
    // first, would be silent too.
    row("a slider ticks at most every 40 ms",
        {{3000, event(E::sliderStep), 1}, {3039, event(E::sliderStep), 1}, {3040, event(E::sliderStep), 2}});
    const auto toastOf = [&sounds](ToastTone tone) { return [&sounds, tone] { sounds.playToast(tone); }; };
    // 4180 is 180 ms after the first tone and only 80 after the held-back one, so the wait runs
    // from the last tone that played. At 5000 the wait is long over, so the silence comes from the
    // default tone itself.
    row("toast tones: one every 180 ms, plain ones silent", {{4000, toastOf(ToastTone::success), 1},
                                                             {4100, toastOf(ToastTone::error), 1},
                                                             {4180, toastOf(ToastTone::error), 2},
                                                             {5000, toastOf(ToastTone::defaultTone), 2}});
    row("a plain sound has no cooldown", {{6000,
                                           [&] {
                                               sounds.playSound(S::success, 1);
                                               sounds.playSound(S::success, 1);
                                           },
                                           2}});
    // The expected volume is 0.34 × 0.78 = 0.2652.
    row("a cue plays at its volume times the 0.78 master", {{10000, event(E::navigation), 1}}, lastVolume(0.34 * 0.78));

    sounds.level = 0.5;
    // 0.19 at a level of 0.5 stands for a cue volume of 0.38.
    row("a new level is heard from the next cue", {{11000, event(E::inlineError), 1}},
        [&] { return lastVolume(0.19)() && lastIs(S::error)(); });
    // playSound's own 0.5 times the level 0.5 gives 0.25. It shares the time 11000 with the row
    // before and must still play, as plain sounds do not wait.
    row("Settings' turn-on sound is half volume times the level",
        {{11000, [&] { sounds.playSound(S::success, 0.5); }, 1}}, lastVolume(0.25));
    sounds.level = 1;
    row("the level stops at 1", {{12000, [&] { sounds.playSound(S::droplet, 1); }, 1}}, lastVolume(1));
    sounds.level = 0;
    row("at 0 nothing plays", {{13000, [&] { sounds.playSound(S::chime, 1); }, 0}});

    // The preference rule of the level.
    bool levels = true;
    {
        auto rule = Prefs::open(folder / "levels.json");
        Sounds reader({}, rule);
        reader.readPrefs(rule);
        levels = levels && reader.level == 0.78;
        // Text in place of a number must fall back to the default, and 3.5 must come down to 1.
        // readPrefs is called after each change so that the level reflects it.
        rule->set(PrefKeys::interfaceSoundLevel, JSONValue::string("loud"));
        reader.readPrefs(rule);
        levels = levels && reader.level == 0.78;
        rule->set(PrefKeys::interfaceSoundLevel, JSONValue::number(3.5));
        reader.readPrefs(rule);
        levels = levels && reader.level == 1;
    }
    check("prefs: a missing level is 0.78, a wrong one too, a big one 1", levels);

    prefs->set(PrefKeys::interfaceSoundLevel, JSONValue::number(0.6));
    prefs->set(PrefKeys::interfaceSounds, JSONValue::boolean(false));
    // Level and switch are read together, so the level is expected to be 0.6 even while sounds are
    // off.
    sounds.readPrefs(prefs);
    std::size_t before = played.size();
    clock = 20000;
    sounds.playEvent(E::navigation);
    sounds.playSound(S::toggle, 1);
    sounds.playToast(ToastTone::success);
    check("off: no cue, no sound, no toast", played.size() == before && !sounds.enabled && sounds.level == 0.6);
    prefs->set(PrefKeys::interfaceSounds, JSONValue::boolean(true));
    sounds.readPrefs(prefs);
    before = played.size();
    // The same instant as the skipped navigation cue. Had that cue started its 300 ms wait, this
    // one would be silent.
    clock = 20000;
    sounds.playEvent(E::navigation);
    check("a cue skipped while off does not start a cooldown", played.size() == before + 1);

    // No readPrefs here: the constructor alone has to set the defaults.
    Sounds fresh({}, Prefs::open(folder / "fresh.json"));
    check("a fresh prefs file has sounds on at 0.78", fresh.enabled && fresh.level == 0.78);

    // One variable at a time, so each has to be enough by itself. prefs has sounds switched on
    // again by now, so the silence can only come from the environment.
    for (const auto& [variable, value] : std::vector<std::pair<std::string, std::string>>{
             {"ROZA_SNAPSHOT", (folder / "x.png").string()}, {"ROZA_SELFTEST", "sounds"}}) {
        EnvironmentTable environment;
        environment[variable] = value;
        Sounds quiet(environment, prefs);
        int count = 0;
        quiet.output = [&count](Sounds::Sound, float) { ++count; };
        quiet.playEvent(E::navigation);
        quiet.playSound(S::toggle, 1);
        quiet.playToast(ToastTone::error);
        check(variable + " is silent", count == 0 && quiet.quiet());
    }
    check("this run's own sounds are silent", Sounds::shared().quiet());
    return true;
}

void pathAndSearchChecks() {
    using ViewerRules::pathChangePlays;
    check("All → Saved → Trash → Recently used each play", pathChangePlays("/", "/saved") &&
                                                               pathChangePlays("/saved", "/trash") &&
                                                               pathChangePlays("/trash", "/recent"));
    // Boards and tags have the same path as All, so opening one from All is no change of path.
    check("boards and tags are silent from All", !pathChangePlays("/", "/"));
    check("a board from Saved plays (the path goes back to /)", pathChangePlays("/saved", "/"));
    // The rule depends on direction: going to an item path is silent, coming back from it plays.
    check("opening an item is its own sound; leaving it plays",
          !pathChangePlays("/", "/item/a1") && pathChangePlays("/item/a1", "/"));

    // When the sound came is judged by the time it came, not by a look at 200 ms, which a loaded
    // machine can run late, after the sound.
    using Clock = std::chrono::steady_clock;
    int fired = 0;
    std::optional<Clock::time_point> firstSound;
    // fired and firstSound are declared before the cue, which holds references to them, so they
    // outlive it.
    SearchSettledCue cue([&] {
        ++fired;
        if (!firstSound) firstSound = Clock::now();
    });
    cue.queryChanged("po");
    // Comes straight after the first query and has to replace it; two sounds would mean that both
    // waits had run out.
    cue.queryChanged("pos");
    // Taken just after the last query, so the measured gap can be a little under 350 ms. The check
    // therefore asks for 340.
    const Clock::time_point typed = Clock::now();
    waitRunningEvents([&fired] { return fired > 0; }, kPatience);
    sleepFor(450); // a second sound would have come by now
    check("search: nothing while typing, one sound 350 ms after",
          fired == 1 && firstSound && *firstSound - typed >= std::chrono::milliseconds(340));
    // The query ends where it began, at a search that has already sounded, so the count must stay
    // at 1.
    cue.queryChanged("pos ");
    cue.queryChanged("pos");
    sleepFor(450);
    check("search: the same search again is silent", fired == 1);
    cue.queryChanged("");
    cue.queryChanged("pos");
    sleepFor(450);
    // Two in total: the first sound and one more. The clearing adds none of its own, as the next
    // query follows at once.
    check("search: after clearing, the same search sounds again", fired == 2);
}

} // namespace

void sounds() {
    // The random part of the name keeps runs apart, so no run finds preferences left by another
    // and the checks on missing values hold.
    const fs::path folder = Places::temporary() / ("roza-selftest-sounds-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    // The path and search checks run only if the catalogue could be read. The folder is removed
    // either way, once the services and preferences made in the helper are out of scope.
    if (catalogueAndServiceChecks(folder)) pathAndSearchChecks();
    removeFolder(folder);
}

} // namespace roza::SelfTest
