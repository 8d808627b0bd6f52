/*
 * Lays titled groups of rows in a column and paints one highlight plate behind them. show() makes
 * the rows, and place() works out their frames and hands the same frames to glide_. Pointer moves
 * reach hoverMoved() from the list itself or, over a row, through eventFilter(). animate() then
 * tells the rows through relight(), keeps tick_ running while glide_ or overRow_ moves, and has
 * updatePlate() repaint only the area the plate touches.
 */
#include "UI/Chat/GlidingRows.h"

#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/Kit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <cmath>

namespace roza {

namespace {

// heightAt() and place() both step by this, so the measured height and the real layout agree.
double headerHeight() {
    return GlidingRows::kHeaderTop + TextStyle::sectionLabel.lineHeight + GlidingRows::kHeaderBottom;
}

bool still() { return Kit::drawsStill() || IllustrationView::reduceMotion(); }

} // namespace

GlidingRows::GlidingRows(RowMaker row, std::function<void(const std::string&)> onGapTap, QWidget* parent)
    : QWidget(parent), makeRow_(std::move(row)), onGapTap_(std::move(onGapTap)) {
    setObjectName("glidingRows");
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    tick_.setInterval(16);
    connect(&tick_, &QTimer::timeout, this, [this] {
        // animate() starts the timer, and the tick that finds both the glide and the fade at rest
        // stops it.
        updatePlate();
        const double now = FrameClock::now();
        if (!glide_.isMoving(now) && !overRow_.isMoving(now)) tick_.stop();
    });
}

void GlidingRows::show(std::vector<RowGroup> groups, std::optional<std::string> selected,
                       std::optional<std::string> held) {
    // The rows go first: the one whose own click or key brought this (a chat opened, a chat's bin)
    // goes once that has returned.
    std::vector<std::pair<std::string, GlidingRow*>> gone;
    gone.swap(rows_);
    for (auto& [id, row] : gone) {
        // A discarded row may outlive this call, and its moves must no longer steer the highlight.
        row->removeEventFilter(this);
        discardWidget(nullptr, row);
    }
    groups_ = std::move(groups);
    selected_ = std::move(selected);
    held_ = std::move(held);
    // The new widgets have not been told anything yet. With the old id kept, relight() could see
    // no change and leave the new row unlit.
    litShown_.reset();
    for (const RowGroup& group : groups_)
        for (const std::string& id : group.ids)
            if (GlidingRow* row = makeRow_ ? makeRow_(id, this) : nullptr) {
                // Over a row Qt sends the moves to the row, so the list listens in; tracking makes
                // them come without a button held.
                row->installEventFilter(this);
                row->setMouseTracking(true);
                row->show();
                rows_.emplace_back(id, row);
            }
    // Needs rows_ filled. The steps after it run at once, as new rows have no earlier state to
    // fade from.
    place();
    relight(true);
    followSelected(true);
    updateGeometry();
    update();
}

std::optional<std::string> GlidingRows::shownId() const {
    if (held_) return held_;
    return glide_.visible() ? glide_.lit() : std::nullopt;
}

// The first match wins; null when the maker gave no row for the id, which callers must check.
GlidingRow* GlidingRows::row(const std::string& id) const {
    for (const auto& [rowId, row] : rows_)
        if (rowId == id) return row;
    return nullptr;
}

// The gap comes before each made row but a group's first: two rows of 40 take 40 + 2 + 40 = 82
// below the header. Ids without a row add nothing, but an empty group still adds its header.
double GlidingRows::heightAt(double width) const {
    double y = 0;
    for (const RowGroup& group : groups_) {
        y += headerHeight();
        bool first = true;
        for (const std::string& id : group.ids)
            if (const GlidingRow* made = row(id)) {
                y += (first ? 0 : kRowGap) + made->rowHeight(width);
                first = false;
            }
    }
    return y;
}

// Rounded up so that a fractional height does not cut off the last row.
int GlidingRows::heightForWidth(int width) const { return int(std::ceil(heightAt(width))); }

QSize GlidingRows::sizeHint() const { return {width(), heightForWidth(width())}; }

void GlidingRows::place() {
    const double width = this->width();
    headers_.clear();
    std::map<std::string, QRectF> frames;
    double y = 0;
    for (const RowGroup& group : groups_) {
        headers_.push_back({QRectF(kHeaderSide, y + kHeaderTop, std::max(0.0, width - 2 * kHeaderSide),
                                   TextStyle::sectionLabel.lineHeight),
                            TextStyle::Line(TextStyle::sectionLabel, QString::fromStdString(group.title))});
        y += headerHeight();
        bool first = true;
        for (const std::string& id : group.ids) {
            GlidingRow* made = row(id);
            if (!made) continue;
            y += first ? 0 : kRowGap;
            first = false;
            const double height = made->rowHeight(width);
            const QRectF frame(0, y, width, height);
            // The widget gets the whole pixels around the frame, while the plate keeps the
            // fraction: top 10.5 and height 20 give a widget from 10 to 31.
            made->setGeometry(frame.toAlignedRect());
            frames[id] = frame;
            y += height;
        }
    }
    glide_.setFrames(std::move(frames));
}

// Rows hear setLit() only when the lit id changes, the old row before the new one. Either id may
// have no row.
void GlidingRows::relight(bool atOnce) {
    const std::optional<std::string> lit = shown() ? shownId() : std::nullopt;
    if (lit == litShown_) return;
    if (litShown_)
        if (GlidingRow* was = row(*litShown_)) was->setLit(false, atOnce);
    litShown_ = lit;
    if (lit)
        if (GlidingRow* now = row(*lit)) now->setLit(true, atOnce);
}

// Aims at 1 over a lit row that is not selected, and at 0 over the selected row or when none is
// lit.
void GlidingRows::followSelected(bool atOnce) {
    const bool over = glide_.lit() && glide_.lit() != selected_;
    overRow_.to(over ? 1 : 0, FrameClock::now(), atOnce);
}

void GlidingRows::updatePlate() {
    const auto drawn = plate();
    const QRectF now = drawn ? drawn->first : QRectF();
    // Covers the old place and the new one, with a pixel around for soft edges: a plate going from
    // 10–50 to 52–92 repaints 9–93. When the plate vanishes, the old place alone is cleared.
    const QRectF dirty = drawnPlate_.united(now).adjusted(-1, -1, 1, 1);
    drawnPlate_ = now;
    if (!dirty.isEmpty()) update(dirty.toAlignedRect());
}

void GlidingRows::animate(bool atOnce) {
    relight(atOnce);
    const double now = FrameClock::now();
    // Starting a running timer would restart its interval, so quick moves could keep putting the
    // tick off.
    if ((glide_.isMoving(now) || overRow_.isMoving(now)) && !tick_.isActive()) tick_.start();
    updatePlate();
}

void GlidingRows::hoverMoved(double y) {
    // Coming in, the plate jumps to the row unseen and fades in there, Reduce Motion or not; moving
    // on, it glides, and jumps only where motion is reduced.
    const bool coming = !glide_.visible();
    // Visibility is read before this call, since hover() may change it.
    glide_.hover(y, FrameClock::now(), still());
    followSelected(coming || still());
    animate(coming ? Kit::drawsStill() : still());
}

// overRow_ is left alone, so a plate that was hidden over the selected row stays hidden while it
// fades.
void GlidingRows::pointerLeft() {
    glide_.leave(FrameClock::now());
    animate(Kit::drawsStill());
}

// Asks the glide and not shownId(), so a row that is merely held gets no click.
void GlidingRows::gapTap() {
    if (glide_.lit() && onGapTap_) onGapTap_(*glide_.lit());
}

// A held row has a full plate, or none if it is also selected or has no frame. Otherwise the hover
// fade and the fade over the selected row multiply: 0.5 and 0.5 draw at 0.25.
std::optional<std::pair<QRectF, double>> GlidingRows::plate() const {
    const double now = FrameClock::now();
    if (held_) {
        const auto frame = glide_.frames().find(*held_);
        if (frame == glide_.frames().end() || held_ == selected_) return std::nullopt;
        return std::pair(frame->second, 1.0);
    }
    const auto rect = glide_.highlight(now);
    const double shownAmount = Kit::drawsStill() ? (glide_.visible() ? 1.0 : 0.0) : glide_.opacity(now, std::nullopt);
    const double opacity = shownAmount * overRow_.value(now);
    if (!rect || opacity <= 0) return std::nullopt;
    return std::pair(*rect, opacity);
}

void GlidingRows::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF dirty = event->rect();
    for (const Header& header : headers_)
        if (header.frame.intersects(dirty))
            header.title.draw(painter, header.frame.topLeft(), Colours::textTertiary.color());
    const auto drawn = plate();
    // Paints also come without updatePlate(), so the place is recorded here too for the next move
    // to clear.
    drawnPlate_ = drawn ? drawn->first : QRectF();
    if (drawn) {
        painter.setOpacity(drawn->second);
        painter.fillPath(Shapes::continuousRect(drawn->first, Glide::kCorner), Colours::glideHighlight.color());
    }
}

void GlidingRows::resizeEvent(QResizeEvent*) { place(); }

void GlidingRows::mouseMoveEvent(QMouseEvent* event) { hoverMoved(event->position().y()); }

void GlidingRows::leaveEvent(QEvent*) { pointerLeft(); }

void GlidingRows::mousePressEvent(QMouseEvent* event) {
    pressedOnGap_ = event->button() == Qt::LeftButton;
    if (!pressedOnGap_) event->ignore();
}

// A click needs a left press that began here and a release inside the list; dragging out and
// letting go cancels it.
void GlidingRows::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressedOnGap_) return;
    pressedOnGap_ = false;
    if (rect().contains(event->position().toPoint())) gapTap();
}

bool GlidingRows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove)
        if (auto* row = qobject_cast<QWidget*>(watched); row && row->parentWidget() == this)
            hoverMoved(row->mapToParent(static_cast<QMouseEvent*>(event)->position()).y());
    return QWidget::eventFilter(watched, event);
}

} // namespace roza
