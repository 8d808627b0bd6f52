#pragma once

// The panel's first row for several items: a grey well in which the pictures of up to four of them
// lie as a loose pile of tilted cards, with a pill that counts the picks. On the well's first show
// the cards rise into place one after another; under Reduce Motion they fade in where they lie.
// Cards follow their items by id, so a card that stays picked keeps its state. A light object the
// column paints; `changed` asks it to paint again, `animating` says whether a card still moves.

#include "kit/design/Spring.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "UI/FullView/LibraryPicture.h"
#include "UI/Inspector/plain/PanelRules.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;

namespace roza {

class StackWell {
public:
    static constexpr double corner = 8;
    static constexpr double cardCorner = 6;
    static constexpr double riseDrop = 32;
    static constexpr double riseScale = 0.86;

    struct Card {
        std::string id;
        PanelCardPlace place;
        double riseAt = 0; // when it starts to rise, on the frame clock
        bool reduce = false;
        MotionValue rise{0};
        std::unique_ptr<LibraryPicture> picture;
    };

    explicit StackWell(std::function<void()> changed);
    ~StackWell();

    // The picked items in the panel's order, the number the pill shows, their reading and the width.
    void show(const std::vector<ItemList::Node>& items, std::size_t count, const LibraryReading& reading, double width,
              double scale);
    double height() const { return StackWellRules::height; }
    double width() const { return width_; }
    const std::vector<std::unique_ptr<Card>>& cards() const { return cards_; }
    bool shownOnce() const { return shownOnce_; }
    std::size_t count() const { return count_; }
    bool animating() const;

    // The card's look now: rise progress 0 (below, upright, small, clear) to 1 (in place).
    static double progress(const Card& card, double now);
    void paint(QPainter& painter, QPointF origin) const;

private:
    std::function<void()> changed_;
    std::vector<std::unique_ptr<Card>> cards_;
    std::size_t count_ = 0;
    double width_ = 0;
    bool shownOnce_ = false;
    bool onceScheduled_ = false;
    std::shared_ptr<StackWell*> alive_;
};

} // namespace roza
