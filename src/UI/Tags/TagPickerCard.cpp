/*
 * Draws the tag picker's suggestion card and keeps it placed beside the entry field. The layer
 * drives it: a change in the picker, in the registered field or section, in their places or in the
 * content's size runs its refresh, which turns the suggestion rows into lines, chooses a frame
 * below or above the field and hands both to the card. The card holds the lines, the scroll offset
 * and the animations, but reads row data from the picker at each paint, so its lines name rows by
 * index. Hovers and clicks go back to the picker, whose change signal leads to the next refresh.
 */
#include "UI/Tags/TagPickerCard.h"

#include "base/Text.h"
#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/menu/MenuRows.h"
#include "kit/OverlayStack.h"
#include "kit/pick/PickCard.h"
#include "UI/Tags/TagPicker.h"

#include <QAccessible>
#include <QAccessibleEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace roza {

namespace {

// Space between the card's edge and its lines. Measuring, hit testing and the pill share it with
// kGap, so the sums in naturalHeight, contentHeight and lineRect must stay in step.
constexpr double kInset = 8;
constexpr double kGap = 4;
constexpr double kLeast = 216;
constexpr double kRoomInset = 12;
constexpr double kFieldGap = 6;
const TimingCurve kCurve = TimingCurve::settle();

double headingHeight() { return TextStyle::sectionLabel.lineHeight + 4; }

} // namespace

// --- where the card stands ------------------------------------------------------------------------

std::optional<TagPickerSpot::Place> TagPickerSpot::reduce(const std::optional<Place>& soFar,
                                                          const std::optional<Place>& next) {
    // Each half of `next` wins only where it is set: a place with a field, followed by one with
    // only a section, ends up with both.
    if (!next) return soFar;
    const Place base = soFar.value_or(Place{});
    return Place{next->field ? next->field : base.field, next->section ? next->section : base.section};
}

// Made on first use and never deleted, so widgets torn down late at exit can still reach it.
TagPickerSpot& TagPickerSpot::shared() {
    static TagPickerSpot* spot = new TagPickerSpot;
    return *spot;
}

void TagPickerSpot::setField(QWidget* field) {
    if (field_ == field) return;
    field_ = field;
    emit changed();
}

void TagPickerSpot::setSection(QWidget* section) {
    if (section_ == section) return;
    section_ = section;
    emit changed();
}

std::optional<TagPickerSpot::Place> TagPickerSpot::place(const QWidget* content) const {
    auto frameOf = [content](const QWidget* widget) -> std::optional<QRectF> {
        // Visibility is asked relative to the window, so a window that is itself not shown yet
        // does not count as a hidden field.
        if (!widget || !content || !widget->isVisibleTo(content->window())) return std::nullopt;
        if (widget->window() != content->window()) return std::nullopt;
        // Both corners are mapped to the window and subtracted, because mapTo needs an ancestor
        // and the content need not be one of the widget.
        return QRectF(
            QPointF(widget->mapTo(content->window(), QPoint(0, 0)) - content->mapTo(content->window(), QPoint(0, 0))),
            QSizeF(widget->size()));
    };
    std::optional<Place> place = reduce(std::nullopt, Place{frameOf(field_), std::nullopt});
    // The field is what the card hangs on; without its frame a section alone gives no place.
    if (!place || !place->field) return std::nullopt;
    // The section adds itself only around a field it holds.
    if (section_ && field_ && section_->isAncestorOf(field_))
        place = reduce(place, Place{std::nullopt, frameOf(section_)});
    return place;
}

// --- lines ----------------------------------------------------------------------------------------

std::vector<TagPickerCard::Line> TagPickerCard::lines(const std::vector<TagSuggest::Row>& rows, bool textTyped,
                                                      bool picksCarryTags) {
    // Headings follow changes of section between neighbouring rows. Rows added, suggested,
    // suggested, yours give the note "Already added", the heading "Suggested", Row 1, Row 2, the
    // heading "Your tags", Row 3.
    std::vector<Line> out;
    if (rows.empty()) {
        // Nothing left to offer because the picks carry every tag (the first one just made among
        // them) is no library without tags: the card would say "No tags yet" under those tags.
        if (!textTyped && !picksCarryTags) out.emplace_back(Note{"No tags yet"});
        return out;
    }
    std::optional<TagSuggest::Section> shownSection;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TagSuggest::Row& row = rows[i];
        // An added row becomes a note without an index, so it can be neither hovered nor chosen.
        // Skipping the rest leaves shownSection alone, so the same section going on after it gets
        // no second heading.
        if (row.kind == TagSuggest::Kind::added) {
            out.emplace_back(Note{"Already added"});
            continue;
        }
        if (!shownSection || *shownSection != row.section) {
            if (row.section == TagSuggest::Section::suggested) out.emplace_back(Heading{"Suggested"});
            if (row.section == TagSuggest::Section::yours) out.emplace_back(Heading{"Your tags"});
        }
        // The index counts in `rows`, not in the lines; the two differ as soon as a heading stands
        // before a row.
        out.emplace_back(Row{i});
        shownSection = row.section;
    }
    return out;
}

