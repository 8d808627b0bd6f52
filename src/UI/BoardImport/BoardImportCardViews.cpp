/*
 * Shows board import jobs as a column of cards at the lower right of the content, and a finished
 * import as a results dialog. The column and the dialog both observe the flow, and each change
 * runs their refresh, which reads the flow again and lays the widgets out. Presses go the other
 * way, to the flow, which the job cards and the dialog hold weakly while the column shares its
 * ownership. Heights are measured from the visible parts, so visibility and text have to be set
 * before placing. The surfaces behind the cards are painted by the stack that holds them, not by
 * the cards.
 */
#include "UI/BoardImport/BoardImportCardViews.h"

#include "kit/design/Colours.h"
#include "kit/design/DesignSystem.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/ShadowStyle.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/OverlayStack.h"
#include "kit/PaintedParts.h"
#include "kit/ScreenKit.h"
#include "kit/TooltipAnchor.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"
#include "UI/Screens/ScreenSpots.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace roza {

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// kPadding lies inside a card, kGap between cards and between the two header buttons, and kEdge
// between the cards and the content's right and bottom edges.
constexpr int kPadding = 16;
constexpr int kGap = 8;
constexpr int kEdge = 24;
// Room around the cards for their shadows, inside the scrolling column.
constexpr int kShadowRoom = 16;

// A queued job counts as working, so it too offers Cancel and hides its dismiss button and error.
bool working(const std::string& status) { return status == "running" || status == "queued"; }

ScreenButtonStyle dismissStyle() {
    ScreenButtonStyle style;
    style.kind = ScreenButtonStyle::Kind::ghost;
    style.height = 28;
    style.corner = 8;
    style.text = TextStyle::headline;
    style.sides = 6;
    style.ink = ScreenButtonStyle::Ink{&Colours::gray12, &Colours::gray12};
    return style;
}

// The kind is the only thing that differs between the two looks; setCard compares it to tell
// whether the button has to be replaced.
ScreenButtonStyle actionStyle(bool cancel) {
    ScreenButtonStyle style;
    style.kind = cancel ? ScreenButtonStyle::Kind::secondary : ScreenButtonStyle::Kind::primary;
    style.height = 28;
    style.corner = 999;
    style.text = TextStyle::bodyEmphasis;
    style.sides = 10;
    return style;
}

// Text that wraps is taller in a narrow column, so its height is asked for the given width; a part
// without that dependence gives its size hint.
int textHeight(const QWidget* part, int width) {
    if (part->hasHeightForWidth()) return part->heightForWidth(width);
    return part->sizeHint().height();
}

// The stack inside the scrolling column: the cards one under another, 8 points apart, each drawn on
// its shadowed surface here, so the shadows lie behind the cards and are not cut at their edges. A
// surface of one size, look and pixel scale is drawn once and kept: the column repaints with every
// refresh.
class CardStack : public QWidget {
public:
    using QWidget::QWidget;
    // Borrowed pointers, owned by Qt's parent link. The column's refresh fills the list again
    // after deleting cards, before control returns to the event loop and a paint could read it.
    std::vector<QWidget*> cards;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        // At the scale of what is painted on, which a snapshot's picture sets apart from the screen's.
        const qreal scale = DesignSystem::pixelScale(painter);
        for (QWidget* card : cards) {
            if (card->isHidden()) continue;
            const QRect frame = card->geometry();
            // The test below uses the frame with its shadow room, so a repaint that touches only
            // the shadow still draws it. The room is wider than the gap, so a later card's pixmap
            // reaches 8 points over the surface before it.
            const QRect room = frame.adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom);
            if (!event->region().intersects(room)) continue;
            painter.drawPixmap(room.topLeft(), surface(frame.size(), scale));
        }
    }

