/*
 * Draws the canvas tool bar: a pill of tool buttons and, when the tool or the picked things call
 * for it, a second pill above with note colours, shapes or pens. The static functions derive what
 * to show from the canvas model. A click changes the model, whose changed signal runs refresh();
 * that updates the buttons in place and has rebuildContext() replace the upper pill when the
 * context changes. Buttons, tooltips and "on" tests sit in parallel lists matched by index, so
 * they must be filled and cleared together.
 */
#include "UI/Canvas/CanvasTools.h"

#include "kit/AccessibleRole.h"
#include "kit/design/DesignSystem.h"
#include "kit/Discard.h"
#include "kit/Fade.h"
#include "kit/Kit.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/TooltipAnchor.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/FullView/ViewerParts.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace roza {

namespace {

using NoteColor = BoardCanvasState::NoteColor;
using ShapeKind = BoardCanvasState::ShapeKind;
using PenKind = BoardCanvasState::PenKind;

// The swatches stand in the row in this order, from left to right.
constexpr NoteColor kColours[] = {NoteColor::paper, NoteColor::gold,    NoteColor::green,
                                  NoteColor::blue,  NoteColor::magenta, NoteColor::orange};

// A pill on the card surface holding one row of buttons.
class ToolRow : public QWidget {
public:
    ToolRow(const QString& label, QWidget* parent) : QWidget(parent) {
        // One labelled element that holds the row's buttons, as the window's other bars are.
        setAccessibleName(label);
        AccessibleRole::set(this, QAccessible::Grouping);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(2);
    }
    // The cast holds because the constructor installs a QHBoxLayout; giving the row another kind
    // of layout would break it.
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half the height rounds the ends fully: 28 px buttons with 4 px margins make a row 36
        // high and a radius of 18.
        DesignSystem::cardSurface(painter, QRectF(rect()), std::min(999.0, height() / 2.0));
    }
};

// Both functions are asked again at each paint, so the glyph and its ink follow the model without
// a new button. The style's own "on" is only a snapshot taken here, which refresh() renews through
// setOn().
GhostButton* glyphButton(std::function<std::string()> glyph, std::function<bool()> on, QWidget* parent) {
    GhostButtonStyle style;
    style.on = on();
    auto* button = new GhostButton(
        style,
        [glyph, on](QPainter& painter, const QRectF& bounds) {
            const IconDrawing* drawing = IconDrawing::byName(glyph());
            if (!drawing) return;
            Icon icon{*drawing, 16, true};
            icon.paint(painter, bounds, (on() ? Colours::primaryInk : Colours::secondaryInk).color());
        },
        parent);
    button->setFixedSize(28, 28);
    return button;
}

} // namespace

// --- the swatch style ----------------------------------------------------------------------------------

NoteSwatch::NoteSwatch(NoteColor color, NoteColourStyle style, QWidget* parent)
    : QAbstractButton(parent), color_(color), style_(style), press_(new WidgetFade(this)),
      ring_(new WidgetFade(this, style.glassRing(false, false) ? 1 : 0)) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QString::fromStdString(BoardCanvasState::title(color)) + QStringLiteral(" note"));
    // The press shrinks the swatch in place, so it eases under Reduce Motion too, as the ring's fade does.
}

void NoteSwatch::setOn(bool on) {
    if (style_.on == on) return;
    style_.on = on;
    update();
}

double NoteSwatch::pressShown() const { return press_->value(); }

double NoteSwatch::ringShown() const { return ring_->value(); }

// Sends both fades towards the present state. It reads isDown(), which the base class changes in
// its own mouse handlers, so the handlers below call the base first and this afterwards.
void NoteSwatch::follow() {
    press_->setLit(isDown());
    ring_->setLit(style_.glassRing(isDown(), pointer_));
}

void NoteSwatch::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    pointer_ = true;
    follow();
}

void NoteSwatch::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    pointer_ = false;
    follow();
}

void NoteSwatch::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    follow();
}

void NoteSwatch::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event); // a press dragged off the circle lets go of it
    follow();
}

void NoteSwatch::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractButton::mouseReleaseEvent(event);
    follow();
}

