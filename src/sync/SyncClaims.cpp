/*
 * Edits and queries one map from machine and incarnation to runs of change counters. Merging a
 * snapshot's claims puts runs in or takes them out, and reading changes takes ids out through
 * vouch, either directly or from retakeInto. An entry left without runs is dropped, so an empty
 * map means no id is noted and the lookups can return early. Merging has to see the holdings from
 * before the snapshot's claims are added to them, or those claims would look already held and none
 * would be noted.
 */
#include "sync/SyncClaims.h"

#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "sync/SyncMailbox.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace roza {

void ClaimedOnly::remove(const Key& key, const CounterRuns& counters) {
    auto found = runs_.find(key);
    if (found == runs_.end()) return;
    found->second = found->second.without(counters);
    if (found->second.empty()) runs_.erase(found);
}

void ClaimedOnly::merging(const SyncSeen& claims, std::string_view writer, const SyncSeen& held) {
    claims.forEachGroup([&](const std::string& mac, std::uint64_t incarnation, const CounterRuns& counters) {
        Key key{mac, incarnation};
        if (mac == writer) {
            remove(key, counters);
            return;
        }
        // With 1 to 5 held and 3 to 8 claimed, the fresh run is 6 to 8.
        CounterRuns fresh = counters.without(held.runsOf(MacID(mac), incarnation));
        if (!fresh.empty()) runs_[std::move(key)].insert(fresh);
    });
}

bool ClaimedOnly::contains(const ChangeID& id) const {
    if (runs_.empty()) return false;
    auto found = runs_.find(Key{id.mac.str(), id.incarnation});
    return found != runs_.end() && found->second.contains(id.counter);
}

CounterRuns ClaimedOnly::outOf(const MacID& mac, std::uint64_t incarnation, const CounterRuns& held) const {
    if (runs_.empty()) return held;
    auto found = runs_.find(Key{mac.str(), incarnation});
    // Held counters 1 to 10 with 4 to 6 noted here give 1 to 3 and 7 to 10.
    return found == runs_.end() ? held : held.without(found->second);
}

bool ClaimedOnly::holdsAnyOf(const std::string& noteName, std::string_view mac) const {
    if (runs_.empty()) return false;
    for (const auto& [incarnation, pairs] : SyncMailbox::noteRanges({noteName})) {
        auto found = runs_.find(Key{std::string(mac), incarnation});
        if (found == runs_.end()) continue;
        // Both ends of a run are inclusive, so two runs meet when each starts no later than the
        // other ends: 5 to 9 meets 9 to 12 at 9, but not 10 to 12.
        for (const auto& [first, last] : pairs)
            for (const CounterRuns::Run& run : found->second.runs())
                if (run.first <= last && first <= run.last) return true;
    }
    return false;
}

void ClaimedOnly::vouch(const ChangeID& id) {
    if (!runs_.empty()) remove(Key{id.mac.str(), id.incarnation}, CounterRuns::of({{id.counter, id.counter}}));
}

void ClaimedOnly::retakeInto(SyncReplica& replica, std::vector<SyncChange>& changes,
                             const std::function<void(const SyncChange&)>& taken) {
    if (runs_.empty()) return;
    // The id is vouched for as soon as its change is retaken, so a second change with the same id
    // further on no longer matches and stays in the list.
    std::erase_if(changes, [&](const SyncChange& change) {
        if (!contains(change.id)) return false;
        replica.retake(change);
        vouch(change.id);
        taken(change);
        return true;
    });
}

void ClaimedOnly::write(JSONWriter& writer) const {
    // Grouped by machine first, so that each machine is written as one object key however many
    // incarnations it has. The pointers stay good because the map is not changed while writing.
    std::map<std::string, std::map<std::uint64_t, const CounterRuns*>> byMac;
    for (const auto& [key, counters] : runs_) byMac[key.first][key.second] = &counters;
    writer.writeObject([&](ObjectWriter& macs) {
        for (const auto& [mac, incarnations] : byMac)
            macs.key(mac).writeObject([&](ObjectWriter& each) {
                for (const auto& [incarnation, counters] : incarnations)
                    each.key(std::to_string(incarnation)).writeArray([&](ArrayWriter& ranges) {
                        for (const CounterRuns::Run& run : counters->runs())
                            ranges.element().writeArray([&](ArrayWriter& range) {
                                range.element().writeUnsigned(run.first);
                                range.element().writeUnsigned(run.last);
                            });
                    });
            });
    });
}

// One malformed part refuses the whole element, so a caller never gets part of the ids.
std::optional<ClaimedOnly> ClaimedOnly::read(const JSONElement& element) {
    if (!element.isObject()) return std::nullopt;
    ClaimedOnly claimed;
    for (auto [mac, incarnations] : element.members()) {
        if (!incarnations.isObject()) return std::nullopt;
        for (auto [incarnationText, ranges] : incarnations.members()) {
            std::uint64_t incarnation = 0;
            const char* end = incarnationText.data() + incarnationText.size();
            const auto [at, error] = std::from_chars(incarnationText.data(), end, incarnation);
            // The whole key must be a number that fits 64 bits: "12x" stops before the end, while
            // "" and "-1" do not parse at all.
            if (error != std::errc() || at != end || !ranges.isArray()) return std::nullopt;
            std::vector<CounterRuns::Run> runs;
            for (JSONElement range : ranges.elements()) {
                // The count is checked first because the loop below fills an array of two without
                // a bound of its own.
                if (!range.isArray() || range.count() != 2) return std::nullopt;
                std::optional<std::uint64_t> bounds[2];
                std::size_t index = 0;
                for (JSONElement bound : range.elements()) bounds[index++] = bound.unsignedInteger();
                // [3,3] is a run of one counter; [5,3] is refused.
                if (!bounds[0] || !bounds[1] || *bounds[0] > *bounds[1]) return std::nullopt;
                runs.push_back({*bounds[0], *bounds[1]});
            }
            CounterRuns counters = CounterRuns::of(std::move(runs));
            // Keys such as "7" and "07" parse to the same incarnation, so their runs are joined in
            // one entry. An empty list makes no entry.
            if (!counters.empty()) claimed.runs_[Key{std::string(mac), incarnation}].insert(counters);
        }
    }
    return claimed;
}

} // namespace roza
