/*
 * Draws the floating lists under the tag search field and the board field, and keeps them in
 * place. The layer's refresh() is the hub: field, content and model changes lead to it, and it
 * reads the models, computes the frames, feeds the two cards and reports the frames back. A card
 * holds just a copy of its list; hovering and clicking go out through callbacks, and their effect
 * returns through setList(). Fade and lit pill run on one timer per card, which stops once both
 * are at rest.
 */
#include "kit/pick/PickCard.h"

#include "desktop/AccessibleFactories.h"
#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/menu/MenuRows.h"
#include "kit/OverlayStack.h"
#include "kit/PaintedElement.h"
#include "kit/pick/BoardFind.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace roza {

// Merges member by member: a later place wins where it has a value, and a gap in it never erases
// an earlier one. With a search rectangle so far and a next place holding just a board, the result
// has both.
std::optional<PickSpot::Place> PickSpot::reduce(const std::optional<Place>& soFar, const std::optional<Place>& next) {
    if (!next) return soFar;
    Place base = soFar.value_or(Place{});
    return Place{next->search ? next->search : base.search, next->board ? next->board : base.board};
}

namespace PickCardGeometry {

// The height of the visible card, so rows past maxRows do not count; PickCard::contentHeight()
// counts them all, and the difference is the scroll range. There is one gap fewer than rows, which
// is why the empty list is handled apart: a note gets a 28-point line, no note leaves the two
// insets.
double height(const TypeToPick::List& list) {
    const double n = std::min<double>(static_cast<double>(list.rows.size()), maxRows);
    if (n > 0) return rowHeight * n + MenuGeometry::gap * (n - 1) + 2 * MenuGeometry::inset;
    return list.note ? 28 + 2 * MenuGeometry::inset : 2 * MenuGeometry::inset;
}

// A 180-point field still gets a 216-point card; a 300-point field gets one of 300.
double width(double fieldWidth) { return std::max(216.0, fieldWidth); }

MenuGeometry::Placed placeTags(const QRectF& search, const TypeToPick::List& list, QSizeF room) {
    const double w = width(search.width());
    return MenuGeometry::placeUnder(QRectF(search.left(), search.top(), w, search.height()), QSizeF(w, height(list)),
                                    QRectF(QPointF(0, 0), room), false, MenuGeometry::Alignment::leading);
}

MenuGeometry::Placed placeBoard(const QRectF& board, const TypeToPick::List& list, QSizeF room) {
    // The label line above the field (the section label's 16 points) and its 6-point gap.
    const double rise = TextStyle::sectionLabel.lineHeight + 6;
    // The anchor grows upwards while its bottom edge stays put: with a rise of 22, a field from
    // 100 to 130 becomes an anchor from 78 to 130.
    return placeTags(QRectF(board.left(), board.top() - rise, board.width(), board.height() + rise), list, room);
}

} // namespace PickCardGeometry

namespace {

// The card is a container of its rows; each row one button element, selected while lit, whose
// default action picks it.
class RowElement : public PaintedElement, public QAccessibleActionInterface {
public:
    // Holds a row number, not a row, so the element outlives changes of the list: it speaks for
    // whatever row now has that number and turns invalid when the list gets shorter or the card is
    // gone.
    RowElement(PickCard* card, std::size_t index) : PaintedElement(card), card_(card), index_(index) {}