// Only the circle of radius 14 around the centre (14, 14) takes clicks, not the square's corners.
// The point (3, 3) is 11 away on both axes, and 121 + 121 = 242 exceeds 196, so it misses; (14, 2)
// gives 144 and hits.
bool NoteSwatch::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 14.0 * 14.0;
}

void NoteSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double k = NoteColourStyle::scale(press_->value());
    // Moving the origin to the centre, scaling and moving back shrinks the swatch around its
    // middle; scaling alone would pull it towards the top-left corner. The ring is drawn under the
    // same transform.
    painter.translate(centre);
    painter.scale(k, k);
    painter.translate(-centre);
    painter.setPen(QPen(Colours::border.color(), 1));
    painter.setBrush(NoteView::paperToken(color_).color());
    painter.drawEllipse(QRectF(centre - QPointF(7.5, 7.5), QSizeF(15, 15)));
    // The current colour's ring stands whole; the glass ring of hover and press eases in and out.
    const double shown = style_.on ? 1 : ring_->value();
    if (shown > 0) {
        painter.setOpacity(shown);
        // The 2 px pen on a circle of radius 11 covers radii 10 to 12. The paper circle with its
        // border ends at 8, which leaves a gap of 2 between them.
        painter.setPen(QPen(style_.ringColour().color(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(centre - QPointF(11, 11), QSizeF(22, 22)));
    }
}

// --- the bar -------------------------------------------------------------------------------------------

std::vector<CanvasTools::ToolEntry> CanvasTools::toolEntries(const BoardCanvasModel& model) {
    // The shape and pen entries change their glyph, title and shortcut with the model, but the
    // number and order of the tools stay fixed. The bar builds its buttons once and finds their
    // entries by index, so an entry that came and went would mislabel the buttons after it.
    const bool circle = model.state().shapeKind() == ShapeKind::circle;
    const bool highlighter = model.penKind() == PenKind::highlighter;
    return {
        {Tool::select, "cursor", QStringLiteral("Select"), QStringLiteral("V")},
        {Tool::hand, "hand", QStringLiteral("Move around"), QStringLiteral("H")},
        {Tool::note, "sticky-note", QStringLiteral("Sticky note"), QStringLiteral("S")},
        {Tool::text, "text", QStringLiteral("Text"), QStringLiteral("T")},
        circle ? ToolEntry{Tool::shape, "shape-circle", QStringLiteral("Circle"), QStringLiteral("O")}
               : ToolEntry{Tool::shape, "shape-square", QStringLiteral("Box"), QStringLiteral("R")},
        {Tool::arrow, "connector", QStringLiteral("Arrow"), QStringLiteral("X")},
        highlighter ? ToolEntry{Tool::pen, "highlighter", QStringLiteral("Highlighter"),
                                MenuGeometry::shortcutText(QStringLiteral("Shift+M"))}
                    : ToolEntry{Tool::pen, "pencil", QStringLiteral("Marker"), QStringLiteral("M")},
        {Tool::section, "section", QStringLiteral("Section"), MenuGeometry::shortcutText(QStringLiteral("Shift+S"))},
    };
}

// Narrows the marks to placed things of one kind. placedBy() gives a thing's index in placed(); a
// marked id without an entry there is left out, so callers may look up the returned ids with at().
std::set<std::string> CanvasTools::pickedOfKind(const std::set<std::string>& marks, const BoardCanvasModel& model,
                                                Kind kind) {
    std::set<std::string> ids;
    const BoardCanvasState& state = model.state();
    for (const std::string& id : marks) {
        auto at = state.placedBy().find(id);
        if (at != state.placedBy().end() && state.placed()[at->second].kind == kind) ids.insert(id);
    }
    return ids;
}

// The order of the tests settles mixed cases: marked notes win over the shape tool, and marked
// notes or shapes win over the pen tool. With the shape tool chosen and one note marked, the row
// shows note colours.
CanvasTools::Context CanvasTools::contextFor(const BoardCanvasModel& model) {
    const auto& marks = model.state().marks();
    if (model.tool() == Tool::note || !pickedOfKind(marks, model, Kind::note).empty()) return Context::noteColours;
    if (model.tool() == Tool::shape || !pickedOfKind(marks, model, Kind::shape).empty()) return Context::shapes;
    if (model.tool() == Tool::pen) return Context::pens;
    return Context::none;
}

// The first marked note that has a colour decides, in the set's id order; without one it is the
// colour set in the state. The result stays a word, so a stored word that matches none of the
// swatches simply lights none.
std::string CanvasTools::currentColourWord(const BoardCanvasModel& model) {
    const BoardCanvasState& state = model.state();
    for (const std::string& id : pickedOfKind(state.marks(), model, Kind::note))
        if (auto color = BoardCanvas::colorOfThing(state.thingOfPlaced(state.placedBy().at(id)))) return *color;
    return std::string(BoardCanvasState::rawText(state.noteColor()));
}

// Works as currentColourWord() does, with the marked shapes and the state's shape kind.
std::string CanvasTools::currentShapeWord(const BoardCanvasModel& model) {
    const BoardCanvasState& state = model.state();
    for (const std::string& id : pickedOfKind(state.marks(), model, Kind::shape))
        if (auto shape = BoardCanvas::shapeOfThing(state.thingOfPlaced(state.placedBy().at(id)))) return *shape;
    return std::string(BoardCanvasState::rawText(state.shapeKind()));
}

// Goes through the view when the model has a BoardCanvasView, so the view takes part in the
// change; otherwise the tool is set on the model directly.
void CanvasTools::useTool(Tool tool, BoardCanvasModel& model) {
    if (auto* view = dynamic_cast<BoardCanvasView*>(model.view())) {
        view->chooseTool(tool);
        return;
    }
    model.setTool(tool);
}

CanvasTools::CanvasTools(BoardCanvasModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* tools = new ToolRow(QStringLiteral("Canvas tools"), this);
    toolRow_ = tools;
    const std::vector<ToolEntry> entries = toolEntries(model_);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Tool tool = entries[i].tool;
        // The glyph is looked up by index at each paint because the shape and pen glyphs change,
        // while the tool at that index does not and can be captured by value.
        GhostButton* button = glyphButton([this, i] { return toolEntries(model_)[i].glyph; },
                                          [this, tool] { return model_.tool() == tool; }, tools);
        button->setAccessibleName(entries[i].title);
        connect(button, &QAbstractButton::clicked, this, [this, tool] { useTool(tool, model_); });
        tools->row()->addWidget(button);
        toolButtons_.push_back(button);
        // A still drawing gets a null entry rather than none, which keeps this list in step with
        // toolButtons_; refresh() tests for it.
        toolTips_.push_back(Kit::drawsStill() ? nullptr
                                              : new TooltipAnchor(button, entries[i].title, entries[i].shortcut));
    }
    column->addWidget(tools, 0, Qt::AlignHCenter);
    connect(&model_, &BoardCanvasModel::changed, this, [this](BoardCanvasModel::Field) { refresh(); });
    refresh();
}

