/*
 * Turns parts of a saved sync state into JSON and back, and draws small facts from what a machine
 * holds. The element readers give nothing at the first entry that does not read, so no half-read
 * list comes out of them. The read map, the notes' reach and the claim bound work with change
 * counters kept per machine and incarnation, where an incarnation's counters start at 1. The claim
 * bound is handed out as a function to be asked later, so part of what it reads must outlive the
 * call that makes it.
 */
#include "sync/SyncStateCoding.h"

#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "base/Text.h"
#include "records/SyncCoding.h"
#include "sync/SyncMailbox.h"

#include <algorithm>
#include <stdexcept>

namespace roza {

void writeChanges(JSONWriter& writer, const std::vector<SyncChange>& changes) {
    // One buffer serves the whole list, emptied before each change so that an element holds only
    // its own change's text.
    std::string coded;
    writer.writeArray([&](ArrayWriter& list) {
        for (const auto& change : changes) {
            coded.clear();
            PeerText::change(coded, change);
            list.element().writeEncoded(coded);
        }
    });
}

void writeTexts(JSONWriter& writer, const std::set<std::string>& texts) {
    writer.writeArray([&](ArrayWriter& list) {
        for (const auto& text : texts) list.element().writeString(text);
    });
}

void writeOriginals(JSONWriter& writer, const std::map<std::string, FolderSyncEngine::Original>& originals) {
    writer.writeObject([&](ObjectWriter& object) {
        for (const auto& [fingerprint, original] : originals)
            object.key(fingerprint).writeObject([&](ObjectWriter& file) {
                file.key("ext").writeString(original.ext);
                file.key("path").writeString(original.path);
            });
    });
}

void writeTextMap(JSONWriter& writer, const std::map<std::string, std::string>& texts) {
    writer.writeObject([&](ObjectWriter& object) {
        for (const auto& [key, value] : texts) object.key(key).writeString(value);
    });
}

std::optional<std::map<std::string, std::string>> readTextMap(const JSONElement& element) {
    if (!element.isObject()) return std::nullopt;
    std::map<std::string, std::string> texts;
    for (auto [key, value] : element.members()) {
        auto text = value.string();
        if (!text) return std::nullopt;
        // Assigned rather than emplaced: were a key to come twice, its later text would stand.
        texts[std::string(key)] = std::string(*text);
    }
    return texts;
}

std::optional<std::vector<SyncChange>> readChanges(const JSONElement& element) {
    if (!element.isArray()) return std::nullopt;
    std::vector<SyncChange> changes;
    for (JSONElement each : element.elements()) {
        auto decoded = readSyncChange(each);
        // The decoder gives either a change or something else; a single entry of the other sort
        // fails the whole list, since dropping it would silently lose a change.
        auto* change = std::get_if<SyncChange>(&decoded);
        if (!change) return std::nullopt;
        changes.push_back(std::move(*change));
    }
    return changes;
}

std::optional<std::set<std::string>> readTexts(const JSONElement& element) {
    if (!element.isArray()) return std::nullopt;
    std::set<std::string> texts;
    for (JSONElement each : element.elements()) {
        auto text = each.string();
        if (!text) return std::nullopt;
        // Repeated texts fall together here, and the list's own order gives way to the set's.
        texts.emplace(*text);
    }
    return texts;
}

std::optional<std::map<std::string, FolderSyncEngine::Original>> readOriginals(const JSONElement& element) {
    if (!element.isObject()) return std::nullopt;
    std::map<std::string, FolderSyncEngine::Original> originals;
    for (auto [fingerprint, original] : element.members()) {
        auto ext = original.member("ext"), path = original.member("path");
        // A missing member and one that is not a string both come out as nothing, and either fails
        // the whole map.
        std::optional<std::string_view> extText = ext ? ext->string() : std::nullopt;
        std::optional<std::string_view> pathText = path ? path->string() : std::nullopt;
        if (!extText || !pathText) return std::nullopt;
        originals[std::string(fingerprint)] = {std::string(*extText), std::string(*pathText)};
    }
    return originals;
}

void writeLastSnapshot(ObjectWriter& object, const std::optional<FolderSyncEngine::LastSnapshot>& last) {
    if (!last) return;
    object.key("snapshotSeen").writeInteger(last->seen);
    object.key("snapshotAt").writeShortestNumber(last->at);
}

bool readSnapshotKeys(const JSONElement& root, std::set<std::string>& readSnapshots,
                      std::optional<FolderSyncEngine::LastSnapshot>& last) {
    // Absent or null leaves the caller's set as it was, which is not a failure.
    if (auto snapshots = root.member("readSnapshots"); snapshots && !snapshots->isNull()) {
        auto texts = readTexts(*snapshots);
        if (!texts) return false;
        // Stored before the snapshot members are looked at, so a false result further down can
        // leave this set already replaced. `last` is set only once both of its numbers have read.
        readSnapshots = std::move(*texts);
    }
    if (auto seen = root.member("snapshotSeen"); seen && !seen->isNull()) {
        auto count = seen->signedInteger();
        if (!count) return false;
        double at = 0;
        // Looked at only beside a "snapshotSeen": a "snapshotAt" on its own is passed over, even
        // one that is not a number.
        if (auto atElement = root.member("snapshotAt"); atElement && !atElement->isNull()) {
            auto seconds = atElement->number();
            if (!seconds) return false;
            at = *seconds;
        }
        last = FolderSyncEngine::LastSnapshot{*count, at};
    }
    return true;
}

std::string lowerExtension(const std::filesystem::path& path) {
    // The standard library gives the last extension with its dot: "a.tar.GZ" gives ".GZ" and ends
    // as "gz", while a name such as ".hidden" has none.
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    return asciiLowercased(ext);
}

MacCard::ReadMap readMapOf(const std::map<MacID, std::map<std::uint64_t, CounterRuns>>& counters, std::string_view mac,
                           const ClaimedOnly& claimed) {
    MacCard::ReadMap map;
    for (const auto& [other, incarnations] : counters) {
        if (other == mac) continue;
        for (const auto& [incarnation, held] : incarnations) {
            // Held runs 1–5 and 8–9 give 5, because the first gap ends what counts as read; runs
            // starting at 2 give no entry.
            const CounterRuns read = claimed.outOf(other, incarnation, held);
            // A run that does not begin at 1 counts for nothing, whatever follows.
            if (!read.empty() && read.runs().front().first == 1)
                map[other.str()][std::to_string(incarnation)] = read.runs().front().last;
        }
    }
    return map;
}

std::map<std::uint64_t, std::uint64_t> reachOfNotes(const std::vector<std::string>& noteNames) {
    std::map<std::uint64_t, std::uint64_t> reach;
    // A new entry starts at 0, so the largest end wins: ranges 1–4 and 9–12 give 12. Unlike in the
    // read map, a gap does not lower the result.
    for (const auto& [incarnation, ranges] : SyncMailbox::noteRanges(noteNames))
        for (const auto& [first, last] : ranges) reach[incarnation] = std::max(reach[incarnation], last);
    return reach;
}

SyncSnapshot::ClaimBound claimBoundOf(std::string_view writer, const std::map<std::string, MacCard>& cards,
                                      NotesReach notesReach, std::string_view mac, const SyncAuthor& author) {
    // The author's incarnation and counter are copied now, so changes counted later do not raise
    // this bound. The cards are held by reference: the map must outlive the bound, and an edit to
    // it shows in later answers.
    return SyncSnapshot::ClaimBound{
        std::string(writer),
        [&cards, reach = std::move(notesReach), self = std::string(mac), running = author.incarnation(),
         counted = author.counter()](std::string_view other, std::uint64_t incarnation) -> std::uint64_t {
            // An incarnation other than the one running (a run that ended, which grows no more) is
            // believed as written, but for the bound of its notes.
            if (other == self) return incarnation == running ? counted : UINT64_MAX;
            const auto card = cards.find(std::string(other));
            if (card == cards.end()) return 0;
            // With a card naming incarnation 7 and last counter 40, and notes reaching 25,
            // incarnation 7 is believed to 25. For incarnation 6 the card sets no limit and the
            // notes alone decide.
            const std::uint64_t said = incarnation == card->second.incarnation ? card->second.last : UINT64_MAX;
            return std::min(said, reach(other, incarnation));
        }};
}

bool madeOwnChanges(const SyncAuthor& author, const SyncSeen& seen, std::string_view mac) {
    // A counter above 0 settles it without walking the replica. At 0 there may still be changes
    // from an earlier incarnation, which the walk below finds.
    if (author.counter() > 0) return true;
    bool made = false;
    seen.forEachGroup([&](const std::string& groupMac, std::uint64_t, const CounterRuns& counters) {
        if (groupMac == mac && !counters.empty()) made = true;
    });
    return made;
}

} // namespace roza