    bool isValid() const override { return card_ && index_ < card_->list().rows.size(); }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        if (kind == QAccessible::Name) return PickCard::rowLabel(card_->list().rows[index_]);
        if (kind == QAccessible::Value) return PickCard::rowValue(card_->list().rows[index_]);
        return {};
    }
    QRect rect() const override {
        if (!isValid()) return {};
        // rowRect() is in unscrolled content coordinates, so the scroll is taken off before
        // mapping to the screen.
        QRectF row = PickCard::rowRect(index_, card_->width()).translated(0, -card_->scrollOffset());
        return QRect(card_->mapToGlobal(row.topLeft().toPoint()), row.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.selectable = true;
        s.selected = isValid() && card_->list().lit == index_;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Goes the same way as a click, through the card's pick callback; press() checks the index
        // again.
        if (name == pressAction() && isValid()) card_->press(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<PickCard> card_;
    std::size_t index_;
};

// Makes the row elements on demand and keeps their ids, where position i in `ids_` is row i. The
// ids are registered with Qt's accessibility cache, so the destructor must delete them there. The
// vector never shrinks: after a shorter list the surplus elements stay and report themselves
// invalid.
class CardElement : public QAccessibleWidget {
public:
    explicit CardElement(PickCard* card) : QAccessibleWidget(card, QAccessible::List), card_(card) {}
    ~CardElement() override {
        for (auto id : ids_) QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return static_cast<int>(card_->list().rows.size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto& ids = const_cast<std::vector<QAccessible::Id>&>(ids_);
        // Fills the gap in order, so that asking for row 3 first makes rows 0 to 3 and the
        // position of an id stays equal to its row number.
        while (static_cast<int>(ids.size()) <= index) {
            auto* row = new RowElement(card_, ids.size());
            ids.push_back(QAccessible::registerAccessibleInterface(row));
        }
        return QAccessible::accessibleInterface(ids[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Looks through the rows made so far; an element that did not come from child() gives -1.
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (QAccessible::accessibleInterface(ids_[i]) == child) return static_cast<int>(i);
        return -1;
    }

private:
    PickCard* card_;
    std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* makeElement(const QString&, QObject* object) {
    if (auto* card = dynamic_cast<PickCard*>(object)) return new CardElement(card);
    return nullptr;
}

} // namespace

// What a screen reader hears: a name "Trips" with the hint "4" reads "Trips, 4".
QString PickCard::rowLabel(const TypeToPick::Row& row) {
    QString label = QString::fromStdString(row.name);
    if (row.hint) label += ", " + QString::fromStdString(*row.hint);
    return label;
}

void PickCard::press(std::size_t index) {
    if (index < list_.rows.size() && pick_) pick_(index);
}

PickCard::PickCard(QString label, std::function<void(std::size_t)> light, std::function<void(std::size_t)> pick,
                   QWidget* parent)
    : QWidget(parent), light_(std::move(light)), pick_(std::move(pick)) {
    installAccessibleFactory(&makeElement);
    setAccessibleName(label);
    // Without tracking, Qt sends moves just while a button is held, and hovering would not light a
    // row.
    setMouseTracking(true);
    // A click on the card must leave the keyboard in the text field, as losing it is what the
    // board find is told of through fieldEndedEditing().
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_NoSystemBackground);
    CardEffect::glass(this, ShadowStyle::menu(), cardCorner)->follow([this] {
        return cardLook(size(), origin_, std::clamp(appearance(), 0.0, 1.0));
    });
    // About 60 frames a second while something moves. Hiding waits for the end of the fade, and
    // `shown_` is read at that moment, so a card shown again in mid-fade stays up.
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        update();
        const double now = FrameClock::now();
        if (appearance_.isMoving(now) || pill_.isMoving(now)) return;
        tick_.stop();
        if (!shown_) hide();
    });
}

void PickCard::setShown(bool shown, QPointF origin) {
    // The origin is kept on hiding, so the card shrinks towards the point it grew from whatever
    // the caller passes then. It is also taken when the card is already up, since its placing may
    // have changed.
    if (shown) origin_ = origin;
    if (shown == shown_) return;
    shown_ = shown;
    // With still drawing there is no fade to wait for: the end value is set and the widget shown
    // or hidden in the same call, without the timer.
    if (Kit::drawsStill()) {
        appearance_.set(shown ? 1 : 0);
        if (shown)
            OverlayStack::show(this);
        else
            hide();
        return;
    }
    appearance_.tweenTo(shown ? 1 : 0, shown ? 0.14 : 0.08, TimingCurve::settle(), FrameClock::now());
    if (shown) OverlayStack::show(this);
    // Out of the way of the pointer at once; drawn until the fade ends.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    tick_.start();
    update();
}

QRectF PickCard::rowRect(std::size_t index, double cardWidth) {
    const double top =
        MenuGeometry::inset + static_cast<double>(index) * (PickCardGeometry::rowHeight + MenuGeometry::gap);
    return QRectF(MenuGeometry::inset, top, cardWidth - 2 * MenuGeometry::inset, PickCardGeometry::rowHeight);
}

// The height of all rows laid end to end, uncapped; what exceeds the widget's height can be
// scrolled.
double PickCard::contentHeight() const {
    if (list_.rows.empty()) return PickCardGeometry::height(list_);
    const double n = static_cast<double>(list_.rows.size());
    return PickCardGeometry::rowHeight * n + MenuGeometry::gap * (n - 1) + 2 * MenuGeometry::inset;
}

// The scroll limit and the pill's place are worked out from the widget's present size, so the
// geometry must be set before the list, as PickCardLayer::refresh() does.
void PickCard::setList(const TypeToPick::List& list) {
    // Compared before the old list is overwritten. An unchanged lit index leaves pill and scroll
    // alone, so a refresh for another reason does not pull a wheel-scrolled list back to the lit
    // row.
    const bool litMoved = list.lit != list_.lit;
    list_ = list;
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, contentHeight() - height()));
    if (litMoved) {
        const bool lit = list_.lit && *list_.lit < list_.rows.size();
        // A lit index past the end counts as no lit row. While the card is not yet shown the pill
        // is placed without sliding, which is why refresh() calls setList() before setShown().
        pill_.light(lit ? std::optional<double>(rowRect(*list_.lit, width()).top()) : std::nullopt, shown_);
        // The timer may have stopped after the card's fade, and the pill needs it to be redrawn.
        if (pill_.isMoving(FrameClock::now())) tick_.start();
        scrollToLit();
    }
    update();
}

void PickCard::scrollToLit() {
    if (!list_.lit || *list_.lit >= list_.rows.size()) return;
    // The smallest scroll that shows the lit row.
    const QRectF row = rowRect(*list_.lit, width());
    scroll_ = MenuGeometry::scrolledToShow(scroll_, height(), row.top(), row.bottom());
}

// Takes a point in widget coordinates. The insets and the gaps between rows belong to no row, so a
// point there gives none.
std::optional<std::size_t> PickCard::rowAt(QPointF point) const {
    for (std::size_t i = 0; i < list_.rows.size(); ++i)
        if (rowRect(i, width()).translated(0, -scroll_).contains(point)) return i;
    return {};
}

void PickCard::mouseMoveEvent(QMouseEvent* event) {
    // Does not touch the card's own list: the model decides, and the pill moves when the new list
    // arrives.
    if (auto row = rowAt(event->position()); row && light_) light_(*row);
}

// An unaccepted press would go on to the parent widget, and the release would then not come here.
void PickCard::mousePressEvent(QMouseEvent* event) { event->accept(); }

void PickCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The row under the pointer at release counts, not the one that was pressed; releasing on a
    // gap picks nothing.
    if (auto row = rowAt(event->position()); row && pick_) pick_(*row);
}