// Runs after every change of the model, whatever the field, so it updates the existing widgets and
// leaves the upper row standing while its context stays the same.
void CanvasTools::refresh() {
    const std::vector<ToolEntry> entries = toolEntries(model_);
    for (std::size_t i = 0; i < toolButtons_.size(); ++i) {
        toolButtons_[i]->setOn(model_.tool() == entries[i].tool);
        toolButtons_[i]->setAccessibleName(entries[i].title);
        if (toolTips_[i]) toolTips_[i]->update(entries[i].title, entries[i].shortcut);
        toolButtons_[i]->update();
    }
    const Context context = contextFor(model_);
    // The second test covers a context that equals the stored one but has no row yet.
    if (context != context_ || (context != Context::none && !contextRow_)) {
        context_ = context;
        rebuildContext();
    } else if (contextRow_) {
        const std::string colour = currentColourWord(model_);
        for (std::size_t i = 0; i < contextButtons_.size(); ++i) {
            // Swatches compare their colour's word with the one worked out above; the other
            // buttons ask the test stored at the same index.
            if (auto* swatch = dynamic_cast<NoteSwatch*>(contextButtons_[i]))
                swatch->setOn(BoardCanvasState::rawText(swatch->color()) == colour);
            else if (auto* ghost = dynamic_cast<GhostButton*>(contextButtons_[i]))
                ghost->setOn(contextOn_[i]());
        }
    }
    adjustSize();
}