double TagPickerCard::lineHeight(const Line& line) {
    if (std::holds_alternative<Heading>(line)) return headingHeight();
    if (std::holds_alternative<Row>(line)) return kRowHeight;
    return kNoteHeight;
}

// The same sum as contentHeight, but capped at kMostHeight; what the cap cuts off is reached by
// scrolling. Two rows give 8 + row + 4 + row + 8, and no lines give 16.
double TagPickerCard::naturalHeight(const std::vector<Line>& lines, double) {
    double height = 2 * kInset;
    for (std::size_t i = 0; i < lines.size(); ++i) height += lineHeight(lines[i]) + (i > 0 ? kGap : 0);
    return std::min(height, kMostHeight);
}

// Only a create row depends on the typed text: "  sea " is shown as Create “sea”, and longer words
// are clipped to 40 characters to keep the row short.
std::string TagPickerCard::rowTitle(const TagSuggest::Row& row, const std::string& typed) {
    if (row.kind != TagSuggest::Kind::create) return row.name;
    return "Create \u201C" + clippedCharacters(trimmed(typed), 40) + "\u201D";
}

QString TagPickerCard::rowLabel(const TagSuggest::Row& row, const std::string& typed) {
    QString label = QString::fromStdString(rowTitle(row, typed));
    if (row.hint) label += ", " + QString::fromStdString(*row.hint);
    return label;
}

// --- the card ---------------------------------------------------------------------------------------

TagPickerCard::TagPickerCard(TagPicker& picker, QWidget* parent) : QWidget(parent), picker_(picker) {
    PaintedParts::expose(this, QAccessible::Grouping, QStringLiteral("Tag suggestions"),
                         [this] { return accessibleParts(); });
    // Without tracking, Qt sends moves only while a button is held, and hovering would light no
    // row.
    setMouseTracking(true);
    // A click on the card must not take the keyboard from the entry field, since the picker treats
    // that loss as the end of editing.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    // The card's widget is the card: its ring and shadows take the room past it through its effect,
    // which fades and grows it too.
    CardEffect::glass(this, ShadowStyle::menu(), 16)->follow([this] {
        return cardLook(size(), origin_, std::clamp(appearance_.value(FrameClock::now()), 0.0, 1.0));
    });
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        // Painted before the check for rest, so the final resting state is drawn too before the
        // timer stops.
        update();
        const double now = FrameClock::now();
        if (appearance_.isMoving(now) || pill_.isMoving(now)) return;
        tick_.stop();
        // A closing card is hidden only here, once its fade has ended; hiding it in setShown would
        // cut the fade off.
        if (!shown_) hide();
    });
    // The announcer stays in the picker after this card is gone, so it holds a guarded pointer and
    // then says nothing.
    QPointer<TagPickerCard> self = this;
    picker_.announcer = [self](const QString& words) {
        if (self) AccessibleRole::announce(self.data(), words);
    };
}