private:
    // The two colours are in the key, so a change of appearance draws new surfaces instead of
    // finding the old ones. The reference is good only until a later call empties the map; the
    // caller draws from it at once.
    const QPixmap& surface(const QSize& size, qreal scale) {
        const QRgb fill = Colours::stackCardFill.color().rgba();
        const QRgb edge = Colours::gray4.color().rgba();
        const Key key{size.width(), size.height(), scale, fill, edge};
        if (auto found = surfaces_.find(key); found != surfaces_.end()) return found->second;
        // Card heights change with their text, so old sizes would pile up. The check comes before
        // the insertion, so the map holds at most 33 surfaces and then starts again from none.
        if (surfaces_.size() > 32) surfaces_.clear();
        const QSize room = size + QSize(2 * kShadowRoom, 2 * kShadowRoom);
        // A 300 × 100 card needs 332 × 132 points with its room, which is 664 × 264 pixels at
        // scale 2.
        QPixmap made(room * scale);
        made.setDevicePixelRatio(scale);
        made.fill(Qt::transparent);
        QPainter painter(&made);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame(kShadowRoom, kShadowRoom, size.width(), size.height());
        DesignSystem::surface(painter, frame, Colours::stackCardFill, &ShadowStyle::float_(), 16);
        painter.setPen(QPen(Colours::gray4.color(), 1));
        painter.setBrush(Qt::NoBrush);
        // The half-point inset keeps the one-point line inside the frame, and the radius shrinks
        // by the same half from 16.
        painter.drawPath(Shapes::continuousRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 15.5));
        // The painter has to let go of the pixmap before it is moved into the map.
        painter.end();
        return surfaces_.emplace(key, std::move(made)).first->second;
    }

    using Key = std::tuple<int, int, qreal, QRgb, QRgb>;
    std::map<Key, QPixmap> surfaces_;
};

} // namespace

// --- the board button ----------------------------------------------------------------------------------

BoardNameButton::BoardNameButton(QWidget* parent) : QAbstractButton(parent), font_(TextStyle::bodyEmphasis.font()) {
    // Neither a click nor Tab gives the button keyboard focus, so a press leaves focus where it
    // was.
    setFocusPolicy(Qt::NoFocus);
}

// The width is what a card has between its paddings; place uses only the height and gives the
// button the width that is left.
QSize BoardNameButton::sizeHint() const {
    return {BoardImportJobCard::kWidth - 2 * kPadding, int(std::ceil(TextStyle::bodyEmphasis.lineHeight))};
}

void BoardNameButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    const QColor ink = Colours::gray12.color();
    const double mid = height() / 2.0;
    IconDrawing::folder().draw(painter, QRectF(0, mid - 8, 16, 16), ink, true);
    const double left = 16 + 8;
    // The shortened name is worked out again only when the text or the width changes, as the font
    // is set once in the constructor. A null string equals an empty one in Qt, so the last test
    // covers the first paint, when nothing has been stored.
    if (elidedWidth_ != width() || elidedFrom_ != text() || elidedFrom_.isNull()) {
        elidedFrom_ = text();
        elidedWidth_ = width();
        // A button narrower than the icon and its gap would give a negative width, which is held
        // at zero.
        elided_ = QFontMetricsF(font_).elidedText(elidedFrom_, Qt::ElideRight, std::max(0.0, width() - left));
    }
    painter.setFont(font_);
    painter.setPen(ink);
    label_.draw(painter, QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, elided_);
}

// --- one job card ------------------------------------------------------------------------------------------

BoardImportJobCard::BoardImportJobCard(std::shared_ptr<BoardImportFlow> flow, QWidget* parent)
    : QWidget(parent), flow_(flow) {
    board_ = new BoardNameButton(this);
    dismiss_ = new ScreenButton(QString(), dismissStyle(), this);
    dismiss_->setLeadingIcon(&IconDrawing::close(), 16, 0);
    dismiss_->setFocusPolicy(Qt::NoFocus);
    if (!Kit::drawsStill()) new TooltipAnchor(dismiss_, QString("Dismiss"), std::nullopt);
    title_ = new ScreenText(QString(), TextStyle::body, Colours::gray12, this);
    counts_ = BoardImportKit::hint(QString(), Colours::gray11);
    skip_ = BoardImportKit::hint(QString(), Colours::gray11);
    error_ = BoardImportKit::hint(QString(), Colours::red11);
    // The hints are made without a parent; this hands them to the card, which then owns them and
    // draws them inside itself.
    for (QWidget* part : {static_cast<QWidget*>(counts_), static_cast<QWidget*>(skip_), static_cast<QWidget*>(error_)})
        part->setParent(this);
    action_ = makeActionButton(true);
    setAccessibleName(QStringLiteral("Board import"));

    // The handlers read card_ when the press comes. The column reuses widgets for other jobs, so a
    // card captured here could be the wrong one by then.
    connect(board_, &QAbstractButton::clicked, this, [this] {
        if (auto flow = flow_.lock()) flow->showBoard(card_.board);
    });
    connect(dismiss_, &QAbstractButton::clicked, this, [this] {
        if (auto flow = flow_.lock()) flow->jobAction(card_, "dismiss");
    });
}

