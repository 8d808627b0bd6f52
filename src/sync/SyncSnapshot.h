#pragma once

// A whole replica sealed into one byte string, the form in which it leaves a machine or waits on
// disk: every entity with its whole merge state and the held changes as counter ranges, as compact
// JSON with sorted keys, compressed as one raw LZFSE stream, then a line feed and the lower-case
// hexadecimal SHA-256 of the compressed bytes. A reader refuses anything that does not match byte
// for byte, does not decompress or does not read as a body.

#include "base/Text.h"
#include "records/SyncChange.h"
#include "sync/SyncOrder.h"
#include "sync/SyncReplica.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza::SyncSnapshot {

struct Field {
    SyncValue value;
    SyncOrder order;
    bool operator==(const Field&) const = default;
};

struct Work {
    SyncFields bundle;
    SyncOrder order;
    bool operator==(const Work&) const = default;
};

// One entity's merge state, its sets as lists in their orders.
struct Entity {
    SyncTarget target;
    std::optional<SyncOrder> created;
    std::optional<std::string> origin;
    CanonicalMap<Field> fields;
    CanonicalMap<std::vector<ChangeID>> tagAdds;
    std::vector<ChangeID> removedTagAdds;
    CanonicalMap<Field> comments;
    std::vector<std::string> removedComments;
    CanonicalMap<Work> machine;
    std::optional<SyncOrder> removed;
    std::optional<SyncOrder> restored;
    bool forgotten = false;
    bool operator==(const Entity&) const = default;
};

// The held changes of one machine's incarnation: each range [first, last] holds every counter between.
struct Seen {
    std::string mac;
    std::uint64_t incarnation = 0;
    std::vector<std::vector<std::uint64_t>> ranges;
    bool operator==(const Seen&) const = default;
};

struct Body {
    std::int64_t version = 1;
    std::string mac;
    std::vector<Entity> entities;
    std::vector<Seen> seen;
    bool operator==(const Body&) const = default;
};

// The most change ids of one machine the ranges of one snapshot may name; a snapshot naming more of
// any machine is refused as damaged. The bound holds for each machine's ids in a replica too
// (mergeFits): snapshots of many files may not claim more of one machine between them than one may,
// and no machine's claims take room from another's, so an honest snapshot always reads beside them.
inline constexpr std::uint64_t kMostSeenIDs = 10'000'000;
// No bound on the ids named: for the base a machine keeps of its own replica, which may hold more
// than the bound where its own changes took it there, and costs a run of ids what a run costs.
inline constexpr std::uint64_t kAnyIDs = UINT64_MAX;
// The most a body may decompress to: a stream claiming more is refused before it is decoded.
inline constexpr std::size_t kLargestBody = std::size_t(1) << 30;

// Counts the ids a snapshot's ranges name, machine by machine, against a bound for each.
class SeenBound {
public:
    explicit SeenBound(std::uint64_t most) : most_(most) {}
    // Counts the range [first, last] (first at most last) of `mac`'s ids: false once that machine's
    // ranges name more than the bound.
    bool takes(std::string_view mac, std::uint64_t first, std::uint64_t last);

private:
    std::uint64_t most_;
    std::map<std::string, std::uint64_t, std::less<>> named_;
    std::uint64_t* last_ = nullptr; // the count of the machine before, which the next range usually has
    std::string lastMac_;
};

// How far a reading believes a snapshot's claims on change ids: a claim speaks for a machine only as
// far as that machine's own word goes. The writer's claims on its own ids stand as written; those on
// another machine's as far as `believed` gives for each of its incarnations (claimBoundOf: no further
// than its card says it wrote, nor than its own notes in the library reach; none without a card). A
// claim on ids not yet written would have a reader pass over that machine's notes to come, and claims
// on made-up machines, taken in, would travel in every snapshot after. Claims believed still pass no
// note over unread on their own (ClaimedOnly).
class ClaimBound {
public:
    // The highest counter of `mac`'s incarnation a claim on it is believed up to: 0 for none.
    using Believed = std::function<std::uint64_t(std::string_view mac, std::uint64_t incarnation)>;
    ClaimBound(std::string writer, Believed believed) : writer_(std::move(writer)), believed_(std::move(believed)) {}
    // The same, the writer's own ids whole.
    std::uint64_t mostOf(std::string_view mac, std::uint64_t incarnation) const;
    const std::string& writer() const { return writer_; }

private:
    std::string writer_;
    Believed believed_;
};

