/*
 * Lets several machines make changes and exchange them without a server. A machine's own change is
 * stamped by its author, applied to its replica and kept in `made`; received changes reach the
 * replica but not `made`. Each syncAll therefore delivers everything made so far again, and the
 * replicas must end up equal despite repeats and order.
 */
#include "selftest/PretendMac.h"

#include "base/Environment.h"
#include "base/Text.h"

namespace roza::SelfTest {

PretendMac::PretendMac(std::string mac, std::uint64_t incarnation, SyncRuleBook rules)
    : author(std::move(mac), incarnation), replica(rules) {}

void PretendMac::make(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) {
    change(kind, std::move(id), std::move(op), t);
}

SyncChange PretendMac::change(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) {
    // The author gets both times: with an offset of 5000, a change at 1000 has the wall time 6000
    // and the true time 1000.
    SyncChange made = author.make(SyncTarget{kind, std::move(id)}, std::move(op), t + offset, t);
    replica.apply(made);
    // The local variable hides the member of the same name, hence `this->`.
    this->made.push_back(made);
    return made;
}

void PretendMac::receive(const std::vector<SyncChange>& changes, std::int64_t t) {
    for (const auto& change : changes) {
        // The clock sees the stamp first, so that this machine's next change can be stamped after
        // those it has received.
        author.clock().observe(change.stamp, t);
        replica.apply(change);
    }
}

std::optional<std::string> randomElement(const std::vector<std::string>& texts, SplitMix64& generator) {
    if (texts.empty()) return std::nullopt;
    return texts[generator.below(texts.size())];
}

bool syncAll(const std::vector<PretendMac*>& macs, SplitMix64& generator, std::int64_t t) {
    std::vector<SyncChange> gathered;
    for (const PretendMac* mac : macs) gathered.insert(gathered.end(), mac->made.begin(), mac->made.end());
    for (PretendMac* mac : macs) {
        std::vector<SyncChange> share, repeats;
        for (const auto& change : gathered)
            if (!canonicallyEqual(change.id.mac, mac->author.mac())) share.push_back(change);
        // Repeats are collected in a list of their own, because adding to `share` inside its own
        // loop would invalidate the iteration.
        for (const auto& change : share)
            if (generator.next() % 4 == 0) repeats.push_back(change);
        share.insert(share.end(), repeats.begin(), repeats.end());
        // Shuffling after the repeats are added can put other changes between the two copies. The
        // draws all come from one generator, so the seed and the order of the machines decide the
        // delivery.
        shuffleChanges(share, generator);
        mac->receive(share, t);
    }
    // Needs at least one machine in the list.
    const SyncView first = macs.front()->replica.view();
    for (std::size_t i = 1; i < macs.size(); ++i)
        if (!(macs[i]->replica.view() == first)) return false;
    return true;
}

SyncOp newItemOp(const std::string& title) {
    SyncFields fields;
    fields["title"] = SyncValue::text(title);
    fields["starred"] = SyncValue::flag(false);
    fields["trash"] = SyncValue::flag(false);
    return {SyncOp::Create{std::move(fields)}};
}

bool firstNoteHoldsOnly(const std::vector<SyncNotes::Piece>& pieces, const std::vector<SyncChange>& changes) {
    if (pieces.empty() || changes.empty() || !pieces.front().isNote()) return false;
    auto back = SyncNotes::read(pieces.front().bytes());
    return back && back->size() == 1 && back->front() == changes.front();
}

// Cutting 10 bytes from 4 leaves an empty text, since the minimum stops the size from wrapping
// below zero.
void cutLastBytes(std::string& data, std::size_t n) { data.resize(data.size() - std::min(n, data.size())); }

std::int64_t syncRuns() {
    auto runs = wholeDecimal(Environment::value("ROZA_SYNC_RUNS").value_or(""));
    // A value of 0 is kept and means no runs.
    return runs && *runs >= 0 ? *runs : 10000;
}

} // namespace roza::SelfTest