std::vector<PaintedPart> TagPickerCard::accessibleParts() const {
    std::vector<PaintedPart> parts;
    const auto& rows = picker_.list().rows;
    const QRectF card(0, 0, width(), height());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const QRectF frame = lineRect(i).translated(0, -scroll_);
        // Lines scrolled out of the card are not read.
        if (!frame.intersects(card)) continue;
        PaintedPart part;
        part.frame = frame;
        if (const auto* heading = std::get_if<Heading>(&lines_[i])) {
            part.id = "heading:" + heading->text;
            part.name = QString::fromStdString(heading->text);
            part.role = QAccessible::Heading;
        } else if (const auto* note = std::get_if<Note>(&lines_[i])) {
            part.id = "note:" + std::to_string(i);
            part.name = QString::fromStdString(note->text);
            part.role = QAccessible::StaticText;
        } else if (const auto* line = std::get_if<Row>(&lines_[i]); line && line->index < rows.size()) {
            // The lines date from the last setLines while the rows are read live, so an index may
            // be past the end of a list that has since shrunk; such a line is left out. Painting
            // makes the same check.
            const std::size_t index = line->index;
            part.id = "row:" + rows[index].name;
            part.name = rowLabel(rows[index], picker_.text());
            part.selected = lit_ == index;
            part.press = [this, index] { picker_.choose(index); };
        } else {
            continue;
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

void TagPickerCard::setShown(bool shown, QPointF origin) {
    // Taken even when the card is already up, as it may have moved to the other side of the field.
    // On hiding, the old origin stays, so the card leaves towards the point it came from.
    if (shown) origin_ = origin;
    if (shown == shown_) return;
    shown_ = shown;
    // A card that is fading out lets clicks through to what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    // Still drawing has no frames to wait for: the end value is set at once and the card hidden
    // directly, without the timer.
    if (Kit::drawsStill()) {
        appearance_.set(shown ? 1 : 0);
        if (shown)
            OverlayStack::show(this);
        else
            hide();
        return;
    }
    const double seconds = shown ? 0.14 : 0.08;
    appearance_.tweenTo(shown ? 1 : 0, seconds, kCurve, FrameClock::now());
    if (shown) OverlayStack::show(this);
    tick_.start();
    update();
}

// Gives the frame before scrolling, so callers shift it by -scroll_ to reach widget coordinates.
// With two rows the second starts at 8 + kRowHeight + 4. An index past the end gives a rectangle
// of no height.
QRectF TagPickerCard::lineRect(std::size_t line) const {
    double top = kInset;
    for (std::size_t i = 0; i < line && i < lines_.size(); ++i) top += lineHeight(lines_[i]) + kGap;
    const double h = line < lines_.size() ? lineHeight(lines_[line]) : 0;
    return QRectF(kInset, top, width() - 2 * kInset, h);
}

double TagPickerCard::contentHeight() const {
    double height = 2 * kInset;
    for (std::size_t i = 0; i < lines_.size(); ++i) height += lineHeight(lines_[i]) + (i > 0 ? kGap : 0);
    return height;
}

void TagPickerCard::setLines(std::vector<Line> lines) {
    lines_ = std::move(lines);
    const auto& list = picker_.list();
    const bool litMoved = list.lit != lit_;
    lit_ = list.lit;
    // A shorter list or a taller card may leave the old offset past the end, which would show
    // empty space.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, contentHeight() - height()));
    // The one pill goes to the lit row's line, wherever the lines put it now.
    std::optional<double> litTop;
    if (lit_)
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (const auto* row = std::get_if<Row>(&lines_[i]); row && row->index == *lit_) litTop = lineRect(i).top();
    // The layer calls setShown after setLines, so during an opening shown_ is still false here.
    pill_.light(litTop, shown_);
    if (pill_.isMoving(FrameClock::now())) tick_.start();
    // Scrolls only when another row was lit; otherwise each refresh would undo the user's own
    // scrolling.
    if (litMoved && lit_) scrollToLit();
    update();
}

void TagPickerCard::scrollToLit() {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto* row = std::get_if<Row>(&lines_[i]);
        // lit_ is optional, and an empty one differs from every index, so with nothing lit the
        // offset stays.
        if (!row || row->index != lit_) continue;
        const QRectF rect = lineRect(i);
        scroll_ = MenuGeometry::scrolledToShow(scroll_, height(), rect.top(), rect.bottom());
    }
}

// Takes a point in widget coordinates. Headings, notes and the gaps between lines give nothing.
std::optional<std::size_t> TagPickerCard::rowAt(QPointF point) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (const auto* row = std::get_if<Row>(&lines_[i]))
            if (lineRect(i).translated(0, -scroll_).contains(point)) return row->index;
    return std::nullopt;
}

// Off the rows nothing is sent, so the last lit row stays lit while the pointer crosses a gap or a
// heading.
void TagPickerCard::mouseMoveEvent(QMouseEvent* event) {
    if (auto row = rowAt(event->position())) picker_.hover(*row);
}