void PickCard::wheelEvent(QWheelEvent* event) {
    const double most = std::max(0.0, contentHeight() - height());
    // Qt counts 120 for an ordinary wheel notch, so a notch moves the list 30 points. Turning it
    // away from the user gives a positive delta and lowers the scroll, held between 0 and the last
    // full view.
    scroll_ = std::clamp(scroll_ - event->pixelDelta().y() - event->angleDelta().y() / 4.0, 0.0, most);
    update();
}

// Keeps place and opacity as two separate animations. Without a new top the place is left as it
// is, so the pill fades out where it stood.
void LitPill::light(std::optional<double> top, bool cardShown) {
    const double now = FrameClock::now();
    const bool atOnce = Kit::drawsStill() || !cardShown;
    if (top) {
        // From no lit row the pill takes its place at once and fades in; from another it slides.
        if (!lit_ || atOnce || IllustrationView::reduceMotion())
            top_.set(*top);
        else if (top_.target() != *top)
            top_.tweenTo(*top, seconds, TimingCurve::settle(), now);
    }
    // Moving from row to row leaves the opacity alone; it changes when the pill appears or
    // vanishes, or is set outright when nothing may animate.
    if (top.has_value() != lit_ || atOnce) {
        lit_ = top.has_value();
        if (atOnce)
            opacity_.set(lit_ ? 1 : 0);
        else
            opacity_.tweenTo(lit_ ? 1 : 0, seconds, TimingCurve::settle(), now);
    }
}

