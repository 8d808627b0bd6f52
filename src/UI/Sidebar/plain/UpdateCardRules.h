#pragma once

// What the sidebar's update card shows for the updater's state: one line ("Install update",
// "Updating 24%", "Restart to update", "Retry update"), the pretend states of ROZA_FAKE_UPDATE for
// snapshots and their pretend download, and the one text of a size in megabytes.

#include "updates/Updater.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace roza::UpdateCard {

struct Available {
    bool operator==(const Available&) const = default;
};
struct Downloading {
    int percent = 0;
    double done = 0;
    double total = 0;
    bool operator==(const Downloading&) const = default;
};
struct Ready {
    bool operator==(const Ready&) const = default;
};
struct Failed {
    bool operator==(const Failed&) const = default;
};
using Shown = std::variant<Available, Downloading, Ready, Failed>;

// The pretended state a value of ROZA_FAKE_UPDATE names: "available", "downloading" (24 %, 9.6 of
// 12.8 MB), "ready" or "failed"; none for any other value.
std::optional<Shown> fakeState(const std::optional<std::string>& value);
// What the card shows: the pretended state when there is one; else the updater's (none when hidden);
// while `asked`, an offered or failed state shows as a download at 0 so a press answers at once.
std::optional<Shown> shown(const std::optional<Shown>& fake, const Updater::State& state, bool asked);
// The card's one line.
std::string line(const Shown& shown);
// One step of the pretend download, 0.2 s after the last: 8 points more, `ready` past 99.
Shown fakeStep(const Downloading& downloading);
// A size in megabytes with one decimal: "9.6 MB".
std::string sizeText(double megabytes);

inline constexpr double kFakeStepSeconds = 0.2;

} // namespace roza::UpdateCard
