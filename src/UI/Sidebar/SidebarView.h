#pragma once

// The left column of the main window, one widget that paints its rows as light objects: the head
// row with the collapse button, the main navigation (All, Unsorted, Saved, Tags, Trash, Ask AI), the
// boards section (the header "Boards" and the scrolling list of boards and groups, with the inline
// name fields and the Add board row), and the foot. Only an open name field is a child widget (and
// the head's two window drag areas). It owns the sidebar's state and attaches the window's model to
// it when first shown; every paint reads the model and the state. `SidebarEdgeLine` and
// `SidebarFoldEdge` are the two one-point lines the shell lays along the column's trailing edge.

#include "kit/design/Spring.h"
#include "UI/Drag/DropRead.h"
#include "UI/Sidebar/BoardDropDelegate.h"
#include "UI/Sidebar/FadingScroll.h"
#include "UI/Sidebar/GlideList.h"
#include "UI/Sidebar/NameField.h"
#include "UI/Sidebar/SidebarRow.h"
#include "UI/Sidebar/SidebarState.h"
#include "UI/Sidebar/UpdateCard.h"

#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class BackupButton;
class LibraryPill;
class StopAnchor;
class WindowDragArea;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHead = 64;
    static constexpr double kPadding = 8; // the lists' horizontal padding
    static constexpr double kRowGap = 4;
    static constexpr double kSectionGap = 16; // between the navigation and the boards
    static constexpr double kHeader = 24;     // "Boards"
    static constexpr double kFade = 48;
    static constexpr double kButton = 28;

    explicit SidebarView(AppModel& model, QWidget* parent = nullptr);
    ~SidebarView() override;

    SidebarState& state() { return state_; }
    AppModel& model() const { return model_; }

    // The row that shows as selected now.
    std::optional<SidebarRowID> selected() const;
    // The rows as last laid out: the navigation's and the boards list's, each with its frame in the
    // view (board rows as scrolled, possibly outside the visible list).
    struct Placed {
        SidebarRow row;
        QRectF frame;
        bool inBoards = false;
    };
    const std::vector<Placed>& rows() const { return rows_; }
    const Placed* placed(const SidebarRowID& id) const;
    // The open name field's row, if any.
    NameFieldRow* nameField() const { return field_.get(); }
    QRectF collapseButtonFrame() const;
    // The "Boards" heading, and the open name field's row, in the view.
    QRectF boardsHeaderFrame() const;
    QRectF fieldFrame() const { return fieldFrame_; }
    // The visible part of the boards list, in the view.
    QRectF boardsViewport() const;
    FadingScroll& boardsScroll() { return scroll_; }
    GlideList& navGlide() { return navGlide_; }
    GlideList& boardsGlide() { return boardsGlide_; }

    // What a choice of a navigation row does; what a click on a board row does (Command held: picks
    // it for grouping); a click in a gap of the boards list; folding a group.
    void activate(const SidebarRowID& id);
    void openBoard(const std::string& name, bool commandHeld);
    void tapBoardsGap(const SidebarRowID& id);
    void toggleGroup(const std::string& name);
    void collapse();
    // The entries a right click opens at a point of the view, with the keys held.
    std::vector<MenuEntry> menuAt(QPointF point, Qt::KeyboardModifiers modifiers);
    // A row's title colour now: it changes over 0.08 s, from the colour it showed.
    QColor titleColour(const SidebarRow& row, double now) const;
    // The selection pill's rectangle now, if a row is selected and shown.
    std::optional<QRectF> pill() const;
    // Opens the Add board row's menu above or below the row.
    void openAddBoardMenu();

    // The library pill at the foot's left.
    LibraryPill* libraryPill() const { return libraryPill_; }
    BackupButton* backupButton() const { return backup_; }

    // The update card at the column's foot and its frame (empty while it shows nothing; a card
    // fading out keeps its frame), and whether a point is on a card that takes clicks.
    UpdateCardView& updateCard() { return *card_; }
    QRectF updateCardFrame() const;
    bool onUpdateCard(QPointF point) const;

    // The board row a drag at `point` (in the view) is over, if any.
    const Placed* boardRowAt(QPointF point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Drags over the column: a board row takes the program's own items, boards and outside content
    // (BoardDropDelegate's steps); elsewhere in the column the drag is the window's.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuild();
    void relayout();
    void syncField();
    void syncStops();
    void placeStops();
    void selectionMoved();
    void hoverAt(QPointF point);
    void showTooltipAt(QPointF point);
    void startDrag(const std::string& board);
    void animate();
    // The drag leaves the board row it was over.
    void leaveDropRow();
    void dragOver(QDragMoveEvent* event);
    // Marks the drop target and the landing line on the rows as the state has them.
    void showDrop();
    const Placed* rowAt(QPointF point) const;
    // A row's own right-click menu (a board's, a group's; none for the others), and opening it at
    // the row, as the Menu key and Shift+F10 on its ring do.
    std::vector<MenuEntry> rowMenu(const SidebarRowID& id);
    void openRowMenu(const SidebarRowID& id);
    QRectF navList() const;
    QRectF boardsListFrame() const; // the whole boards list, scrolled, in the view
    void paintRows(QPainter& painter, bool boards, double now) const;
    void paintBoards(QPainter& painter, double now) const;
    void paintCollapseButton(QPainter& painter) const;
    void paintRing(QPainter& painter, const Placed& placed) const;
    double chevronAngle(const SidebarRowID& id, const RowChevron& chevron, double now) const;
    void keyFocusMoved();
    void setButtonHover(bool hovering);

    AppModel& model_;
    SidebarState state_;
    std::vector<BoardListLine> lines_;
    std::vector<Placed> rows_;
    std::unique_ptr<NameFieldRow> field_;
    std::optional<BoardListLine> fieldLine_;
    QRectF fieldFrame_; // in the boards list's content
    FadingScroll scroll_{kFade};
    GlideList navGlide_;
    GlideList boardsGlide_;
    // The pill glides from the frame it was at to the selected row's frame.
    std::optional<SidebarRowID> pillRow_;
    QRectF pillFrom_;
    MotionValue pillTravel_{1};
    std::map<SidebarRowID, MotionValue> chevrons_;
    // A row's title changes colour over 0.08 s, from the colour it showed.
    struct TitleFade {
        QColor from;
        const ColourToken* to = nullptr;
        MotionValue travel{1};
    };
    std::map<SidebarRowID, TitleFade> titleFades_;
    MotionValue buttonHover_{0};
    std::optional<std::string> keyFocused_; // the stop the keyboard was last on
    std::map<SidebarRowID, StopAnchor*> stops_;
    StopAnchor* collapseStop_ = nullptr;
    WindowDragArea* dragLeft_ = nullptr;
    WindowDragArea* dragRight_ = nullptr;
    std::optional<SidebarRowID> pressed_;
    bool pressedButton_ = false;
    bool hoveringButton_ = false;
    std::optional<QPointF> pressAt_;
    Qt::KeyboardModifiers clickModifiers_ = Qt::NoModifier; // while a click's action runs
    SidebarTooltip tooltip_;
    bool attached_ = false;
    std::unique_ptr<UpdateCardView> card_;
    StopAnchor* cardStop_ = nullptr;
    LibraryPill* libraryPill_ = nullptr; // the foot row's left end
    BackupButton* backup_ = nullptr;     // the foot row's right end
    bool pressedCard_ = false;
    // The board row a drag is over, what that drag is, and whether the column counts it for the
    // window's drop overlay.
    std::optional<BoardDropDelegate> dropRow_;
    std::optional<DropRead::Origin> dragOrigin_;
    bool windowDrag_ = false;
    bool rowsTake_ = false; // the drag offers a type board rows take
    QTimer tick_;
};

// The one-point line along the column's trailing edge, and the lighter one just outside it while the
// sidebar is open. Neither takes clicks.
class SidebarEdgeLine : public QWidget {
public:
    explicit SidebarEdgeLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SidebarFoldEdge : public QWidget {
public:
    explicit SidebarFoldEdge(QWidget* parent = nullptr);
    // White at 0.04 in the dark appearance, 0.25 in the light.
    static QColor colour(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace roza