// Accepting the press keeps it from passing to the parent widget and brings the matching release
// here.
void TagPickerCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TagPickerCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The row under the release counts, not the one pressed: pressing one row and letting go over
    // another chooses the second, and letting go outside the rows chooses none.
    if (auto row = rowAt(event->position())) picker_.choose(*row);
}

void TagPickerCard::wheelEvent(QWheelEvent* event) {
    const double most = std::max(0.0, contentHeight() - height());
    // With no pixel delta, a wheel step of 120 moves the lines by 30. When everything fits, `most`
    // is 0 and the card does not scroll.
    scroll_ = std::clamp(scroll_ - event->pixelDelta().y() - event->angleDelta().y() / 4.0, 0.0, most);
    update();
}

void TagPickerCard::paintEvent(QPaintEvent*) {
    const double now = FrameClock::now();
    const double shownPart = std::clamp(appearance_.value(now), 0.0, 1.0);
    if (shownPart <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, width(), height());
    const auto& rows = picker_.list().rows;
    const std::string& typed = picker_.text();
    // Glass over the window: the window's content under the card blurs through it.
    DesignSystem::glassFace(
        painter, card, false, Colours::menuCard, 16, DesignSystem::backdropUnder(this, card), [&](QPainter& p) {
            p.save();
            // Lines cut by the scrolling must not paint over the rounded corners.
            p.setClipPath(Shapes::continuousRect(card, 16));
            // From here on drawing uses the unscrolled coordinates of lineRect and of the pill.
            p.translate(0, -scroll_);
            // The one pill, at the lit row or fading where it last was.
            if (const double pillOpacity = pill_.opacity(now); pillOpacity > 0) {
                const QRectF pill(kInset, pill_.top(now), card.width() - 2 * kInset, kRowHeight);
                p.save();
                // Multiplied, not set, so an opacity the painter already carries is kept. The pill
                // comes before the lines so that their text lies on top of it.
                p.setOpacity(p.opacity() * pillOpacity);
                p.fillPath(Shapes::continuousRect(pill, 8), Colours::rowHover.color());
                p.restore();
            }
            for (std::size_t i = 0; i < lines_.size(); ++i) {
                const QRectF frame = lineRect(i);
                if (frame.bottom() < scroll_ || frame.top() > scroll_ + card.height()) continue;
                if (const auto* heading = std::get_if<Heading>(&lines_[i])) {
                    MenuEntryView::paint(p, MenuEntry::heading(QString::fromStdString(heading->text)), frame, false,
                                         false);
                } else if (const auto* note = std::get_if<Note>(&lines_[i])) {
                    const TextStyle& style = TextStyle::calloutEmphasis;
                    style.draw(p,
                               QRectF(frame.left() + 8, frame.center().y() - style.lineHeight / 2, frame.width() - 16,
                                      style.lineHeight),
                               QString::fromStdString(note->text), Colours::gray9.color());
                } else if (const auto* line = std::get_if<Row>(&lines_[i]); line && line->index < rows.size()) {
                    const TagSuggest::Row& row = rows[line->index];
                    MenuItem item(QString::fromStdString(rowTitle(row, typed)));
                    item.icon = row.kind == TagSuggest::Kind::tag ? IconDrawing::tags() : IconDrawing::tagNew();
                    if (row.hint) item.shortcut = QString::fromStdString(*row.hint);
                    MenuRowView::paint(p, item, frame, lit_ == line->index, false);
                }
            }
            p.restore();
        });
}

// --- the layer ----------------------------------------------------------------------------------------

