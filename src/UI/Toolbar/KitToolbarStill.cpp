/*
 * Lays out a sheet of fixed size that shows the toolbar's controls side by side in their different
 * states, one captioned row for each group. The helpers each make one widget whose state is set by
 * flags captured in its paint function, and whose action does nothing, so the looks appear without
 * a pointer or a model. The constructor collects these widgets into rows and stacks the rows in
 * one column. Sizes are settled when a widget is made, because crosses and focus rings are placed
 * from them straight away.
 */
#include "UI/Toolbar/KitToolbarStill.h"

#include "kit/ChoiceChip.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/FocusStop.h"
#include "kit/KitSheet.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Inspector/TagsSection.h"
#include "UI/Search/plain/SearchRow.h"
#include "UI/Search/SearchFieldFace.h"
#include "UI/Sidebar/CollapseButton.h"
#include "UI/Toolbar/plain/ToolbarLayout.h"
#include "UI/Toolbar/ToolbarStyles.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>
#include <optional>

namespace roza {

namespace {

// The cross and its padding take the last 24 points of the filter tool; filterTrailing is 8 more
// than that, and the tools without a cross pass 12 in its place.
constexpr double cross = 12, crossPad = 12, filterTrailing = 32;

// Shared by the buttons and chips here as their action: they can be pressed, but nothing happens.
const std::function<void()> nothing = [] {};

ToolLabel sortTool() { return {IconDrawing::sortButton(), QStringLiteral("By Date")}; }
ToolLabel filterTool(bool on) { return {IconDrawing::navFilter(), QStringLiteral("Filter"), false, on}; }
ToolLabel layoutTool() { return {IconDrawing::navLayout(), QStringLiteral("Layout"), false, true}; }

// The label and style are copied into the paint function, which runs long after this call has
// returned. The width is measured with the same style that paints, so a tool with other padding
// gets its own width.
QWidget* toolButton(const ToolLabel& label, const ToolButtonStyle& style) {
    auto* button = new PanelButton(
        [label, style](QPainter& painter, const QRectF& rect, const PanelButton& self) {
            label.paint(painter, rect, style, style.look(self.pressed(), self.hovering()));
        },
        nothing);
    button->setFixedSize(int(label.buttonWidth(style)), int(ToolbarLayout::buttonHeight));
    return button;
}

ToolButtonStyle restStyle() { return {false, false, false, false, 12, false, false}; }

// Where the filter's cross lies on its tool: 12 points square, 12 in from the trailing edge.
QRect crossFrame(const QWidget* tool) {
    // A tool 100 by 32 gives x = 100 - 12 - 12 = 76 and y = (32 - 12) / 2 = 10. Aligning grows a
    // frame that falls between pixels: at a height of 33 it runs from 10.5 to 22.5 and becomes 10
    // to 23, 13 tall.
    return QRectF(tool->width() - crossPad - cross, (tool->height() - cross) / 2, cross, cross).toAlignedRect();
}

// The filter tool with a filter on, and its cross over its trailing edge.
QWidget* filterOnTool(bool open, bool attached, bool hovered, ClearCrossStyle crossStyle) {
    const ToolButtonStyle style{open, attached, true, false, filterTrailing, hovered, std::nullopt};
    QWidget* tool = toolButton(filterTool(true), style);
    // The cross is a child of the tool, so it is drawn over the tool, takes the presses that land
    // on it and is placed in the tool's own coordinates.
    auto* clear = new PanelButton(
        [crossStyle](QPainter& painter, const QRectF& rect, const PanelButton& self) {
            paintClearCross(painter, rect, crossStyle.look(self.pressed(), self.hovering()));
        },
        nothing, tool);
    clear->setObjectName(QStringLiteral("clearCross"));
    // toolButton has already fixed the tool's size, so its width and height can be read here
    // before any layout has run.
    clear->setGeometry(crossFrame(tool));
    return tool;
}

QWidget* iconButton(const IconDrawing& glyph, const ToolbarIconButtonStyle& style, bool mirrored) {
    auto* button = new PanelButton(
        [&glyph, style, mirrored](QPainter& painter, const QRectF& rect, const PanelButton& self) {
            painter.save();
            if (mirrored) {
                // Moving to the centre, flipping x and moving back turns the picture over in
                // place: a point 3 to the right of the centre lands 3 to the left. Without the
                // first move it would be flipped out of the button.
                painter.translate(rect.center());
                painter.scale(-1, 1);
                painter.translate(-rect.center());
            }
            paintRoundIconButton(painter, rect, style.look(self.pressed(), self.hovering()), glyph,
                                 QRectF(rect.center() - QPointF(8, 8), QSizeF(16, 16)), 16);
            painter.restore();
        },
        nothing);
    button->setFixedSize(int(style.size()), int(style.size()));
    button->setProperty("mirrored", mirrored);
    return button;
}

QWidget* askButton(bool on, bool hovered) {
    return iconButton(IconDrawing::navSparkle(), {on, hovered, false, 32}, false);
}
// The glyph is mirrored while the panel is closed and drawn as it is while the panel is open.
QWidget* panelButton(bool on) { return iconButton(IconDrawing::sidebarLeft(), {on, false, false, 32}, !on); }
QWidget* expandButton(bool hovered) {
    return iconButton(IconDrawing::sidebarRight(), {false, hovered, false, 32}, true);
}
// Only the argument decides the look here; the paint function leaves out the button's own pointer
// state, unlike the tools and round buttons above.
QWidget* collapseButton(bool hovering) {
    auto* button = new PanelButton(
        [hovering](QPainter& painter, const QRectF& rect, const PanelButton&) {
            CollapseButton::GhostIconStyle{hovering}.paint(painter, rect, IconDrawing::sidebarLeft());
        },
        nothing);
    button->setFixedSize(28, 28);
    return button;
}

// A control with a focus ring around it (or around `host`, a part of it): the ring stands in the
// margin it reaches out, so the control sits that far in.
QWidget* ringed(QWidget* control, FocusRingShape shape, std::optional<QRect> host = std::nullopt) {
    // The ring reaches 4 points out from what it surrounds, so the holder is 8 wider and 8 taller
    // than the control: one of 28 by 28 gets a holder of 36 by 36.
    constexpr int gap = 2, reach = gap + 2;
    auto* holder = new QWidget;
    // No layout manages the control inside the holder, so one without a fixed size is given its
    // size hint. This comes before the ring is placed, which reads the control's rectangle.
    if (control->minimumSize() != control->maximumSize()) control->setFixedSize(control->sizeHint());
    control->setParent(holder);
    control->move(reach, reach);
    auto* ring = new FocusRing(shape, gap, holder);
    // The host is given in the control's coordinates and is shifted into the holder's. A cross at
    // 76, 10 and 12 square moves to 80, 14, and its ring then covers 20 by 20 from 76, 10.
    const QRect around = (host ? *host : control->rect()).translated(control->pos());
    ring->setGeometry(around.adjusted(-reach, -reach, reach, reach));
    // Keeps the ring above the control, over which it lies when it surrounds only a part of it.
    ring->raise();
    holder->setFixedSize(control->size() + QSize(2 * reach, 2 * reach));
    return holder;
}

// A piece drawn by `paint` in a fixed size that takes clicks and does nothing with them.
QWidget* painted(QSize size, std::function<void(QPainter&, const QRectF&)> paint) {
    auto* piece = new PanelButton(
        [paint = std::move(paint)](QPainter& painter, const QRectF& rect, const PanelButton&) { paint(painter, rect); },
        nothing);
    piece->setFixedSize(size);
    return piece;
}

// The search field with no chips, 240 by 32, on the control surface in `state`.
QWidget* plainField(const QString& words, bool clearHovered, RaisedState state) {
    QWidget* field = painted({240, 32}, [words, clearHovered, state](QPainter& painter, const QRectF& rect) {
        DesignSystem::raisedFace(painter, rect, InsettableShape::capsule(), false, state);
        // The face is painted 12 points in from each end, which leaves it 216 of the 240.
        SearchFieldFace::paintPlain(painter, rect.adjusted(12, 0, -12, 0), words, SearchClearStyle{clearHovered});
    });
    field->setAccessibleName(QStringLiteral("Search")); // as the toolbar's search reads
    return field;
}

// Leaving hovered empty is a state of its own, apart from false and true. The board chips state it
// either way; the three-chip fields leave it empty.
SearchChipView chipView(SearchChip chip, std::optional<bool> hovered) {
    SearchChipView view;
    view.chip = std::move(chip);
    view.hovered = hovered;
    view.remove = nothing;
    return view;
}

// The search field with chips, `width` by 32, on the control surface at rest.
QWidget* chipField(int width, std::vector<SearchChipView> chips, QString words) {
    // The chips and words are moved into the paint function, which owns them from then on, since
    // the field is painted after the caller's values are gone.
    QWidget* field = painted(
        {width, 32}, [chips = std::move(chips), words = std::move(words)](QPainter& painter, const QRectF& rect) {
            DesignSystem::raisedFace(painter, rect, InsettableShape::capsule(), false, RaisedState::rest);
            SearchFieldFace::paintWithChips(painter, rect.adjusted(12, 0, -12, 0), chips, words);
        });
    field->setAccessibleName(QStringLiteral("Search"));
    return field;
}

QWidget* boardField(const std::string& board, bool hovered) {
    SearchChipView view = chipView(SearchChip::board(board), hovered);
    view.face = IconDrawing::cube();
    view.faceColor = Colours::boardGreen.color();
    // The view is copied into the list, not moved, because the placeholder in the same call still
    // reads view.chip and the arguments may be evaluated in either order.
    return chipField(272, {view}, QString::fromStdString(SearchRow::placeholderFor({view.chip})));
}

// The same chips and words go in at any width, so what differs between these fields comes from
// paintWithChips fitting them into the width less 24: 356 points at 380, and 88 at 112.
QWidget* threeChipField(int width) {
    return chipField(width,
                     {chipView(SearchChip::colour("red"), std::nullopt),
                      chipView(SearchChip::ofKind("image"), std::nullopt),
                      chipView(SearchChip::date("week"), std::nullopt)},
                     SearchFieldFace::anything.toString());
}

QWidget* searchChip(SearchChip chip, std::optional<bool> hovered) {
    SearchChipView view = chipView(std::move(chip), hovered);
    // The piece is made as wide as the whole chip, so the chip is not squeezed as it is in a
    // narrow field. The conversion drops a fraction: 85.6 would become 85.
    const int width = int(view.wholeWidth());
    auto* piece = painted({width, int(SearchChipView::height)},
                          [view](QPainter& painter, const QRectF& rect) { view.paint(painter, rect); });
    piece->setAccessibleName(view.accessibilityLabel());
    return piece;
}

// The tag chips on a card: at rest, under the pointer, on the cross.
class TagPanel : public QWidget {
public:
    TagPanel() {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(8);
        // Holds the panel at the size its layout asks for, so it follows the chips' widths and
        // needs no size set by hand.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        // The empty value is the chip at rest. In the other two the first flag puts the pointer on
        // the chip and the second on its cross, so the cross is not marked without the chip.
        for (std::optional<TagChip::Hover> hover :
             {std::optional<TagChip::Hover>(), std::optional<TagChip::Hover>({true, false}),
              std::optional<TagChip::Hover>({true, true})}) {
            auto* chip = new TagChip(QStringLiteral("poster"), nothing, this);
            chip->setForcedHover(hover);
            layout->addWidget(chip);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Shapes::continuousRect(QRectF(rect()), 8), Colours::card.color());
    }
};

} // namespace

KitToolbarStill::KitToolbarStill(QWidget* parent) : QWidget(parent) {
    // The size comes from constants and not from the column, so rows that reach past stillHeight
    // are cut off; adding one may mean raising it.
    setFixedSize(stillWidth, stillHeight);
    // Rows go down the sheet in the order of these calls. Captions hold characters outside ASCII,
    // such as the middle dot, and are therefore read as UTF-8.
    const auto row = [this](const char* caption, std::vector<QWidget*> items, int spacing = 16) {
        rows_.push_back(new KitLabelledRow(QString::fromUtf8(caption), std::move(items), spacing));
        return rows_.back();
    };
    const ToolButtonStyle rest = restStyle();
    ToolButtonStyle hovered = rest;
    hovered.hovered = true;
    // Built on the hovered style and not on the one at rest, since a tool being held has the
    // pointer over it.
    ToolButtonStyle held = hovered;
    held.held = true;

    row("Search at rest \u00b7 under the pointer \u00b7 typing",
        {plainField({}, false, RaisedState::rest), plainField({}, false, RaisedState::hover),
         plainField(QStringLiteral("poster"), false, RaisedState::typing)});
    row("At rest \u00b7 under the pointer \u00b7 held",
        {kitRow({toolButton(sortTool(), rest), toolButton(filterTool(false), rest)}, 8),
         kitRow({toolButton(sortTool(), hovered), toolButton(filterTool(false), hovered)}, 8),
         toolButton(sortTool(), held)});
    // The first two flags of a tool are open and joined. The cross's second flag repeats the
    // tool's joined one in each call here, and nothing checks that the two agree, so change them
    // together.
    row("Open, joined to its card (D201) \u00b7 open, too narrow to join \u00b7 the same with a filter on",
        {toolButton(layoutTool(), {true, true, false, false, 12, false, false}),
         toolButton(layoutTool(), {true, false, false, false, 12, false, false}),
         filterOnTool(true, true, false, {false, true}), filterOnTool(true, false, false, {false, false})});
    // Where the cross is under the pointer the tool is marked hovered as well, because the cross
    // lies on the tool.
    row("Filter on \u00b7 under the pointer \u00b7 its cross under the pointer \u00b7 its cross, open and joined",
        {filterOnTool(false, false, false, {false, false}), filterOnTool(false, false, true, {false, false}),
         filterOnTool(false, false, true, {true, false}), filterOnTool(true, true, true, {true, true})});
    {
        // Made ahead of the row because the cross's frame has to be read from the finished tool.
        // The holder still wraps the whole tool, while the ring goes around the cross alone.
        QWidget* crossTool = filterOnTool(false, false, false, {false, false});
        const QRect crossHost = crossFrame(crossTool);
        // The ring stands 4 points out from each control, so the controls keep 16 points between them.
        row("Keyboard focus (D204): By Date \u00b7 Filter on \u00b7 its cross \u00b7 Ask AI \u00b7 a Filter chip",
            {ringed(toolButton(sortTool(), rest), FocusRingShape::capsule()),
             ringed(filterOnTool(false, false, false, {false, false}), FocusRingShape::capsule()),
             ringed(crossTool, FocusRingShape::circle(), crossHost),
             ringed(askButton(false, false), FocusRingShape::circle()),
             ringed(new ChoiceChip(QStringLiteral("Images"), 12, nothing), FocusRingShape::capsule())},
            8);
    }
    row("Ask AI and the item panel at rest \u00b7 Ask AI under the pointer \u00b7 Ask AI open \u00b7 the panel open",
        {kitRow({askButton(false, false), panelButton(false)}, 0),
         kitRow({askButton(false, true), panelButton(false)}, 0),
         kitRow({askButton(true, false), panelButton(false)}, 0),
         kitRow({askButton(false, false), panelButton(true)}, 0)});
    row("Expand at rest \u00b7 under the pointer \u00b7 the sidebar's Collapse at rest \u00b7 under the pointer",
        {expandButton(false), expandButton(true), collapseButton(false), collapseButton(true)});
    {
        std::vector<QWidget*> chips;
        // Five chips at rest come first, then three of the same again with hover set, so the row
        // holds eight pieces.
        for (SearchChip chip : {SearchChip::board("UX"), SearchChip::date("last-week"), SearchChip::colour("red"),
                                SearchChip::ofKind("video"), SearchChip::tag("poster")})
            chips.push_back(searchChip(chip, std::nullopt));
        for (SearchChip chip : {SearchChip::date("last-week"), SearchChip::colour("red"), SearchChip::ofKind("video")})
            chips.push_back(searchChip(chip, true));
        row("Search chips at rest \u00b7 under the pointer", chips);
    }
    row("A board's chip, its face in its colour: at rest \u00b7 under the pointer \u00b7 a long name, cut",
        {boardField("Interesting ui", false), boardField("Interesting ui", true),
         boardField("Packaging and identity references for the spring launch", false)});
    row("Three chips in a tighter search: all whole \u00b7 the second cut short (its name on hover)",
        {threeChipField(380), threeChipField(300)});
    // With 12 points off each end these widths leave 252, 116 and 88 points for the chips and the
    // typing room.
    row("\u2026the last two down to mark and cross \u00b7 narrower, the rest out of sight \u00b7 none; typing room "
        "kept",
        {threeChipField(276), threeChipField(140), threeChipField(112)});
    row("The search's clear at rest \u00b7 under the pointer",
        {plainField(QStringLiteral("poster"), false, RaisedState::typing),
         plainField(QStringLiteral("poster"), true, RaisedState::typing)});
    row("Tag chips at rest \u00b7 under the pointer \u00b7 on the cross", {new TagPanel});

    // The column gets its own list of the rows, and rows_ keeps pointing at the same widgets.
    // Making the column a child hands its deletion to the sheet; no layout holds it, so it is
    // moved into place by hand.
    auto* column = kitColumn({rows_.begin(), rows_.end()}, 20, 24);
    column->setParent(this);
    column->move(0, 0);
}

} // namespace roza