void CanvasTools::rebuildContext() {
    // Later: the row may hold the button whose click brought this change.
    discardWidget(nullptr, contextRow_);
    // Cleared along with the lists below, so that a refresh() before the old row is gone does not
    // reach its buttons.
    contextRow_ = nullptr;
    contextButtons_.clear();
    contextOn_.clear();
    if (context_ == Context::none) {
        adjustSize();
        return;
    }
    const QString label = context_ == Context::noteColours ? QStringLiteral("Note colour")
                          : context_ == Context::shapes    ? QStringLiteral("Shape")
                                                           : QStringLiteral("Pen");
    auto* row = new ToolRow(label, this);
    contextRow_ = row;
    if (context_ == Context::noteColours) {
        const std::string colour = currentColourWord(model_);
        for (NoteColor color : kColours) {
            auto* swatch = new NoteSwatch(color, {BoardCanvasState::rawText(color) == colour, std::nullopt}, row);
            const QString title = QString::fromStdString(BoardCanvasState::title(color));
            if (!Kit::drawsStill()) new TooltipAnchor(swatch, title, std::nullopt);
            // The marked notes are gathered at the click, not when the row is built: the marks can
            // change while the context, and so this row, stays.
            connect(swatch, &QAbstractButton::clicked, this, [this, color] {
                model_.setNoteColor(pickedOfKind(model_.state().marks(), model_, Kind::note), color);
            });
            row->row()->addWidget(swatch);
            contextButtons_.push_back(swatch);
            // A placeholder that keeps contextOn_ as long as contextButtons_; refresh() does not
            // call it for swatches.
            contextOn_.push_back([] { return false; });
        }
    } else if (context_ == Context::shapes) {
        struct Choice {
            ShapeKind kind;
            const char* glyph;
            QString title;
        };
        for (const Choice& choice : {Choice{ShapeKind::box, "shape-square", QStringLiteral("Box")},
                                     Choice{ShapeKind::circle, "shape-circle", QStringLiteral("Circle")}}) {
            // The choices live only as long as the loop, so the functions that outlast it copy the
            // kind and the glyph instead of referring to them.
            std::function<bool()> on = [this, kind = choice.kind] {
                return BoardCanvasState::rawText(kind) == currentShapeWord(model_);
            };
            GhostButton* button = glyphButton([glyph = std::string(choice.glyph)] { return glyph; }, on, row);
            contextOn_.push_back(on);
            button->setAccessibleName(choice.title);
            if (!Kit::drawsStill()) new TooltipAnchor(button, choice.title, std::nullopt);
            connect(button, &QAbstractButton::clicked, this, [this, kind = choice.kind] {
                model_.setShapeKind(pickedOfKind(model_.state().marks(), model_, Kind::shape), kind);
            });
            row->row()->addWidget(button);
            contextButtons_.push_back(button);
        }
    } else {
        struct Choice {
            PenKind kind;
            const char* glyph;
            QString title;
        };
        for (const Choice& choice : {Choice{PenKind::marker, "pencil", QStringLiteral("Marker")},
                                     Choice{PenKind::highlighter, "highlighter", QStringLiteral("Highlighter")}}) {
            // Marked things play no part here: the pen row follows and sets the model's pen kind
            // alone.
            std::function<bool()> on = [this, kind = choice.kind] { return model_.penKind() == kind; };
            GhostButton* button = glyphButton([glyph = std::string(choice.glyph)] { return glyph; }, on, row);
            contextOn_.push_back(on);
            button->setAccessibleName(choice.title);
            if (!Kit::drawsStill()) new TooltipAnchor(button, choice.title, std::nullopt);
            connect(button, &QAbstractButton::clicked, this, [this, kind = choice.kind] { model_.setPenKind(kind); });
            row->row()->addWidget(button);
            contextButtons_.push_back(button);
        }
    }
    // Index 0 puts the row above the tools. The bar then grows taller, and since the screen places
    // it by its bottom edge, the tools stay where they were.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, row, 0, Qt::AlignHCenter);
    // Qt leaves a child hidden when it is added to a parent already on screen, so the new row has
    // to be shown explicitly.
    row->show();
    adjustSize();
}

} // namespace roza