// The flag settles only the look. What a press asks for is decided from the status at that moment:
// cancel for a running or queued job, resume for any other.
ScreenButton* BoardImportJobCard::makeActionButton(bool cancel) {
    auto* button = new ScreenButton(QString(), actionStyle(cancel), this);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (auto flow = flow_.lock()) flow->jobAction(card_, working(card_.status) ? "cancel" : "resume");
    });
    return button;
}

// Takes over a new state of the job, or another job altogether. The copy is stored first because
// the press handlers work from it, and the layout comes last because it measures the texts and
// skips the hidden parts set here.
void BoardImportJobCard::setCard(const BoardImportCard& card) {
    card_ = card;
    const auto flow = flow_.lock();
    // With the flow gone the card counts as not busy; its buttons stay enabled but their presses
    // do nothing.
    const bool busy = flow && flow->isBusy(card);
    const bool runs = working(card.status);
    board_->setText(qt(card.board));
    board_->setAccessibleName(qt(card.board));
    // A removed board still shows its name, dimmed, but cannot be opened.
    board_->setEnabled(card.status != "removed");
    dismiss_->setVisible(!runs);
    dismiss_->setEnabled(!busy);
    dismiss_->setAccessibleName(qt("Dismiss import for " + card.board));
    title_->setText(qt(card.statusTitle()));
    counts_->setText(qt(card.summary()));
    skip_->setText(qt("Skipped: " + card.skipNote.value_or("")));
    skip_->setVisible(card.skipNote.has_value());
    error_->setText(qt(card.error.value_or("")));
    // While the job runs or waits, an error the card still carries is kept out of sight.
    error_->setVisible(card.error.has_value() && !runs);
    const auto action = card.actionTitle();
    if (action) {
        // The look follows the state: a capsule outline for Cancel, filled for Resume and Retry.
        if (action_->buttonStyle().kind != actionStyle(runs).kind) {
            // The style is handed over at construction, so a new look means a new button. The
            // pointer is replaced at once, since the lines below and place use it without a check.
            delete action_;
            action_ = makeActionButton(runs);
        }
        action_->setText(qt(*action));
        action_->setAccessibleName(qt(*action));
        action_->setEnabled(!busy);
    }
    // Qt leaves a child hidden when it is added to a parent already on screen, so a button just
    // made above appears only through this call.
    action_->setVisible(action.has_value());
    updateGeometry();
    // Placed here directly because a card whose size stays the same gets no resize event, though
    // its parts may have changed. Before the first sizing the width is zero and the fixed card
    // width stands in.
    place(width() > 0 ? width() : kWidth, true);
}

// Measuring and moving share one routine, so the height the column reserves matches what the parts
// take up.
int BoardImportJobCard::heightForWidth(int width) const { return place(width, false); }

void BoardImportJobCard::resizeEvent(QResizeEvent*) { place(width(), true); }

