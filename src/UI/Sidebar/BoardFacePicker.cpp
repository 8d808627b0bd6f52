/*
 * Draws a board's colour swatches and glyph cells and turns pointer and accessibility input into
 * choices. Painting, hit testing and the accessible elements take their geometry from the same
 * cell rectangles, so what is drawn, clicked and announced stays in one place. A mouse press and
 * an accessible press meet in `clickAt`, which stores the chosen name, asks for a repaint and then
 * tells the caller. Pointer movement goes through `hoverAt`, which sets a glow target per glyph
 * and starts a timer that repaints until the glows come to rest.
 */
#include "UI/Sidebar/BoardFacePicker.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "UI/Sidebar/SidebarState.h"

#include "desktop/AccessibleFactories.h"
#include "kit/PaintedElement.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The circle and the glyph are drawn at these fixed sizes, centred in their cells, so a larger
// cell adds room around them and does not enlarge them.
constexpr double kSwatch = 22;
constexpr double kGlyph = 20;
constexpr double kHoverSeconds = 0.08;
constexpr TimingCurve kHoverCurve = TimingCurve::settle();

// Interpolates each channel on its own, alpha included: going from 0.4 to 0.8 at t = 0.25 gives
// 0.5.
QColor mix(const QColor& from, const QColor& to, double t) {
    const auto at = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()), at(from.blueF(), to.blueF()),
                            at(from.alphaF(), to.alphaF()));
}

const TextStyle& headingStyle() { return TextStyle::sectionLabel; }

// Rounds up, so a part-filled last row still counts: with 8 columns, 15 cells give 22 / 8 = 2 rows
// and 16 cells also give 2. An empty list gives 0.
int rowsOf(std::size_t count) { return int((count + BoardFacePicker::kColumns - 1) / BoardFacePicker::kColumns); }

// Gaps lie only between rows, so 2 rows of 28 with a gap of 4 take 60. The `max` keeps an empty
// grid at height 0 rather than minus one gap.
double gridHeight(std::size_t count, double cell, double gap) {
    const int rows = rowsOf(count);
    return rows * cell + std::max(0, rows - 1) * gap;
}

// One swatch or glyph cell for assistive technologies: its name, selected while chosen, pressed
// as a click.
class CellElement : public PaintedElement, public QAccessibleActionInterface {
public:
    // `index` runs through the colours first and then the glyphs, the order `PickerElement`
    // creates its children in. With 15 colours, index 15 is the first glyph.
    CellElement(BoardFacePicker* picker, int index) : PaintedElement(picker), picker_(picker), index_(index) {}

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && picker_ ? BoardFacePicker::spokenName(name()) : QString();
    }
    QRect rect() const override {
        // The picker may be destroyed while this element is still held, which clears the
        // `QPointer`. `box()` dereferences it, so callers test it first.
        if (!picker_) return {};
        const QRectF cell = box();
        return QRect(picker_->mapToGlobal(cell.topLeft().toPoint()), cell.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.selectable = true;
        // Compares names, not indices, because the picker keeps its choices as names; exactly one
        // of the two choices applies to a cell.
        state.selected = picker_ && name() == (isColour() ? picker_->chosenColour() : picker_->chosenFace());
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Qt finds the press action through this cast; without it the action methods below would
        // not be reached.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // Presses at the cell's centre, so an accessible press takes the same path as the mouse:
        // the choice is marked, repainted and handed to the caller.
        if (action == pressAction() && picker_) picker_->clickAt(box().center());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    static int colours() { return int(SidebarRules::boardColorNames().size()); }
    bool isColour() const { return index_ < colours(); }
    std::string name() const {
        if (isColour()) return std::string(SidebarRules::boardColorNames()[std::size_t(index_)]);
        return IconDrawing::boardIcons()[std::size_t(index_ - colours())].name;
    }
    QRectF box() const { return isColour() ? picker_->swatchRect(index_) : picker_->glyphRect(index_ - colours()); }

    QPointer<BoardFacePicker> picker_;
    int index_;
};

class PickerElement : public QAccessibleWidget {
public:
    explicit PickerElement(BoardFacePicker* picker)
        : QAccessibleWidget(picker, QAccessible::Grouping), picker_(picker) {}
    ~PickerElement() override {
        // Registering handed the cells to Qt's accessibility cache, so they are removed there by
        // id and not deleted directly.
        for (auto id : ids_) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override {
        return int(SidebarRules::boardColorNames().size() + IconDrawing::boardIcons().size());
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // The cells are made on first request, but Qt declares this method const, hence the cast.
        auto& ids = const_cast<std::vector<QAccessible::Id>&>(ids_);
        // Fills the list up to the index asked for, so position i in `ids_` is cell i whatever
        // order the children are requested in. Asking for child 5 first creates 0 to 5.
        while (int(ids.size()) <= index)
            ids.push_back(QAccessible::registerAccessibleInterface(new CellElement(picker_, int(ids.size()))));
        return QAccessible::accessibleInterface(ids[std::size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only cells already created are searched, since a caller can hold no other; anything else
        // gives -1.
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == child) return int(i);
        return -1;
    }

private:
    BoardFacePicker* picker_;
    std::vector<QAccessible::Id> ids_;
};

// Null for any other object says that this factory has no element for it.
QAccessibleInterface* makeElement(const QString&, QObject* object) {
    if (auto* picker = qobject_cast<BoardFacePicker*>(object)) return new PickerElement(picker);
    return nullptr;
}

} // namespace

QString BoardFacePicker::spokenName(const std::string& name) {
    QString spoken = QString::fromStdString(name).toLower();
    bool start = true;
    // A letter is raised when it starts the text or follows something that is neither letter nor
    // digit. After a digit it stays lower-case, so "folder-new" becomes "Folder-New" while "a-2b"
    // becomes "A-2b".
    for (QChar& c : spoken) {
        if (c.isLetter()) {
            if (start) c = c.toUpper();
            start = false;
        } else {
            start = !c.isDigit();
        }
    }
    return spoken;
}

BoardFacePicker::BoardFacePicker(const std::optional<std::string>& colour, const std::optional<std::string>& face,
                                 Pick pickColour, Pick pickFace, double cell, double gap, QWidget* parent)
    : QWidget(parent), pickColour_(std::move(pickColour)), pickFace_(std::move(pickFace)), cell_(cell), gap_(gap) {
    // The start step: the stored values read as the picker knows them, once.
    chosenColour_ = SidebarRules::boardColorName(colour);
    // The fallback stands when no face is stored or the stored name is not among the offered
    // glyphs, so the choice is a known glyph name provided "folder" is one.
    chosenFace_ = "folder";
    if (face)
        for (const IconDrawing& glyph : IconDrawing::boardIcons())
            if (glyph.name == *face) chosenFace_ = *face;
    installAccessibleFactory(&makeElement);
    setAccessibleName("Colour and icon");
    // One glow per glyph, in the same order: `hoverAt` and `paintEvent` index this list by glyph
    // position.
    glow_.resize(IconDrawing::boardIcons().size());
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        // The repaint below also runs on the tick that stops the timer, so the last frame shows
        // the glows at their final values.
        const double now = FrameClock::now();
        if (std::none_of(glow_.begin(), glow_.end(), [now](const MotionValue& glow) { return glow.isMoving(now); }))
            tick_.stop();
        update();
    });
    // Without tracking, Qt sends move events only while a button is held, and hovering would light
    // nothing.
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(sizeHint());
}