// Turns the shown part into fade and growth: 0 gives scale 0.96, 0.5 gives 0.98, and at 1 the
// default look stays. Reduced motion keeps the fade and drops the scaling. The origin is a
// fraction of the size, so 0.5 across a 216-point card puts the pivot at 108.
CardEffect::Look cardLook(QSizeF size, QPointF origin, double shownPart) {
    CardEffect::Look look;
    look.opacity = shownPart;
    if (IllustrationView::reduceMotion() || shownPart >= 1) return look;
    look.scale = 0.96 + 0.04 * shownPart;
    look.pivot = QPointF(origin.x() * size.width(), origin.y() * size.height());
    return look;
}

void PickCard::paintEvent(QPaintEvent*) {
    const double shownPart = std::clamp(appearance(), 0.0, 1.0);
    if (shownPart <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, width(), height());
    // Glass over the window: the window's content under the card blurs through it. Its ring and
    // shadows, past the card, are its effect's; so are the fade and the growth.
    DesignSystem::glassFace(painter, card, false, Colours::menuCard, cardCorner,
                            DesignSystem::backdropUnder(this, card), [&](QPainter& p) {
                                // Paired with a restore on both ways out, the early one for an
                                // empty list and the one after the rows.
                                p.save();
                                p.setClipPath(Shapes::continuousRect(card, cardCorner));
                                if (list_.rows.empty()) {
                                    if (list_.note) {
                                        const TextStyle& style = TextStyle::calloutEmphasis;
                                        QRectF line(2 * MenuGeometry::inset, MenuGeometry::inset,
                                                    card.width() - 4 * MenuGeometry::inset, 28);
                                        style.draw(p,
                                                   QRectF(line.left(), line.center().y() - style.lineHeight / 2,
                                                          line.width(), style.lineHeight),
                                                   QString::fromStdString(*list_.note), Colours::gray9.color());
                                    }
                                    p.restore();
                                    return;
                                }
                                // From here on drawing is in content coordinates, the same ones
                                // rowRect() and the pill's top use.
                                p.translate(0, -scroll_);
                                // The one pill, at the lit row or fading where it last was.
                                if (const double pillOpacity = litPillOpacity(); pillOpacity > 0) {
                                    QRectF pill = rowRect(0, card.width());
                                    pill.moveTop(litPillTop());
                                    p.save();
                                    // Multiplied with the painter's current opacity rather than
                                    // replacing it, so a fade already set on the painter still
                                    // counts.
                                    p.setOpacity(p.opacity() * pillOpacity);
                                    p.fillPath(Shapes::continuousRect(pill, 8), Colours::rowHover.color());
                                    p.restore();
                                }
                                for (std::size_t i = 0; i < list_.rows.size(); ++i) {
                                    const auto& row = list_.rows[i];
                                    QRectF frame = rowRect(i, card.width());
                                    // Skips rows wholly outside the view, which spans from
                                    // `scroll_` to `scroll_` plus the card's height.
                                    if (frame.bottom() < scroll_ || frame.top() > scroll_ + card.height()) continue;
                                    // Drawn as a menu row: the tags glyph leads a tag, the hint sits at the end
                                    // unless the tick of the current board takes its place.
                                    MenuItem item(QString::fromStdString(row.name));
                                    if (row.kind == TypeToPick::Row::Kind::tag) item.icon = IconDrawing::tags();
                                    if (row.hint) item.shortcut = QString::fromStdString(*row.hint);
                                    item.isOn = row.isOn;
                                    MenuRowView::paint(p, item, frame, list_.lit == i, false);
                                }
                                p.restore();
                            });
}

