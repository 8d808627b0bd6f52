/*
 * Decides what the update card shows and how it reads, with functions that keep no state. A
 * pretended state wins over the updater's, and fakeStep moves a pretended download on until it
 * turns into Ready.
 */
#include "UI/Sidebar/plain/UpdateCardRules.h"

#include "base/Text.h"

#include <cmath>

namespace roza::UpdateCard {

// An unset value equals none of the names, so it gives no pretended state.
std::optional<Shown> fakeState(const std::optional<std::string>& value) {
    if (value == "available") return Available{};
    if (value == "downloading") return Downloading{24, 9.6, 12.8};
    if (value == "ready") return Ready{};
    if (value == "failed") return Failed{};
    return std::nullopt;
}

std::optional<Shown> shown(const std::optional<Shown>& fake, const Updater::State& state, bool asked) {
    if (fake) return fake;
    if (std::holds_alternative<Updater::Hidden>(state)) return std::nullopt;
    // A running download is tested before `asked`, so the updater's real progress replaces the
    // instant 0 % once it reports any.
    if (const auto* downloading = std::get_if<Updater::Downloading>(&state))
        return Downloading{downloading->percent, downloading->done, downloading->total};
    if (std::holds_alternative<Updater::Ready>(state)) return Ready{};
    // Offered or failed: a press shows as a download at once, before the updater moves.
    if (asked) return Downloading{};
    if (std::holds_alternative<Updater::Available>(state)) return Available{};
    return Failed{};
}

std::string line(const Shown& shown) {
    if (std::holds_alternative<Available>(shown)) return "Install update";
    if (const auto* downloading = std::get_if<Downloading>(&shown))
        return "Updating " + std::to_string(downloading->percent) + "%";
    if (std::holds_alternative<Ready>(shown)) return "Restart to update";
    return "Retry update";
}

Shown fakeStep(const Downloading& downloading) {
    // From 24 the steps climb to 96; the next, 104, is past 99 and gives Ready.
    const int percent = downloading.percent + 8;
    if (percent > 99) return Ready{};
    // Rounded to one decimal: 40 % of 12.8 is 51.2 tenths, rounded to 51, so 5.1.
    const double done = std::round(percent * downloading.total / 10) / 10;
    return Downloading{percent, done, downloading.total};
}

std::string sizeText(double megabytes) {
    // Written without the C locale's decimal mark: always "9.6", never "9,6".
    const std::string number = decimalText(megabytes, 1);
    // An empty number reads as "0.0 MB", so the unit does not stand alone.
    return (number.empty() ? std::string("0.0") : number) + " MB";
}

} // namespace roza::UpdateCard
