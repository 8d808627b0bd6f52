#pragma once

// The pick cards: small floating cards that show a type-to-pick list under the text field the user
// types in. A card never owns its list: it draws the list its model publishes and reports hovers
// and picks back by row index; the keys stay with the field. The layer over the window content
// places each card under its field, shows it while its model is open and writes the card's and the
// field's rectangles back into the model. Rectangles are in the window content's coordinates.
//
// This layer serves the board slot (the board find under the inspector's board field) and the search
// slot (the #tag menu under the search field, which its owner hands in as a set of hooks).

#include "kit/design/Spring.h"
#include "kit/KitOverlay.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/PlaceWatch.h"
#include "library/TypeToPick.h"

#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QPainter;

namespace roza {

// Where pick cards can hang from, as the views below the layer publish it.
struct PickSpot {
    struct Place {
        std::optional<QRectF> search; // the search field, for the #tag menu
        std::optional<QRectF> board;  // the inspector's board field, for the board find
        bool operator==(const Place&) const = default;
    };
    // A later publisher replaces only the slot it sets; an absent slot never erases one.
    static std::optional<Place> reduce(const std::optional<Place>& soFar, const std::optional<Place>& next);
    // The place a board field publishes from its own bounds.
    static Place board(const QRectF& bounds) { return {std::nullopt, bounds}; }
};

namespace PickCardGeometry {
inline constexpr double rowHeight = 32;
inline constexpr double maxRows = 8;
// The natural height for the list: eight rows at most, 4 apart, 8 points of air around them; 44
// for a note alone, 16 for nothing.
double height(const TypeToPick::List& list);
// At least 216, else the field's width.
double width(double fieldWidth);
// The card under (or over) its field, kept 12 points inside the room.
MenuGeometry::Placed placeTags(const QRectF& search, const TypeToPick::List& list, QSizeF room);
// The board card hangs from the field risen by the label line above it (16 + 6 points).
MenuGeometry::Placed placeBoard(const QRectF& board, const TypeToPick::List& list, QSizeF room);
} // namespace PickCardGeometry

// How a card of `size` looks `shownPart` (0 to 1) of the way in: faded in and, unless Reduce Motion is
// on, grown from 0.96 about `origin`, a unit point of the card.
CardEffect::Look cardLook(QSizeF size, QPointF origin, double shownPart);

// The lit row's pill of a pick card: one pill that slides from row to row over 0.08 s, and fades in
// as a row lights where none was and out when none stays lit (staying where it was), on the glide
// (0.22, 1)-(0.36, 1). It takes its place at once in still pictures and on a card not shown; under
// Reduce Motion it jumps from row to row but still fades.
class LitPill {
public:
    static constexpr double seconds = 0.08;
    // The lit row's top in the card's content, or none when no row is lit; the same again changes
    // nothing.
    void light(std::optional<double> top, bool cardShown);
    double top(double now) const { return top_.value(now); }
    double opacity(double now) const { return opacity_.value(now); }
    bool isMoving(double now) const { return top_.isMoving(now) || opacity_.isMoving(now); }

private:
    bool lit_ = false;
    MotionValue top_{0};
    MotionValue opacity_{0};
};

// The card body: the note line or the rows, on the menu surface; rows beyond the eighth scroll. Its
// widget is exactly the card: the room its glass's ring and shadows take is its effect's
// (CardEffect::glass), and the pointer reaches the card on its shape only.
class PickCard : public QWidget {
public:
    // The card's corner: its 8 points of air and the lit row's corner of 8.
    static constexpr double cardCorner = 16;

    PickCard(QString label, std::function<void(std::size_t)> light, std::function<void(std::size_t)> pick,
             QWidget* parent = nullptr);
    void setList(const TypeToPick::List& list);
    // Shows or hides the card: it fades in over 0.14 s and out over 0.08 s on the glide, scaling from
    // 0.96 about `origin` (a unit point of the card) unless Reduce Motion is on.
    void setShown(bool shown, QPointF origin);
    bool shown() const { return shown_; }
    double appearance() const { return appearance_.value(FrameClock::now()); }
    // Where the lit row's pill stands now, in the card's content (above its scroll), and how much of
    // it shows.
    double litPillTop() const { return pill_.top(FrameClock::now()); }
    double litPillOpacity() const { return pill_.opacity(FrameClock::now()); }
    const TypeToPick::List& list() const { return list_; }
    double scrollOffset() const { return scroll_; }
    // The row under a point of the card, if any.
    std::optional<std::size_t> rowAt(QPointF point) const;
    // A row's rectangle in the card, before scrolling.
    static QRectF rowRect(std::size_t index, double cardWidth);
    // What assistive technologies hear of a row: its name (and hint), "Ticked" when it is on.
    static QString rowLabel(const TypeToPick::Row& row);
    static QString rowValue(const TypeToPick::Row& row) { return row.isOn ? "Ticked" : QString(); }
    // A row's default action, as a click.
    void press(std::size_t index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void scrollToLit();
    double contentHeight() const;

    TypeToPick::List list_;
    bool shown_ = false;
    QPointF origin_;
    MotionValue appearance_{0};
    LitPill pill_;
    QTimer tick_;
    std::function<void(std::size_t)> light_;
    std::function<void(std::size_t)> pick_;
    double scroll_ = 0;
};

// The layer over the window content that shows the board card and the search card.
class PickCardLayer : public QObject {
public:
    // What the search slot's card shows and where it reports: the #tag menu's list and state.
    struct SearchSlot {
        std::function<TypeToPick::List()> list;
        std::function<bool()> isOpen;
        std::function<void(std::size_t)> light;
        std::function<void(std::size_t)> pick;
        std::function<void(const QRectF&)> cardFrame; // zero when the card is gone
    };

    explicit PickCardLayer(QWidget* content);
    ~PickCardLayer() override;

    // The search slot's model and the search field it hangs from (none: no field shows).
    void setSearch(SearchSlot slot);
    void setSearchField(QWidget* field);
    PickCard* searchCard() const { return search_; }
    std::optional<QRectF> searchSlot() const;

    // The board field publishes its place; none takes it away.
    void setBoardField(QWidget* field);
    // Places, shows or hides the card and writes the frames back into the board find.
    void refresh();
    PickCard* boardCard() const { return board_; }
    std::optional<QRectF> boardSlot() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> content_;
    QPointer<QWidget> field_;
    PickCard* board_ = nullptr;
    SearchSlot searchModel_;
    QPointer<QWidget> searchField_;
    PickCard* search_ = nullptr;
    // Each field is followed through its ancestors: a scroll of the inspector's column moves the
    // board field without moving it in its parent.
    PlaceWatch fieldPlace_;
    PlaceWatch searchPlace_;
};

} // namespace roza