// Walks the parts from top to bottom and returns the card's full height; with move false it
// touches no widget. With a header of 28, two lines of 20 and 16 and a button of 28, y goes 16,
// 52, 72, 88, then 104 for the button and 132 after it, and the result is 148.
int BoardImportJobCard::place(int width, bool move) const {
    const int inner = std::max(1, width - 2 * kPadding);
    int y = kPadding;
    // The header: the board button takes what the dismiss button leaves.
    const int headerHeight =
        dismiss_->isHidden() ? board_->sizeHint().height() : std::max(board_->sizeHint().height(), 28);
    int boardWidth = inner;
    if (!dismiss_->isHidden()) {
        const int dismissWidth = dismiss_->sizeHint().width();
        // The dismiss button keeps its full width at the right, and a long board name is shortened
        // to fit what remains.
        boardWidth = inner - dismissWidth - kGap;
        if (move) dismiss_->setGeometry(kPadding + inner - dismissWidth, y, dismissWidth, headerHeight);
    }
    if (move) board_->setGeometry(kPadding, y, std::max(1, boardWidth), headerHeight);
    y += headerHeight + 8;
    for (ScreenText* part : {title_, counts_, skip_, error_}) {
        // isHidden asks only about the part itself. isVisible would be false for all parts until
        // the whole window is shown, and a card measured before that would come out too short.
        if (part->isHidden()) continue;
        const int height = textHeight(part, inner);
        if (move) part->setGeometry(kPadding, y, inner, height);
        y += height;
    }
    if (!action_->isHidden()) {
        y += 16;
        const QSize size = action_->sizeHint();
        if (move) action_->setGeometry(kPadding + inner - size.width(), y, size.width(), size.height());
        y += size.height();
    }
    return y + kPadding;
}

// --- the column -----------------------------------------------------------------------------------------------

BoardImportCards::BoardImportCards(std::shared_ptr<BoardImportFlow> flow, QWidget* content)
    : QWidget(content), flow_(std::move(flow)), content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Board imports"));
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Both bars are off for looks only; the column still scrolls with the wheel when its cards do
    // not fit.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stack's size is set by place, so the scroll area must not stretch it to its own.
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    stack_ = new CardStack;
    scroll_->setWidget(stack_);
    // The scroll area fills what it holds with the window colour; the cards' own surfaces are the
    // only fill, so the page shows between and around them.
    stack_->setAutoFillBackground(false);
    error_ = BoardImportKit::hint(QString(), Colours::red11);
    error_->setParent(stack_);
    // The column sits over the content outside any layout, so it has to watch the content's size
    // to keep to its corner.
    content->installEventFilter(this);
    // Over the drop overlay and every card of the content, under the notices and the welcome.
    OverlayStack::place(this, content, OverlayStack::Level::boardImports);
    // The guarded pointer turns a call that comes after the column's end into nothing.
    QPointer<BoardImportCards> self(this);
    token_ = flow_->observe([self] {
        if (self) self->refresh();
    });
    refresh();
}

// The flow can outlive the column, so the observer is taken off; the column's own share keeps the
// flow alive until this has run.
BoardImportCards::~BoardImportCards() { flow_->unobserve(token_); }

bool BoardImportCards::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// place records the snapshot spot only for a visible column, so a pass made before showing is
// repeated here.
void BoardImportCards::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}

// Widgets are matched to jobs by position, not by identity. When the first of three jobs goes, the
// third widget is deleted and the other two take over the second and third jobs.
void BoardImportCards::refresh() {
    const std::vector<BoardImportCard>& cards = flow_->cards();
    while (cards_.size() > cards.size()) {
        delete cards_.back();
        cards_.pop_back();
    }
    while (cards_.size() < cards.size()) {
        auto* card = new BoardImportJobCard(flow_, stack_);
        // Needed for a job that arrives while the column is on screen, since Qt starts such a
        // child hidden.
        card->show();
        cards_.push_back(card);
    }
    for (std::size_t i = 0; i < cards.size(); ++i) cards_[i]->setCard(cards[i]);
    static_cast<CardStack*>(stack_)->cards.assign(cards_.begin(), cards_.end());
    // While a finished import is held, its dialog shows the action error, so the column leaves it
    // out; with no cards there is no column to show it in.
    const bool showsError = flow_->actionError() && !flow_->done() && !cards.empty();
    error_->setText(qt(flow_->actionError().value_or("")));
    error_->setVisible(showsError);
    if (cards.empty())
        hide();
    else
        OverlayStack::show(this);
    // Comes after showing and hiding, because placing skips a hidden error line and records the
    // spot only when visible.
    place();
    // A card's change can alter the surface behind it, which belongs to the stack, so the stack is
    // asked to repaint too.
    stack_->update();
}

