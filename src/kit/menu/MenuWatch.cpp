/*
 * Keeps a table from key to newest card and installs close handlers that consult it. A keyed
 * handler first checks that its own card still holds the key, then clears the entry and runs.
 * Without a key the handler is installed directly.
 */
#include "kit/menu/MenuWatch.h"

#include "kit/menu/MenuLevel.h"

namespace roza {

namespace {

// Compares ownership rather than locked pointers, so two different expired cards still count as
// different.
bool same(const std::weak_ptr<MenuLevel>& a, const std::weak_ptr<MenuLevel>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

MenuWatch& MenuWatch::shared() {
    static MenuWatch watch;
    return watch;
}

MenuWatch::MenuWatch() : latest_(std::make_shared<Table>()) {}

void MenuWatch::watch(const std::shared_ptr<MenuLevel>& card, const std::optional<QString>& key,
                      std::function<void()> handler) {
    if (!card) return;
    if (!key) {
        card->onClose = std::move(handler);
        return;
    }
    std::weak_ptr<MenuLevel> self = card;
    latest_->insert(*key, self);
    std::weak_ptr<Table> table = latest_;
    card->onClose = [table, name = *key, self, handler = std::move(handler)] {
        auto live = table.lock();
        if (!live) return;
        auto found = live->constFind(name);
        if (found == live->constEnd() || !same(*found, self)) return;
        // Erased before the handler runs, so a card the handler watches under this key keeps its
        // entry.
        live->erase(found);
        if (handler) handler();
    };
}

std::shared_ptr<MenuLevel> MenuWatch::latest(const QString& key) const {
    auto found = latest_->constFind(key);
    return found == latest_->constEnd() ? nullptr : found->lock();
}

} // namespace roza
