#pragma once

// The small floating capsule over the grid while two or more items are picked: how many are picked,
// Clear, and the actions that apply to them on the current route (Restore and Delete forever in the
// Trash; Board, Tag, Export and Delete everywhere else). It rises out of a narrow pill when the second
// item is picked and sinks back into it when fewer than two are left. Main thread only.

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Spring.h"
#include "kit/PlaceWatch.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class GridController;
struct MenuEntry;
class TooltipAnchor;

// The bar's button look: a capsule 28 points high in the heads-up fills, red ones for destructive
// buttons; pressed wins over hovered.
struct HudButtonStyle {
    bool destructive = false;

    static constexpr double height = 28;
    static constexpr double sidePadding = 12;
    static constexpr double disabledOpacity = 0.45;

    static const ColourToken& fill(bool destructive, bool hovered, bool pressed);
};

// One button of the bar.
class BarButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Spec {
        QString title;
        std::optional<IconDrawing> icon;
        bool destructive = false;
        bool enabled = true;
        std::optional<QString> tooltip;
        std::optional<QString> shortcut;
        std::optional<QString> accessibilityLabel;
    };
    // Given the button's frame in its window's coordinates.
    using Action = std::function<void(const QRectF& windowFrame)>;

    BarButton(Spec spec, Action action, QWidget* parent = nullptr);

    const Spec& spec() const { return spec_; }
    bool hovered() const { return hover_; }
    // The button's frame in its window's coordinates, kept current while it is on screen.
    const QRectF& frame() const { return frame_; }
    void reportFrame();
    // Runs the action with the last measured frame.
    void fire();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Spec spec_;
    Action action_;
    QRectF frame_;
    // The frame in the window changes when anything between the button and the window moves or
    // resizes (the bar placed again as the grid narrows with the sidebar or the panel), not only when
    // the button itself does.
    PlaceWatch place_{[this] { reportFrame(); }};
    bool hover_ = false;
    TooltipAnchor* anchor_ = nullptr;
};

class SelectionBar : public QWidget {
    Q_OBJECT
public:
    // The bar's buttons, in order.
    enum class Button { clear, restore, deleteForever, board, tag, exportItems, moveToTrash };
    // The buttons shown after the count: Clear, then the Trash's two or the other routes' own.
    static std::vector<Button> buttonsFor(bool trashRoute, bool hasBoards);
    static BarButton::Spec specFor(Button button, bool hasTargets);

    // The count as the pill shows it.
    static QString countText(std::size_t count);

    // The reveal's mask in a bar of `rect`: a pill 80 + share × width wide and height + 80 × share
    // high, centred; its corner radius is half the bar's height.
    static QRectF revealRect(const QRectF& rect, double share);
    static double revealOpacity(double share) { return std::min(2 * share, 1.0); }

    SelectionBar(GridController* grid, AppModel* model, QWidget* parent = nullptr);
    ~SelectionBar() override;

    // Whether the bar stands (two or more picks); it may still be rising or sinking.
    bool wanted() const { return wanted_; }
    double revealShare() const;
    std::vector<BarButton*> buttons() const;
    BarButton* button(Button which) const;
    QString shownCount() const { return count_; }
    // The number the count had before it changed, while it still fades out (none once it has gone).
    std::optional<QString> leavingCount() const;
    // The count pill's width as drawn now: on its way from the old number's to the new one's while
    // the count changes (9 to 10 widens it), at rest the new one's.
    double countPillWidth() const;
    // The count label, pill and word, in the bar: the one text a reader hears it as ("3 selected").
    QRectF countFrame() const;
    // Where the bar's top-left corner goes in the view it floats over, its parent (the grid, a board's
    // canvas screen). The bar keeps its whole width whatever the view's: in a view narrower than it,
    // what passes the view's sides lies under the panels beside it, as the page does.
    void placeAt(QPoint topLeft);
    // Something lies over the whole host (the full view over the grid): the bar is not shown.
    void setCovered(bool covered);

    // The actions of its own.
    void clear();
    void openTagPicker();
    // Under or over the Board button, given its frame in the window's coordinates.
    void openBoardMenu(const QRectF& windowFrame);
    // The move-to-board rows for the targets: one per board of the library, the route's own board on.
    static std::vector<MenuEntry> boardRows(GridController& grid, const std::vector<std::string>& targets);

    QSize sizeHint() const override;

signals:
    // The bar's size changed; the host places it again.
    void sizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void rebuild();
    void follow();
    void layoutBar();
    void applyReveal();
    void run(Button which, const QRectF& frame);
    void showAsWanted();

    QPointer<GridController> grid_;
    QPointer<AppModel> model_;
    bool covered_ = false;
    std::vector<std::pair<Button, BarButton*>> buttons_;
    std::vector<Button> shownSet_;
    bool hadTargets_ = false;
    QString count_;
    QString leaving_; // the number before count_, fading out as count_ comes in
    bool wanted_ = false;
    MotionValue reveal_;
    MotionValue pill_{1};
    int timer_ = 0;
    double countWidth_ = 0;
    double dividerX_ = 0;
};

} // namespace roza