// Why a snapshot was refused. Only `unsealed` may yet read: the bytes may still be on their way. The
// others hold as written, and read the same each time.
enum class Refusal {
    unsealed,    // no seal, or bytes that do not match it: cut or changed
    notAStream,  // sealed, but its body is no whole stream, or one past kLargestBody
    notABody,    // sealed and a stream, but no body that reads
    tooManyIDs,  // a body whose ranges name more than kMostSeenIDs changes of one machine
    tooManyHeld, // one that reads, but whose ids of a machine with those held come to more than kMostSeenIDs
};
// What a person reads of a refusal: "it names more than 10,000,000 changes".
std::string refusalText(Refusal refusal);
// Whether a replica holding the ids `held` may take in a snapshot's `incoming`: together they name at
// most kMostSeenIDs changes of each machine. Run by run, whatever the ranges claim.
bool mergeFits(const SyncSeen& held, const SyncSeen& incoming);

Entity makeEntity(const SyncTarget& target, const SyncEntity& entity);

// The seen set as ranges: machines in text order, incarnations and counters ascending.
std::vector<Seen> seenList(const SyncSeen& seen);

// The body's JSON text: compact, keys sorted, entities in target order (boards, groups, items, tags,
// things, each kind by id). The same replica state always gives the same text. Throws
// std::invalid_argument on a number that is not finite, which has no JSON form.
std::string bodyText(const SyncEntities& entities, const SyncSeen& seen, std::string_view mac);

// The sealed snapshot of the replica's entities and seen set, written by machine `mac`. Throws
// std::invalid_argument as `bodyText` does; nothing is written then.
std::string encode(const SyncEntities& entities, const SyncSeen& seen, std::string_view mac);

// The replica of a snapshot with the reader's rule book, or nothing when the bytes are refused: cut,
// changed, not a stream that decompresses within kLargestBody, or a body that does not read (a
// required key missing, a value of the wrong type or out of range, a version above 1, ranges naming
// more than kMostSeenIDs changes). Unknown keys are ignored; a null optional reads as absent; a range
// that is not [first, last] with first <= last adds nothing; a target listed twice keeps its later
// entity. `newest`, when given, is the newest stamp of its machine among the entities' orders where
// the reading found it; `refusal`, when given, is why the bytes were refused; `believed`, when given,
// bounds the claims taken into the seen set: those it believes none of are neither kept nor counted,
// the others are cut where it says. Refusing says nothing: the caller knows what the file is.
std::optional<SyncReplica> decode(std::string_view bytes, const SyncRuleBook& rules, NewestStamp* newest = nullptr,
                                  Refusal* refusal = nullptr, std::uint64_t mostIDs = kMostSeenIDs,
                                  const ClaimBound* believed = nullptr);

// The replica of a body's JSON text in any layout JSON allows, by the rules `decode` gives (the text
// is parsed in place); nothing when the body does not read, `refusal` then saying why.
std::optional<SyncReplica> readBody(std::string& json, const SyncRuleBook& rules, Refusal* refusal = nullptr,
                                    std::uint64_t mostIDs = kMostSeenIDs, const ClaimBound* believed = nullptr);

// The ranges of one incarnation's claims as a bound believes them: each cut at `most`, those wholly
// past it left out.
void keepBelieved(std::vector<std::vector<std::uint64_t>>& ranges, std::uint64_t most);

// Adds to `seen` every id the ranges that read name, a run at a time.
void addSeen(SyncSeen& seen, const std::vector<Seen>& list);

// What the seen set holds of machine `mac`'s own changes: per incarnation (in decimal), the greatest
// N with every counter from 1 to N held (0 when counter 1 is missing).
std::map<std::string, std::int64_t> covered(const SyncSeen& seen, std::string_view mac);

} // namespace roza::SyncSnapshot
