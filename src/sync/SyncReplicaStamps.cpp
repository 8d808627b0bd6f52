/*
 * Numbers the states of all replicas from one atomic counter, so that a reader can tell whether
 * work it kept still fits. A touch takes the next number and files it under the target's board.
 * boardsChangedSince compares those numbers with the reader's, and view builds again only when the
 * number or the rules key differs.
 */
#include "sync/SyncReplicaStamps.h"

#include <atomic>
#include <string_view>

namespace roza {

namespace {

std::atomic<std::uint64_t> lastStamp{0};

std::uint64_t nextStamp() { return lastStamp.fetch_add(1, std::memory_order_relaxed) + 1; }

} // namespace

SyncReplicaStamps::SyncReplicaStamps() : now_(nextStamp()), started_(now_) {}

SyncReplicaStamps& SyncReplicaStamps::operator=(const SyncReplicaStamps& other) {
    if (this == &other) return *this;
    now_ = nextStamp();
    started_ = now_;
    boards_.clear();
    std::lock_guard held(keptLock_);
    kept_ = Kept{};
    return *this;
}

void SyncReplicaStamps::touch(const SyncTarget& target) {
    now_ = nextStamp();
    std::string_view board;
    if (target.kind == SyncTarget::Kind::board) {
        board = target.id;
    } else if (target.kind == SyncTarget::Kind::thing) {
        const std::size_t slash = target.id.find('/');
        // A thing's id without a slash marks no board, though the stamp has already moved on.
        if (slash == std::string::npos) return;
        board = std::string_view(target.id).substr(0, slash);
    } else {
        return;
    }
    if (auto found = boards_.find(board); found != boards_.end())
        found->second = now_;
    else
        boards_.emplace(std::string(board), now_);
}

std::optional<std::set<std::string, CanonicalLess>> SyncReplicaStamps::boardsChangedSince(std::uint64_t stamp) const {
    if (stamp < started_) return std::nullopt;
    std::set<std::string, CanonicalLess> changed;
    for (const auto& [board, last] : boards_)
        if (last > stamp) changed.insert(changed.end(), board);
    return changed;
}

std::shared_ptr<const SyncView> SyncReplicaStamps::view(std::uint64_t rulesKey,
                                                        const std::function<SyncView()>& build) const {
    // Held through the build, so a second thread waits and then shares the view; `build` must not
    // ask these stamps for a view itself.
    std::lock_guard held(keptLock_);
    if (!kept_.view || kept_.stamp != now_ || kept_.rulesKey != rulesKey)
        kept_ = Kept{now_, rulesKey, std::make_shared<const SyncView>(build())};
    return kept_.view;
}

} // namespace roza