TagPickerLayer::Placed TagPickerLayer::place(const QRectF& field, const QRectF& section, QSizeF room, double natural) {
    // The card takes its left edge and width from the section but its height position from the
    // field.
    const double width = std::max(section.width(), kLeast);
    const QRectF anchor(section.left(), field.top(), width, field.height());
    const QRectF usable = QRectF(QPointF(0, 0), room).adjusted(kRoomInset, kRoomInset, -kRoomInset, -kRoomInset);
    const double below = usable.bottom() - (anchor.bottom() + kFieldGap);
    const double above = (anchor.top() - kFieldGap) - usable.top();
    Placed placed;
    double y, h;
    // Goes above only when the card does not fit below and there is more room above. In a room 600
    // high, a field from 400 to 430 leaves 588 - 436 = 152 below and 394 - 12 = 382 above, so a
    // card of 300 stands above at y 94. With less room above than below it stays below, is cut to
    // the space there and scrolls.
    if (below < natural && below < above) {
        h = above > 0 ? std::min(above, natural) : 0;
        y = anchor.top() - kFieldGap - h;
        placed.above = true;
    } else {
        h = std::min(std::max(below, 0.0), natural);
        y = anchor.bottom() + kFieldGap;
    }
    // The right edge is applied last, so in a room too narrow for the card it is the left margin
    // that gives way.
    const double x = std::min(std::max(anchor.left(), usable.left()), usable.right() - width);
    // The point the card grows from, as a fraction of its size, stays under the anchor's middle
    // when the card is pushed sideways. An anchor at 250, 216 wide, in a room 400 wide puts the
    // card at 172 and the point at (358 - 172) / 216, about 0.86.
    const double anchorX = width > 0 ? std::clamp((anchor.center().x() - x) / width, 0.0, 1.0) : 0.0;
    placed.frame = QRectF(x, y, width, h);
    // 1 is the bottom edge and 0 the top: the edge that faces the field.
    placed.anchor = QPointF(anchorX, placed.above ? 1 : 0);
    return placed;
}

TagPickerLayer::TagPickerLayer(QWidget* content, TagPicker& picker)
    : QObject(content), content_(content), picker_(picker), fieldPlace_([this] { refresh(); }),
      sectionPlace_([this] { refresh(); }) {
    card_ = new TagPickerCard(picker, content);
    card_->hide();
    OverlayStack::place(card_, content, OverlayStack::Level::tagPicker);
    content->installEventFilter(this);
    connect(&picker_, &TagPicker::changed, this, [this] { refresh(); });
    connect(&TagPickerSpot::shared(), &TagPickerSpot::changed, this, [this] {
        // The new widgets must be followed before placing, or their later moves would go
        // unnoticed.
        watch();
        refresh();
    });
    watch();
    // The field may have registered and the picker opened before this layer existed, and those
    // signals do not come again.
    refresh();
}

// Clears the frames so the picker does not go on measuring clicks against a card that is gone. The
// picker is held by reference and must outlive the layer.
TagPickerLayer::~TagPickerLayer() {
    picker_.cardFrame = {};
    picker_.fieldFrame = {};
}

void TagPickerLayer::watch() {
    fieldPlace_.watch(TagPickerSpot::shared().field(), content_);
    sectionPlace_.watch(TagPickerSpot::shared().section(), content_);
}

void TagPickerLayer::refresh() {
    if (!content_) return;
    const auto spot = TagPickerSpot::shared().place(content_);
    if (!spot) {
        // The card keeps its last frame, lines and origin while it fades, since none of them is
        // set on this path.
        card_->setShown(false, {});
        picker_.cardFrame = {};
        picker_.fieldFrame = {};
        return;
    }
    const QRectF field = *spot->field;
    const QRectF section = spot->section.value_or(field);
    // Typed text brings the card up before the picker is ready, and even with no lines to show.
    const bool typed = !picker_.text().empty();
    const bool carried = picker_.context() && !picker_.context()->onAll.empty();
    std::vector<TagPickerCard::Line> lines = TagPickerCard::lines(picker_.list().rows, typed, carried);
    // Before typing, a card with nothing to say (every tag already on the picks) does not come up
    // over what lies under the field.
    const bool visible = picker_.isOpen() && (picker_.ready() || typed) && (typed || !lines.empty());
    const double width = std::max(section.width(), kLeast);
    const Placed placed = place(field, section, QSizeF(content_->size()), TagPickerCard::naturalHeight(lines, width));
    // Published even while the card is hidden, since the field itself is still there; the card's
    // frame is empty then.
    picker_.fieldFrame = field;
    picker_.cardFrame = visible ? placed.frame : QRectF();
    if (visible) {
        // The size comes before the lines, because setLines limits the scroll offset and brings
        // the lit row into view by the card's current height.
        card_->setGeometry(placed.frame.toAlignedRect());
        card_->setLines(std::move(lines));
    }
    card_->setShown(visible, placed.anchor);
}

bool TagPickerLayer::eventFilter(QObject* watched, QEvent* event) {
    // The content's size is the card's room.
    if (watched == content_ && event->type() == QEvent::Resize) refresh();
    // The resize is only observed and still reaches the content.
    return QObject::eventFilter(watched, event);
}

} // namespace roza