// Creates both cards hidden and then lets refresh() place them. `board_` is used there without a
// null check, so it must exist before the connections and the event filter that can call
// refresh().
PickCardLayer::PickCardLayer(QWidget* content)
    : QObject(content), content_(content), fieldPlace_([this] { refresh(); }), searchPlace_([this] { refresh(); }) {
    auto& find = BoardFind::shared();
    board_ = new PickCard(
        "Boards", [](std::size_t index) { BoardFind::shared().light(index); },
        [](std::size_t index) { BoardFind::shared().pick(index); }, content);
    board_->hide();
    // The board find's card is drawn over the #tag menu's, whichever came up last.
    OverlayStack::place(board_, content, OverlayStack::Level::boardFind);
    search_ = new PickCard(
        "Tags",
        [this](std::size_t index) {
            // Looked up at the moment of the call, so the card follows a model replaced by
            // setSearch(), and an unset callback does nothing.
            if (searchModel_.light) searchModel_.light(index);
        },
        [this](std::size_t index) {
            if (searchModel_.pick) searchModel_.pick(index);
        },
        content);
    search_->hide();
    OverlayStack::place(search_, content, OverlayStack::Level::tagMenu);
    content->installEventFilter(this);
    connect(&find, &BoardFind::changed, this, [this] { refresh(); });
    refresh();
}

// The board find is process-wide and outlives the layer; stale rectangles would go on counting as
// card and field when it judges a mouse press.
PickCardLayer::~PickCardLayer() {
    BoardFind::shared().cardFrame = {};
    BoardFind::shared().fieldFrame = {};
}

void PickCardLayer::setSearch(SearchSlot slot) {
    searchModel_ = std::move(slot);
    refresh();
}

void PickCardLayer::setSearchField(QWidget* field) {
    searchField_ = field;
    searchPlace_.watch(field, content_);
    refresh();
}

// The field's rectangle in content coordinates, or none when it is missing or hidden within the
// content, which closes the card in refresh(). Visibility is asked relative to the content, so a
// hidden window alone does not make the field count as hidden.
std::optional<QRectF> PickCardLayer::searchSlot() const {
    if (!searchField_ || !content_ || !searchField_->isVisibleTo(content_)) return {};
    return QRectF(QPointF(searchField_->mapTo(content_, QPoint(0, 0))), QSizeF(searchField_->size()));
}

void PickCardLayer::setBoardField(QWidget* field) {
    field_ = field;
    fieldPlace_.watch(field, content_);
    refresh();
}

std::optional<QRectF> PickCardLayer::boardSlot() const {
    if (!field_ || !content_ || !field_->isVisibleTo(content_)) return {};
    return PickSpot::board(QRectF(QPointF(field_->mapTo(content_, QPoint(0, 0))), QSizeF(field_->size()))).board;
}

// Can be called at any time and as often as needed: it derives everything anew from fields and
// models. For an open card the order is geometry, list, shown, because setList() measures against
// the new size and places the pill at once while the card is still hidden.
void PickCardLayer::refresh() {
    if (!content_) return;
    if (search_) {
        const auto slot = searchSlot();
        // A model that says it is open still shows no card without a visible field. `list` is
        // called unchecked, so a slot that sets `isOpen` must set `list` too.
        const bool open = searchModel_.isOpen && searchModel_.isOpen() && slot;
        if (open) {
            const TypeToPick::List list = searchModel_.list();
            auto placed = PickCardGeometry::placeTags(*slot, list, QSizeF(content_->size()));
            // The widget needs whole pixels, so the frame is rounded outwards; the model is given
            // the exact frame.
            search_->setGeometry(placed.frame.toAlignedRect());
            search_->setList(list);
            search_->setShown(true, placed.origin);
            if (searchModel_.cardFrame) searchModel_.cardFrame(placed.frame);
        } else {
            search_->setShown(false, {});
            if (searchModel_.cardFrame) searchModel_.cardFrame({});
        }
    }
    auto& find = BoardFind::shared();
    auto slot = boardSlot();
    // Reported even while the find is closed, so the field's rectangle is already known when it
    // opens; the card's rectangle is cleared instead.
    find.fieldFrame = slot.value_or(QRectF());
    if (!find.isOpen() || !slot) {
        board_->setShown(false, {});
        find.cardFrame = {};
        return;
    }
    auto placed = PickCardGeometry::placeBoard(*slot, find.list(), QSizeF(content_->size()));
    board_->setGeometry(placed.frame.toAlignedRect());
    board_->setList(find.list());
    board_->setShown(true, placed.origin);
    find.cardFrame = placed.frame;
}

// Watches the content because its size is the room the cards are placed in. Events are observed,
// not swallowed: they go on to the base class.
bool PickCardLayer::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (watched == content_) refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace roza