// Sizes the stack to its cards and then sets the column in the content's lower right corner, in
// the content's coordinates. It does nothing once the content is gone.
void BoardImportCards::place() {
    if (!content_) return;
    const int width = BoardImportJobCard::kWidth;
    int y = kShadowRoom;
    for (BoardImportJobCard* card : cards_) {
        const int height = card->heightForWidth(width);
        card->setGeometry(kShadowRoom, y, width, height);
        y += height + kGap;
    }
    if (!error_->isHidden()) {
        const int height = textHeight(error_, width);
        error_->setGeometry(kShadowRoom, y, width, height);
        y += height + kGap;
    }
    // The gap after the last part is taken off and the shadow room below added. Cards of 100 and
    // 60 leave y at 192, so the stack is 200 high: 16 + 100 + 8 + 60 + 16.
    const int contentHeight = std::max(0, y - kGap) + kShadowRoom;
    stack_->resize(width + 2 * kShadowRoom, contentHeight);
    // At most 40 % of the content's height for the cards, the bottom 24 points above its edge; a
    // column that scrolls is cut at that line, one that does not keeps room below for its shadows.
    const int bound = int(content_->height() * 0.4);
    // In a content 1000 high the bound is 400. Cards 500 high in all scroll: the column is 416
    // high and ends at 976, so they show from 576 to 976. Cards 168 high do not: the column is 200
    // high and ends at 992, with the cards again ending at 976.
    const bool scrolls = contentHeight - 2 * kShadowRoom > bound;
    const int shownHeight = scrolls ? bound + kShadowRoom : contentHeight;
    const int shownWidth = width + 2 * kShadowRoom;
    const int bottom = content_->height() - kEdge + (scrolls ? 0 : kShadowRoom);
    // The right edge goes 16 points past the 24-point line, so the cards, not their shadows, stand
    // 24 points from the content's edge.
    setGeometry(content_->width() - kEdge + kShadowRoom - shownWidth, bottom - shownHeight, shownWidth, shownHeight);
    scroll_->setGeometry(0, 0, shownWidth, shownHeight);
    // Snapshot runs learn where the cards stand (their shadows' room left out).
    if (!cards_.empty() && isVisible())
        ScreenSpots::recordPart(this, QTransform(), "board-import-cards", QRectF(columnFrame().translated(-pos())));
}

// The cards' visible frame in the content's coordinates, or an empty rectangle without cards. A
// scrolling column has no shadow room at the bottom, so nothing is taken off there; its stack is
// then taller than the column, while otherwise the two heights are equal.
QRect BoardImportCards::columnFrame() const {
    if (cards_.empty()) return {};
    const QRect shown = geometry();
    const bool scrolls = stack_->height() > shown.height();
    return shown.adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, scrolls ? 0 : -kShadowRoom);
}

// --- the results dialog ------------------------------------------------------------------------------------

namespace {

// The results box: one row per kind of outcome, a hairline between rows, on the tile fill.
class ResultsBox : public QWidget {
public:
    static constexpr int kRowHeight = 44;
    std::vector<BoardImportCard::Row> rows;