// Must add up the same spacing as `gridTop`, or the last glyph row would be clipped or leave a
// margin. With a cell of 28 and a gap of 4 the width is 8 * 28 + 7 * 4 = 252.
QSizeF BoardFacePicker::idealSize(double cell, double gap) {
    const double width = kColumns * cell + (kColumns - 1) * gap;
    const double heading = headingStyle().lineHeight;
    const double colours = gridHeight(SidebarRules::boardColorNames().size(), cell, gap);
    const double glyphs = gridHeight(IconDrawing::boardIcons().size(), cell, gap);
    // Heading, colours, the second heading (4 points above it), glyphs: 4 points apart.
    return {width, heading + 4 + colours + 4 + 4 + heading + 4 + glyphs};
}

QSize BoardFacePicker::sizeHint() const { return idealSize(cell_, gap_).toSize(); }

const ColourToken& BoardFacePicker::tickColour(const std::string&) { return Colours::white; }

QPainterPath BoardFacePicker::tick(const QRectF& rect) {
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.bottomLeft());
    path.lineTo(rect.bottomRight());
    return path;
}

// The glyph grid starts below both headings and the whole colour grid; its height comes from the
// number of colours, so adding a row of colours moves the glyphs down.
double BoardFacePicker::gridTop(bool glyphs) const {
    const double heading = headingStyle().lineHeight;
    const double colours = heading + 4;
    if (!glyphs) return colours;
    return colours + gridHeight(SidebarRules::boardColorNames().size(), cell_, gap_) + 4 + 4 + heading + 4;
}

QRectF BoardFacePicker::cellRect(bool glyphs, int index) const {
    // Cells fill row by row: index 10 is column 2, row 1, which with a cell of 28 and a gap of 4
    // lies 64 across and 32 below the grid's top.
    const int column = index % kColumns, row = index / kColumns;
    return {column * (cell_ + gap_), gridTop(glyphs) + row * (cell_ + gap_), cell_, cell_};
}

QRectF BoardFacePicker::swatchRect(int index) const { return cellRect(false, index); }
QRectF BoardFacePicker::glyphRect(int index) const { return cellRect(true, index); }

std::optional<int> BoardFacePicker::glyphAt(QPointF point) const {
    const int count = int(IconDrawing::boardIcons().size());
    // A point in a gap, over a swatch or on a heading matches no glyph and gives none.
    for (int i = 0; i < count; ++i)
        if (glyphRect(i).contains(point)) return i;
    return std::nullopt;
}

