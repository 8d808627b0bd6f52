#pragma once

// The tags flyout: the small card beside the sidebar's Tags row that lists the library's tags under
// a search field, with a New tag row at its foot. A click on a tag puts the window on that tag; the
// New tag row becomes an inline name field that adds a tag to the library's list; a right click on
// a tag offers the sidebar's tag menu. Everything it shows and edits is the sidebar state's (open,
// the search text, the new tag's text, what is being edited); the card keeps only whether its search
// field has the keyboard and whether the pointer is over that field. The layer lays the card over
// the whole window content; a click anywhere outside it closes it. Main thread only.

#include "kit/design/Spring.h"
#include "kit/KitOverlay.h"
#include "kit/menu/MenuEntry.h"
#include "kit/PaintedParts.h"
#include "UI/Sidebar/GlideList.h"
#include "UI/Sidebar/plain/SidebarRules.h"
#include "UI/Sidebar/SidebarRow.h"

#include <QLineEdit>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class NameFieldRow;
class SidebarState;

class TagsFlyout : public QWidget {
public:
    static constexpr double kWidth = 216;
    static constexpr double kInset = 8;
    static constexpr double kRowHeight = 32;
    static constexpr double kGap = 4;
    static constexpr double kMessageHeight = 28;
    static constexpr double kAboveList = 52; // the search row, the gap and the card's two insets
    static constexpr double kMostHeight = 280;

    // The listed tags: the library's tags ranked by the new tag's text while one is typed, else by
    // the search (blank: every tag in the library's order).
    static std::vector<std::string> filteredTags(const std::vector<std::string>& tags, const SidebarState& state);
    // The message above the New tag row: "No tags yet", "No matching tags", or none (tags are listed,
    // or a new tag is being typed).
    static std::optional<std::string> emptyMessage(std::size_t listed, const std::string& query, bool typingNewTag);
    // 28 for the message, 32 for each tag and the New tag row, 4 between rows.
    static double listHeight(std::size_t listed, bool message);
    // The tallest the card may be below a Tags row whose top is `rowTop` in a shell `roomHeight` high.
    static double maxHeight(double roomHeight, double rowTop);
    // The list's shown height: the natural one, cut to what the card leaves it (never below 0).
    static double shownListHeight(double natural, double maxHeight);

    TagsFlyout(SidebarState& state, AppModel& model, QWidget* parent = nullptr);
    ~TagsFlyout() override;

    void setMaxHeight(double height);
    // How much of the card shows as its layer fades it (its ring and shadows, which its glass effect
    // draws in the room past the card, fade with it).
    void setShownOpacity(double opacity);
    double shownOpacity() const { return shownOpacity_; }
    // The card's height for what it lists now.
    double cardHeight() const;
    // Escape in the card: clears a search, else closes.
    void escape();
    // A click on a tag (or on the gap by a lit tag row).
    void openTag(const std::string& name);
    QLineEdit* searchField() const { return search_; }
    bool searching() const { return search_->hasFocus(); }
    bool fieldHover() const { return fieldHover_; }

    struct Row {
        enum class Kind { message, tag, newTag, field };
        Kind kind = Kind::tag;
        std::string name; // a tag's name, or the message
        SidebarRowID key; // its place in the glide list
        QRectF frame;     // in the list's content, before scrolling
    };
    const std::vector<Row>& rows() const { return rows_; }
    // How a tag or New tag row is drawn: a 16-point glyph 8 points before the title, 8 points in
    // from each side, the title in gray-12.
    static SidebarRow rowLook(const Row& row);
    // The list's rectangle in the card.
    QRectF listFrame() const;
    double scrollOffset() const { return scroll_; }
    // The right-click entries at a point of the card (a tag row's menu, none elsewhere).
    std::vector<MenuEntry> menuAt(QPointF point) const;
    // Builds the rows again from the state and the reading.
    void rebuild();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a screen reader finds in the list: the tags in view (pressed as a click opens them), the
    // New tag row, and the message when there is one.
    std::vector<PaintedPart> accessibleParts();
    const Row* rowAt(QPointF point) const;
    // Asks for the tooltip of the place under the pointer: a cut tag name's whole text.
    void pointTooltip(QPointF point);
    void activate(const Row& row);
    void placeField();
    void animate();
    QRectF searchRow() const { return QRectF(kInset, kInset, kWidth - 2 * kInset, kRowHeight); }

    SidebarState& state_;
    QPointer<AppModel> model_;
    QLineEdit* search_;
    bool fieldHover_ = false;
    double maxHeight_ = kMostHeight;
    std::vector<Row> rows_;
    std::unique_ptr<NameFieldRow> field_;
    std::vector<std::unique_ptr<NameFieldRow>> retired_;
    std::shared_ptr<bool> fieldLive_ = std::make_shared<bool>(false);
    bool closing_ = false;
    std::optional<SidebarEditing> fieldFor_;
    GlideList glide_;
    MotionValue focusLook_{0};
    QTimer tick_;
    double scroll_ = 0;
    std::optional<SidebarRowID> pressed_; // the row a press went down on
    SidebarTooltip tooltip_;
    double shownOpacity_ = 1;
    CardEffect* glass_ = nullptr;
};

// The layer over the whole window content: a click anywhere on it closes the flyout; the card sits
// 6 points right of the Tags row, level with its top.
class TagsFlyoutLayer : public QWidget {
public:
    TagsFlyoutLayer(SidebarState& state, AppModel& model, QWidget* parent);
    TagsFlyout* card() const { return card_; }
    // Shows or hides the layer for the state, and places the card by the row; it fades in and out.
    void refresh();
    // How much of the layer shows (0 to 1).
    double shownShare() const;

    static constexpr double enterSeconds = 0.14;
    static constexpr double leaveSeconds = 0.08;
    static constexpr TimingCurve curve = TimingCurve::settle();

protected:
    void mousePressEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Eases `fade_` towards the open state; hides the layer once it has faded out.
    void fadeTo(bool open);
    void tick();

    SidebarState& state_;
    TagsFlyout* card_;
    MotionValue fade_{0};
    QTimer fadeTick_;
};

} // namespace roza
