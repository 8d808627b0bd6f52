#pragma once

// The item panel's content: the top line ("Info" and the close button) while open, then the column
// for the shown items in its scroll container with the footer under it, or the empty panel. The
// column paints its wells and rules itself and places the sections in their slots; a section that is
// not built yet leaves an empty place. While the panel is open it shows the current picks and keeps
// their ids; while it closes it keeps showing those. Main thread only.

#include "kit/menu/MenuEntry.h"
#include "library/ItemList.h"
#include "library/LibraryItem.h"
#include "library/LibraryReading.h"
#include "UI/Inspector/plain/PanelRules.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class AppModel;
class EmptyStateView;
class InspectorColumn;
class InspectorFooter;
class PanelButton;
class PanelScroll;
class PanelTopLine;
class PictureWell;
class StackWell;

// The items the panel shows: the reading's own shared items.
using PanelItems = std::vector<ItemList::Node>;
// Copies of them, for the actions that take items.
std::vector<LibraryItem> itemsOf(const PanelItems& items);

// The places of the column that sections fill, in the column's order.
enum class PanelSlot { name, palette, facts, board, tags, comments };
inline constexpr std::size_t kPanelSlotCount = 6;

// What fills a slot: its view (a child of the column from then on), told the shown items each time
// they change and `itemPanelShown` each time that changes. Its height is its height for the content
// width when it has one, else its size hint's; a section 0 tall takes no place, nor the space before it.
struct PanelSlotFill {
    QWidget* view = nullptr;
    std::function<void(const PanelItems&, const LibraryReading&)> show;
    std::function<void(bool)> panelShown;
};

class InspectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr double sectionSpacing = 8;
    static constexpr double columnTop = 32, columnSide = 16, columnBottom = 8;

    InspectorView(AppModel& model, bool shown, QWidget* parent = nullptr);
    ~InspectorView() override;

    // The slot's `shown`, and the value `itemPanelShown`.
    void setShown(bool shown);
    void setAwake(bool awake);
    bool shown() const { return shown_; }
    bool awake() const { return awake_; }

    // Puts a section in its place of the column.
    void fillSlot(PanelSlot slot, PanelSlotFill fill);
    QWidget* slotView(PanelSlot slot) const;

    // The items the open panel shows, in order.
    PanelItems currentPicks() const;
    // The items it shows now: the current picks while open, the kept ones while closing.
    const PanelItems& items() const { return items_; }
    const KeptPicks& kept() const { return *kept_; }
    PanelContent content() const { return content_; }
    // The entries of the column's right-click menu for these items.
    std::vector<MenuEntry> panelMenu(const PanelItems& items, const LibraryReading& reading);

    PanelTopLine* topLine() const { return topLine_; }
    PanelButton* closeButton() const { return close_; }
    PanelScroll* scroll() const { return scroll_; }
    InspectorColumn* column() const { return column_; }
    InspectorFooter* footer() const { return footer_; }
    EmptyStateView* emptyPanel() const { return empty_; }

    // Works out the content again from the model (the selection, the focus, the reading).
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    AppModel& model_;
    bool shown_;
    bool awake_ = true;
    // Written while the content is worked out; reading it never asks for a paint.
    std::unique_ptr<KeptPicks> kept_;
    PanelItems items_;
    PanelContent content_ = PanelContent::nothing;
    PanelTopLine* topLine_;
    PanelButton* close_;
    PanelScroll* scroll_;
    InspectorColumn* column_;
    InspectorFooter* footer_;
    EmptyStateView* empty_;
    int autoplayListener_ = 0;
};

// The scrolling column: the picture well or the pile, the rules and the sections' slots.
class InspectorColumn : public QWidget {
public:
    InspectorColumn(AppModel& model, InspectorView& panel, QWidget* parent);
    ~InspectorColumn() override;

    void showItems(const PanelItems& items, const LibraryReading& reading, bool awake);
    void setAwake(bool awake);
    void setAutoplayAllowed(bool allowed);
    void fillSlot(PanelSlot slot, PanelSlotFill fill);
    QWidget* slotView(PanelSlot slot) const { return slots_[std::size_t(slot)].view; }

    PictureWell* pictureWell() const { return well_.get(); }
    StackWell* stackWell() const { return stack_.get(); }
    // The rows in order, for checks: what each is and where it stands.
    struct Row {
        enum class Kind { pictureWell, stackWell, rule, section };
        Kind kind;
        std::optional<PanelSlot> slot;
        double top = 0;
        double height = 0;
    };
    const std::vector<Row>& rows() const { return rows_; }
    double contentWidth() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    // A section whose height changed asks for the column to be laid out again.
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;

private:
    void relayout();
    std::vector<Row> plan(double width) const;
    void repaint();
    void tickIfMoving();
    std::optional<QRectF> playRect() const;

    AppModel& model_;
    InspectorView& panel_;
    PanelItems items_;
    std::optional<LibraryReading> reading_;
    bool awake_ = true;
    bool allowed_ = false;
    std::array<PanelSlotFill, kPanelSlotCount> slots_{};
    std::unique_ptr<PictureWell> well_;
    std::unique_ptr<StackWell> stack_;
    std::vector<Row> rows_;
    QTimer tick_;
    bool pressingPlay_ = false;
};

} // namespace roza
