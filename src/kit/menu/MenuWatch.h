#pragma once

// Which card is the latest one opened under a key ("toolbar", "backup", "sidebar.<menu>"), so that a
// card that closes late, after a newer card opened under the same key, cannot undo the newer card's
// state: only the latest card's close handler runs. Main thread only.

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace roza {

class MenuLevel;

class MenuWatch {
public:
    static MenuWatch& shared();
    MenuWatch();

    // Installs the card's close handler. Without a key the handler runs on every close; with one, the
    // card becomes the key's latest and its handler runs only while it still is.
    void watch(const std::shared_ptr<MenuLevel>& card, const std::optional<QString>& key,
               std::function<void()> handler);

    // The latest card under the key, while it is alive and has not closed.
    std::shared_ptr<MenuLevel> latest(const QString& key) const;

private:
    // The table lives in a block the close handlers hold weakly, so a handler outliving its watch
    // does nothing.
    using Table = QHash<QString, std::weak_ptr<MenuLevel>>;
    std::shared_ptr<Table> latest_;
};

} // namespace roza