void BoardFacePicker::hoverAt(std::optional<QPointF> point) {
    const std::optional<int> over = point ? glyphAt(*point) : std::nullopt;
    std::optional<std::string> hovered = hoverFace_;
    if (over)
        hovered = IconDrawing::boardIcons()[std::size_t(*over)].name;
    else
        hovered.reset(); // the cell it was in is left
    // Movement inside one cell ends here, so it neither restarts the easing nor repaints.
    if (hovered == hoverFace_) return;
    hoverFace_ = hovered;
    const double now = FrameClock::now();
    const auto& glyphs = IconDrawing::boardIcons();
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const double target = hoverFace_ == glyphs[i].name ? 1 : 0;
        // Only glows whose target changes are restarted, normally the cell left and the cell
        // entered. A glow already fading out from an earlier cell keeps its course.
        if (glow_[i].target() != target) glow_[i].tweenTo(target, kHoverSeconds, kHoverCurve, now);
    }
    if (!tick_.isActive()) tick_.start();
    update();
}

void BoardFacePicker::clickAt(QPointF point) {
    const auto& colours = SidebarRules::boardColorNames();
    for (int i = 0; i < int(colours.size()); ++i) {
        if (!swatchRect(i).contains(point)) continue;
        // The choice is stored before the callback runs, so a caller reading `chosenColour()` from
        // it sees the new value. Clicking the swatch already chosen calls it again.
        chosenColour_ = std::string(colours[std::size_t(i)]);
        update();
        if (pickColour_) pickColour_(chosenColour_);
        return;
    }
    if (const auto glyph = glyphAt(point)) {
        chosenFace_ = IconDrawing::boardIcons()[std::size_t(*glyph)].name;
        update();
        if (pickFace_) pickFace_(chosenFace_);
    }
}

void BoardFacePicker::mouseMoveEvent(QMouseEvent* event) { hoverAt(event->position()); }
void BoardFacePicker::leaveEvent(QEvent*) { hoverAt(std::nullopt); }

void BoardFacePicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) clickAt(event->position());
}

void BoardFacePicker::paintEvent(QPaintEvent*) {
    // One time for the whole frame, so the glows of two cells are read at the same moment of their
    // easing.
    const double now = FrameClock::now();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TextStyle& heading = headingStyle();
    heading.draw(painter, QRectF(0, 0, width(), heading.lineHeight), "Colour", Colours::gray10.color());
    const auto& colours = SidebarRules::boardColorNames();
    for (int i = 0; i < int(colours.size()); ++i) {
        const std::string name(colours[std::size_t(i)]);
        const QRectF cell = swatchRect(i);
        const QRectF circle(cell.center().x() - kSwatch / 2, cell.center().y() - kSwatch / 2, kSwatch, kSwatch);
        painter.setPen(Qt::NoPen);
        painter.setBrush(SidebarState::boardColor(name).color());
        painter.drawEllipse(circle);
        if (name != chosenColour_) continue;
        painter.save();
        // The tick's rectangle is centred on the origin, so it turns about its own middle: the
        // 4-point side becomes the short stroke and the 7-point side the long one. The save and
        // restore around it keep the shift and turn from reaching the next swatch.
        painter.translate(cell.center() + QPointF(0, -1));
        painter.rotate(-45);
        QPen pen(tickColour(name).color(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick(QRectF(-3.5, -2, 7, 4)));
        painter.restore();
    }
    // Works back from the glyph grid: the heading ends 4 points above it.
    const double iconTop = gridTop(true) - 4 - heading.lineHeight;
    heading.draw(painter, QRectF(0, iconTop, width(), heading.lineHeight), "Icon", Colours::gray10.color());
    const auto& glyphs = IconDrawing::boardIcons();
    for (int i = 0; i < int(glyphs.size()); ++i) {
        const IconDrawing& glyph = glyphs[std::size_t(i)];
        const QRectF cell = glyphRect(i);
        const bool chosen = glyph.name == chosenFace_;
        const double glow = glow_[std::size_t(i)].value(now);
        if (chosen) {
            painter.fillPath(Shapes::continuousRect(cell, 8), Colours::fillSelected.color());
        } else if (glow > 0) {
            painter.setOpacity(glow);
            painter.fillPath(Shapes::continuousRect(cell, 8), Colours::rowHover.color());
            // The fade is for the hover fill only; the glyph drawn next needs full opacity.
            painter.setOpacity(1);
        }
        // The chosen glyph wears the chosen board colour and ignores the glow, so picking another
        // swatch also recolours it on the next repaint.
        const QColor ink = chosen ? SidebarState::boardColor(chosenColour_).color()
                                  : mix(Colours::secondaryInk.color(), Colours::primaryInk.color(), glow);
        const QRectF box(cell.center().x() - kGlyph / 2, cell.center().y() - kGlyph / 2, kGlyph, kGlyph);
        Icon{glyph, kGlyph, true}.paint(painter, box, ink);
    }
}

} // namespace roza
