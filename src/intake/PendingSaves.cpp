/*
 * Hands held-back saves in and out of the table; ids, add and take each lock the non-recursive
 * mutex themselves, so a caller already holding it must work on `saves` directly.
 */
#include "intake/PendingSaves.h"

namespace roza {

PendingSaves& PendingSaves::shared() {
    static PendingSaves table;
    return table;
}

std::vector<std::string> PendingSaves::ids() {
    std::lock_guard guard(lock);
    std::vector<std::string> out;
    for (const auto& [token, save] : saves) out.push_back(token);
    return out;
}

void PendingSaves::add(const std::string& token, PendingSave save) {
    std::lock_guard guard(lock);
    // A second add under the same token replaces the first.
    saves[token] = std::move(save);
}

std::optional<PendingSave> PendingSaves::take(const std::string& token) {
    std::lock_guard guard(lock);
    const auto found = saves.find(token);
    if (found == saves.end()) return std::nullopt;
    PendingSave save = std::move(found->second);
    saves.erase(found);
    return save;
}

} // namespace roza