    ResultsBox() {
        // Each row (its icon, label and count) is one element a screen reader reads.
        PaintedParts::expose(this, QAccessible::List, QStringLiteral("Import results"), [this] {
            std::vector<PaintedPart> parts;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                PaintedPart part;
                // The id is the row's position, so it names a place in the list and not a kind of
                // outcome.
                part.id = std::to_string(i);
                part.name = qt(rows[i].label) + QStringLiteral(", ") + QString::number(rows[i].count);
                part.role = QAccessible::ListItem;
                part.frame = QRectF(0, double(i) * kRowHeight, width(), kRowHeight);
                parts.push_back(std::move(part));
            }
            return parts;
        });
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setSizePolicy(policy);
    }
    QSize sizeHint() const override { return {200, int(rows.size()) * kRowHeight}; }
    QSize minimumSizeHint() const override { return {0, int(rows.size()) * kRowHeight}; }
    // The height is fixed to the number of rows, four rows making 176 points, and a box without
    // rows is hidden so that no empty frame is drawn.
    void setRows(std::vector<BoardImportCard::Row> next) {
        rows = std::move(next);
        setFixedHeight(int(rows.size()) * kRowHeight);
        setVisible(!rows.empty());
        updateGeometry();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = Shapes::continuousRect(box, 16);
        painter.fillPath(shape, Colours::tileFill.color());
        painter.setPen(QPen(Colours::divider.color(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        // The counts in semibold with equal-width digits.
        TextStyle count = TextStyle::bodyEmphasis;
        // Changes a copy, so the shared text style keeps its own weight.
        count.weight = TextStyle::Weight::semibold;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const BoardImportCard::Row& row = rows[i];
            const double top = double(i) * kRowHeight;
            if (i > 0) painter.fillRect(QRectF(12, top, width() - 24, 1), Colours::divider.color());
            // A failed row has its icon, label and count in red. In the choice below, a bucket not
            // named there gets the close icon, as a failed one does.
            const bool failed = row.bucket == BoardImportCard::Bucket::failed;
            const IconDrawing& icon = row.bucket == BoardImportCard::Bucket::added ? IconDrawing::circleCheck()
                                      : row.bucket == BoardImportCard::Bucket::alreadyInRoza ? IconDrawing::copy()
                                      : row.bucket == BoardImportCard::Bucket::unsupported   ? IconDrawing::info()
                                                                                             : IconDrawing::close();
            const QColor iconInk = (failed ? Colours::red11 : Colours::secondaryInk).color();
            const QColor labelInk = (failed ? Colours::red11 : Colours::gray11).color();
            const QColor countInk = (failed ? Colours::red11 : Colours::gray12).color();
            const double mid = top + kRowHeight / 2.0;
            icon.draw(painter, QRectF(12, mid - 8, 16, 16), iconInk);
            painter.setFont(TextStyle::bodyEmphasis.font());
            painter.setPen(labelInk);
            // The label starts at 36 and its box ends 44 points before the right edge, which
            // leaves room for the count.
            painter.drawText(QRectF(12 + 16 + 8, top, width() - 80, kRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             qt(row.label));
            const QString number = QString::number(row.count);
            // The number is placed by its measured width so that it ends 12 points from the right
            // edge; digits of equal width keep the units of all rows under one another.
            count.drawWithEqualDigits(
                painter, QPointF(width() - 12 - count.widthWithEqualDigits(number), mid - count.lineHeight / 2), number,
                countInk);
        }
    }
};

ScreenButtonStyle notNowStyle() {
    ScreenButtonStyle style;
    style.kind = ScreenButtonStyle::Kind::ghost;
    style.height = 36;
    style.corner = 999;
    style.text = TextStyle::headline;
    // Equal to the negative leading margin of the dialog's footer, so the words, not the button's
    // edge, line up with the content above.
    style.sides = 16;
    style.ink = ScreenButtonStyle::Ink{&Colours::gray12, &Colours::gray12};
    return style;
}

} // namespace

// The buttons have to exist before the card, yet their handlers need the card. They share a cell
// that is empty at first and filled once the card is made.
BoardImportDoneCard* BoardImportDoneCard::make(std::shared_ptr<BoardImportFlow> flow, const BoardImportCard& card) {
    std::weak_ptr<BoardImportFlow> weak = flow;
    Parts parts{};
    parts.results = new ResultsBox;
    parts.error = BoardImportKit::hint(QString(), Colours::red11);
    // Each press acts on the card shown when it is pressed; the dialog is made before it can be read.
    auto shownCard = std::make_shared<BoardImportDoneCard*>(nullptr);
    // Makes the handler for one button. It keeps the pointer to the action's name and not a copy
    // of the text, so the name must be a string literal.
    const auto act = [weak, shownCard](const char* action, bool open) {
        return [weak, shownCard, action, open] {
            auto held = weak.lock();
            if (!held || !*shownCard) return;
            // Copied before the action is sent, so the follow-up has its card even if the dialog
            // has closed by the time it runs.
            const BoardImportCard current = (*shownCard)->shown();
            std::function<void()> followUp;
            if (open)
                followUp = [weak, current] {
                    // Locked again because the follow-up runs separately from the press, and the
                    // flow may have ended in between.
                    if (auto again = weak.lock()) again->openBoard(current);
                };
            held->jobAction(current, action, std::move(followUp));
        };
    };
    parts.useExisting =
        BoardImportKit::button("Use existing", DialogButton::Style::secondary, act("use-existing", false));
    parts.retry = BoardImportKit::button("Retry", DialogButton::Style::secondary, act("resume", false));
    parts.actions = BoardImportKit::footer({parts.useExisting, parts.retry}, 6);
    parts.notNow = new ScreenButton(QStringLiteral("Not now"), notNowStyle());
    parts.notNow->setFocusPolicy(Qt::NoFocus);
    QObject::connect(parts.notNow, &QAbstractButton::clicked, parts.notNow, act("dismiss", false));
    parts.openBoard = new FillButton(QStringLiteral("Open board"), DialogButton::Style::primary, IconDrawing::folder());
    parts.openBoard->setFocusPolicy(Qt::NoFocus);
    // Open board sends the same dismiss as Not now, with opening the board as the follow-up.
    QObject::connect(parts.openBoard, &QAbstractButton::clicked, parts.openBoard, act("dismiss", true));
    auto* footer = new QWidget;
    auto* row = new QHBoxLayout(footer);
    // Not now reaches 16 points into the card's leading margin.
    row->setContentsMargins(-16, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(parts.notNow, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(parts.openBoard, 0, Qt::AlignVCenter);
    QWidget* content = BoardImportKit::stack({parts.results, parts.error, parts.actions});
    auto* made = new BoardImportDoneCard(std::move(flow), card, content, footer, parts);
    *shownCard = made;
    // Empties the cell when the card is destroyed, so a handler that runs later finds null and
    // returns.
    QObject::connect(made, &QObject::destroyed, [shownCard] { *shownCard = nullptr; });
    return made;
}

// The card given here is kept for its id and as the fallback when the flow no longer holds this
// import.
BoardImportDoneCard::BoardImportDoneCard(std::shared_ptr<BoardImportFlow> flow, const BoardImportCard& card,
                                         QWidget* content, QWidget* footer, Parts parts)
    : BoardImportDialogCard(qt(card.doneTitle()), std::nullopt, WindowFit::Rule{420}, {}, content, footer), flow_(flow),
      card_(card), parts_(parts) {
    QPointer<BoardImportDoneCard> self(this);
    token_ = flow->observe([self] {
        if (self) self->refresh();
    });
    refresh();
}

BoardImportDoneCard::~BoardImportDoneCard() {
    // The dialog does not keep the flow alive, so there may be nothing left to leave.
    if (auto flow = flow_.lock()) flow->unobserve(token_);
}

// Takes the flow's current version of this import when there is one. The ids are compared so that
// a dialog still open does not turn into the next finished import; it then keeps the card it was
// made with.
BoardImportCard BoardImportDoneCard::shown() const {
    if (auto flow = flow_.lock())
        if (flow->done() && flow->done()->id == card_.id) return *flow->done();
    return card_;
}

void BoardImportDoneCard::refresh() {
    const BoardImportCard card = shown();
    const auto flow = flow_.lock();
    const bool busy = flow && flow->isBusy(card_);
    const auto line = card.doneLine();
    setHead(qt(card.doneTitle()), line ? std::optional<QString>(qt(*line)) : std::nullopt);
    static_cast<ResultsBox*>(parts_.results)->setRows(card.resultRows());
    // An error from the last action comes before the one stored with the import, which shows only
    // when the flow has none.
    std::optional<std::string> error = flow ? flow->actionError() : std::nullopt;
    if (!error) error = card.error;
    parts_.error->setText(qt(error.value_or("")));
    parts_.error->setVisible(error.has_value());
    parts_.useExisting->setVisible(card.canUseExisting);
    parts_.retry->setVisible(card.failed > 0);
    // Both buttons can be hidden, and then the row around them goes too.
    parts_.actions->setVisible(card.canUseExisting || card.failed > 0);
    // All four go off together while the flow is busy with this import, so a second action cannot
    // be sent from here before the first ends.
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(parts_.useExisting), static_cast<QAbstractButton*>(parts_.retry),
          static_cast<QAbstractButton*>(parts_.notNow), static_cast<QAbstractButton*>(parts_.openBoard)})
        button->setEnabled(!busy);
    // Rows, error and buttons have come or gone above, so the card's height has to be worked out
    // again.
    relayout();
}

} // namespace roza
