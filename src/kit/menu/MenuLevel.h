#pragma once

// One open card of a menu: the root card (depth 0) or a flyout (depth 1, 2, ...). It owns the
// card's entries and their geometry and publishes what the card draws: the lit row and the hover
// pill, the row whose flyout is open, whether the card is shown or fading out, and a row to scroll
// to. The controller makes and drives levels; the card's panel observes `changed` and writes back
// only the scroll offset. Main thread only.
//
// Points given to the hit tests are in card coordinates (x from the card's left edge, y from its top
// plus the scroll offset, as the layout frames); `rowFrame` answers in menu coordinates.

#include "kit/design/Colours.h"
#include "kit/design/Spring.h"
#include "kit/menu/MenuEntry.h"
#include "kit/menu/MenuGeometry.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace roza {

class MenuPanel;

class MenuLevel : public QObject, public std::enable_shared_from_this<MenuLevel> {
    Q_OBJECT
public:
    // The glide of the pill and of opening cards, and the fade of closing ones.
    static constexpr TimingCurve glide = TimingCurve::settle();
    static constexpr double pillSeconds = 0.08;

    MenuLevel(std::vector<MenuEntry> entries, int depth, std::shared_ptr<const MenuNarrowing> narrowing,
              double minWidth, double maxWidth);
    ~MenuLevel() override;

    // One layout kind per entry; a custom view's height is its ideal height, rounded up.
    static std::vector<MenuGeometry::Kind> kinds(const std::vector<MenuEntry>& entries, double width);
    // The card width for entries whose widest is `widest`: hugging it with the card's side insets,
    // held between the widths (the minimum wins when it is above the maximum).
    static double widthFor(double widest, double minWidth, double maxWidth);

    const std::vector<MenuEntry>& base() const { return base_; }
    const std::vector<MenuEntry>& entries() const { return entries_; }
    const std::vector<MenuGeometry::Kind>& kinds() const { return kinds_; }
    int depth() const { return depth_; }
    double width() const { return width_; }
    const MenuGeometry::Layout& layout() const { return layout_; }
    // The litable rows (Qt keeps the word "slots" for itself).
    const std::vector<MenuGeometry::Slot>& rowSlots() const { return slots_; }
    const std::shared_ptr<const MenuNarrowing>& narrowing() const { return narrowing_; }
    const QString& typed() const { return typed_; }
    int narrowings() const { return narrowings_; }

    // Where the card is on screen (menu coordinates), and the button it is joined to, if any.
    QRectF cardFrame;
    std::optional<QRectF> tab;
    // Run once after the card's panel is taken down.
    std::function<void()> onClose;
    // The unit point of the card it grows from.
    QPointF origin{0, 0};
    // How far the rows are scrolled up; written by the card's panel.
    double scrollOffset = 0;
    QPointer<MenuPanel> panel;

    const MenuItem* item(int index) const;
    // The entry's frame on screen: moved by the card's origin and up by the scroll offset.
    QRectF rowFrame(int index) const;
    std::optional<int> firstEnabledRow() const;
    std::optional<int> lastEnabledRow() const;

    // --- the hover pill ---
    QRectF pillFrame() const { return pillTo_; }
    bool pillVisible() const { return pillVisible_; }
    MenuItem::Role pillRole() const { return pillRole_; }
    std::optional<int> lit() const { return lit_; }
    // The pill as drawn at `now`: its frame gliding between rows, its tint blending with it from
    // the row it left to the lit row's (row hover, red 3 for a destructive row), and its opacity.
    QRectF pillFrameAt(double now) const;
    ColourToken pillTintAt(double now) const;
    double pillOpacityAt(double now) const;
    static const ColourToken& tintOf(MenuItem::Role role);
    bool pillMoving(double now) const;

    void light(std::optional<int> index, bool scroll, bool animated);
    void unlight();
    // The next (+1) or previous (−1) enabled row, wrapping; from nothing lit, the first or the last.
    std::optional<int> step(int direction) const;
    std::vector<MenuGeometry::TypeAheadRow> typeAheadRows() const;
    // The enabled row that the Delete keys run (its shortcut MenuGeometry::deleteShortcut()).
    std::optional<int> deleteRow() const;

    // Rebuilds the card for the typed text (levels with a narrowing): the search field and the rows
    // that match, or the note that none does; the card keeps its top-left corner and width, and its
    // height stays above `screen`'s bottom.
    void narrow(const QString& text, const QRectF& screen);

    std::optional<int> rowUnder(QPointF point) const;
    bool isOverSearch(QPointF point) const;
    // Whether the point lies in the area a custom entry keeps for itself: the card's whole width,
    // from its top (the card's top when it comes first) to the first row below it.
    bool isOverCustom(int index, QPointF point) const;
    bool isOverAnyCustom(QPointF point) const;

    // A joined card's first drawing: runs the waiting work once, in order.
    void markDrawn();
    bool drawn() const { return drawn_; }
    // Runs `work` once the card is on screen: at once for a free card or one already drawn.
    void whenDrawn(std::function<void()> work);

    // --- the row whose flyout is open, showing and closing ---
    std::optional<int> openChild() const { return openChild_; }
    void setOpenChild(std::optional<int> row);
    bool shown() const { return shown_; }
    bool closing() const { return closing_; }
    // Shown changes with a curve over `seconds` (0 jumps).
    void setShown(bool shown, TimingCurve curve, double seconds);
    void setClosing(bool closing);
    // 0 hidden … 1 shown, as drawn at `now`.
    double shownProgressAt(double now) const { return shownProgress_.value(now); }
    bool shownMoving(double now) const { return shownProgress_.isMoving(now); }

    std::optional<int> scrollTarget() const { return scrollTarget_; }
    // Whether the content is taller than the card (it scrolls).
    bool scrolls() const { return layout_.height - cardFrame.height() > 0.5; }

signals:
    // A published value changed; the card redraws.
    void changed();

private:
    void relayout();

    std::vector<MenuEntry> base_;
    std::vector<MenuEntry> entries_;
    std::vector<MenuGeometry::Kind> kinds_;
    int depth_;
    double width_ = 0;
    MenuGeometry::Layout layout_;
    std::vector<MenuGeometry::Slot> slots_;
    std::shared_ptr<const MenuNarrowing> narrowing_;
    QString typed_;
    int narrowings_ = 0;
    std::vector<std::function<void()>> drawnWaiting_;
    bool drawn_ = false;

    QRectF pillFrom_;
    QRectF pillTo_;
    MotionValue pillGlide_{1};
    MotionValue pillOpacity_{0};
    bool pillVisible_ = false;
    MenuItem::Role pillRole_ = MenuItem::Role::normal;
    ColourToken pillTintFrom_ = Colours::rowHover;
    std::optional<int> lit_;
    std::optional<int> openChild_;
    bool shown_ = false;
    bool closing_ = false;
    MotionValue shownProgress_{0};
    std::optional<int> scrollTarget_;
};

} // namespace roza
