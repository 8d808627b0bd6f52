#pragma once

// The layer that shows one open card of a menu over its window: the card's surface and shadow, its
// entries in the layout's frames, the hover pill behind the lit row, scrolling when the card is
// shorter than its rows, and the grow-and-fade of opening and closing. It sits in the window's
// overlay stack at the menu level and takes no pointer events itself: the menu controller's event
// filter finds rows from the pointer and keeps the keyboard with the window underneath. Over the card
// alone (its shadow's room left to the window) lies the card's area: the pointer over the card stops
// there, a custom entry that needs the pointer gets a live widget in it over its frame, and its
// element is the card's, a modal menu whose children are the card's rows, texts and those widgets.
//
// The menus of a floating panel (the drop shelf) are placed in the screen's room, far wider than the
// panel's small window: there the card has a floating window of its own over the panel, the size of
// the card and its shadow, which takes the pointer over the card only and is taken down with it.

#include "desktop/OverlayPanel.h"
#include "kit/design/DesignSystem.h"
#include "kit/menu/MenuLevel.h"
#include "kit/PaintedParts.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QPainter;
class QTimer;

namespace roza {

class MenuPanel : public QWidget {
    Q_OBJECT
public:
    // Room around the card for its shadow.
    static constexpr int margin = 40;

    MenuPanel(std::shared_ptr<MenuLevel> level, QWidget* window);
    ~MenuPanel() override;

    MenuLevel& level() const { return *level_; }
    // Frames the panel on the level's card (grown by the margin), in its window.
    void place();
    // Takes the panel off the window (it lives on until the controller drops it).
    void orderOut();
    // Scrolls the rows by `dy` points (wheel), kept within the content.
    void scrollBy(double dy);

    // How a level's card is drawn at `now`: its scale about the origin and its opacity.
    static double scaleAt(const MenuLevel& level, double now);
    static double opacityAt(const MenuLevel& level, double now);
    // How far a joined card has unrolled out of its button (its rows fade with it): its shown
    // progress, or 1 for a free card and under Reduce Motion, where the card's opacity alone fades it.
    static double unrolledAt(const MenuLevel& level, double now);
    // Draws the level's card (surface, pill, rows) with its top-left corner at `topLeft`, its glass
    // blurring `backdrop`; the panel's own drawing and the kit's still pictures of menus.
    static void paintCard(QPainter& painter, const MenuLevel& level, QPointF topLeft, double now,
                          const DesignSystem::GlassBackdrop& backdrop = {});
    // What the card's glass blurs: the window under the card, at the card's place in it, with that
    // content blurred as it was when the card was last drawn at its place (none before).
    DesignSystem::GlassBackdrop backdrop() const;
    // What a screen reader finds on a card of `level`: its rows, headings, notes, search field and the
    // words of its custom drawings,
    // each at its frame moved by `shift` (a card drawn at rest where its frames lie, as the stills
    // draw it: none). Nothing in them acts.
    static std::vector<PaintedPart> partsOf(const MenuLevel& level, QPointF shift = {});
    // The live widgets of the card's custom entries, which stand in the card's area.
    std::vector<QWidget*> customWidgets() const;
    // The widget over the card alone, whose element a reader finds the card as.
    QWidget* area() const { return area_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The card's parts on the panel, its rows pressed as a click runs them.
    std::vector<PaintedPart> accessibleParts() const;
    void levelChanged();
    void placeCustoms();
    void tick();

    // The window the card's layer and its custom entries' widgets are in: its own, or the menu's.
    QWidget* surface() const;

    std::shared_ptr<MenuLevel> level_;
    QPointer<QWidget> window_;
    QPointer<OverlayPanel> own_;
    QPointer<QWidget> area_;
    QPointF offset_; // where the card's top-left corner falls inside the panel
    std::optional<int> seenScrollTarget_;
    std::optional<int> seenLit_; // the lit row a screen reader was last told of
    int seenNarrowings_ = 0;
    std::vector<std::pair<int, QPointer<QWidget>>> customs_;
    // The window under the card, blurred once for its place and appearance: the content under an open
    // menu stays put, so its frames only lay it down again.
    struct Blurred {
        QRectF rect;
        Appearance appearance = Appearance::light;
        QImage image;
    };
    Blurred blurred_;
    QTimer* ticker_;
};

} // namespace roza
