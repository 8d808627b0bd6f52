#include "UI/Grid/GridContainer.h"

#include "base/Clock.h"
#include "base/Environment.h"
#include "desktop/RunEnd.h"
#include "kit/Fade.h"
#include "kit/ScaleWatch.h"
#include "kit/ScrollThumb.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridNotices.h"
#include "UI/Grid/LayerKit.h"
#include "UI/Grid/ProgressiveBlur.h"
#include "UI/Grid/ScrollRecorder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWindow>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace roza {

// --- the scroll view ------------------------------------------------------------------------------

GridScrollView::GridScrollView(QWidget* parent) : QScrollArea(parent) {
    // The grid itself takes the keyboard; the clip around it is no control of its own.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The clip view never paints: the container's background shows through.
    viewport()->setAttribute(Qt::WA_NoSystemBackground);
    setContentsMargins(0, 0, 0, 0);
    setViewportMargins(0, 0, 0, 0);
}

// --- the thin scroller ----------------------------------------------------------------------------

ThinScroller::ThinScroller(QScrollArea* scroll, QWidget* parent)
    : QWidget(parent), scroll_(scroll), animation_(this, "alpha") {
    setAttribute(Qt::WA_TranslucentBackground);
    settle_.setSingleShot(true);
    settle_.setInterval(800);
    connect(&settle_, &QTimer::timeout, this, [this] { fade(); });
    alpha_ = ScrollThumbFlash::stillThumb() ? 1 : 0;
}

void ThinScroller::setAlpha(double alpha) {
    alpha_ = alpha;
    update();
}

QRectF ThinScroller::knobRect(const QRectF& slot, const QRectF& knob, double boundsMaxX) {
    const double p = slot.height() > knob.height() ? (knob.top() - slot.top()) / (slot.height() - knob.height()) : 0;
    const double T = std::max(slot.height() - 16, 0.0);
    const double proportional = slot.height() <= 1 ? knob.height() * T : knob.height() * T / slot.height();
    const double L = std::min(std::max(proportional, 24.0), T);
    return QRectF(boundsMaxX - 8, slot.top() + 8 + (T - L) * p, 4, L);
}

QRectF ThinScroller::platformKnob() const {
    const QRectF slot(0, 0, width(), height());
    if (!scroll_ || !scroll_->widget()) return QRectF();
    const double view = scroll_->viewport()->height();
    const double content = scroll_->widget()->height();
    if (content <= view || view <= 0) return QRectF();
    const double length = slot.height() * view / content;
    const double most = content - view;
    const double offset = scroll_->verticalScrollBar()->value();
    return QRectF(0, slot.top() + (slot.height() - length) * (offset / most), width(), length);
}

void ThinScroller::paintEvent(QPaintEvent*) {
    if (alpha_ <= 0) return;
    const QRectF knob = platformKnob();
    if (knob.isNull()) return;
    const QRectF drawn = knobRect(QRectF(0, 0, width(), height()), knob, width());
    if (drawn.height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha_);
    QPainterPath path;
    path.addRoundedRect(drawn, 2, 2);
    painter.fillPath(path, resolvedCGColor(Colours::scrollKnob, Appearances::effective()));
}

void ThinScroller::wake() {
    settle_.stop();
    animation_.stop();
    // It comes up over the platform's usual quarter of a second, at once in still pictures and under
    // Reduce Motion.
    if (alpha_ < 1 && !Fade::goesAtOnce(true)) {
        animation_.setDuration(kShowMs);
        animation_.setStartValue(alpha_);
        animation_.setEndValue(1.0);
        animation_.start();
    } else {
        setAlpha(1);
    }
    if (!dragging_ && !ScrollThumbFlash::stillThumb()) settle_.start();
}

void ThinScroller::fade() {
    animation_.stop();
    animation_.setDuration(140);
    animation_.setStartValue(alpha_);
    animation_.setEndValue(0.0);
    animation_.start();
}

void ThinScroller::mousePressEvent(QMouseEvent* event) {
    dragging_ = true;
    wake();
    const QRectF knob = platformKnob();
    grabOffset_ = knob.contains(event->position()) ? event->position().y() - knob.top() : knob.height() / 2;
    mouseMoveEvent(event);
}

void ThinScroller::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !scroll_) return;
    const QRectF knob = platformKnob();
    const double room = height() - knob.height();
    if (room <= 0) return;
    const double p = std::clamp((event->position().y() - grabOffset_) / room, 0.0, 1.0);
    QScrollBar* bar = scroll_->verticalScrollBar();
    bar->setValue(int(std::lround(p * bar->maximum())));
}

void ThinScroller::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
    wake();
}

// --- the top band ---------------------------------------------------------------------------------

QRectF TopBlurState::frameFor(double width, double height) const {
    (void)height;
    double B = std::max(width - 12, 0.0);
    if (!resting) B = frame.width() >= B ? frame.width() : B + 240;
    // The container is not flipped: its top 32 points.
    return QRectF(0, 0, B, 32);
}

void TopBlurState::followOffset(double y) {
    isHidden = y <= 0.5;
    alphaValue = std::min(std::max(y / 32, 0.0), 1.0);
}

// --- the container ----------------------------------------------------------------------------------

GridContainer::GridContainer(GridController* controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    scroll_ = new GridScrollView(this);
    canvas_ = new GridCanvas(controller);
    scroll_->setWidget(canvas_);
    // A scroll area fills its widget with the palette's window colour; the canvas draws only its
    // cards, over the container's card colour of the appearance in force.
    canvas_->setAutoFillBackground(false);
    blur_ = std::make_unique<ProgressiveBlur>();
    blur_->install(this, [this](const QRect& rect, double scale) {
        QImage image((QSizeF(rect.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(resolvedCGColor(Colours::card, Appearances::effective()));
        const QPoint inCanvas = canvas_->mapFrom(this, rect.topLeft());
        canvas_->render(&image, QPoint(), QRegion(QRect(inCanvas, rect.size())), QWidget::DrawChildren);
        return image;
    });
    scroller_ = new ThinScroller(scroll_, this);
    scroller_->raise();
    if (controller) controller->canvas = canvas_;

    QPointer<GridContainer> self(this);
    canvas_->onRest = [self] {
        if (!self) return;
        self->topBlur_.lightly = false;
        self->syncBlur(false);
    };
    canvas_->onReload = [self] {
        if (self) self->tryStartupSwitches();
    };
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolledBy(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scroller_->update(); });
    // The canvas is laid out for the clip view's width, and the clip view takes its size only once
    // the scroll view does: for a container that was hidden while it was sized (an empty library
    // whose first items arrive), that is after the container's own resize.
    scroll_->viewport()->installEventFilter(this);
    // The blur's radii follow the pixel scale of the screen the window stands on.
    new ScaleWatch(*this, [this] { syncBlur(true); });
}

bool GridContainer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) canvas_->widthChanged();
    return QWidget::eventFilter(watched, event);
}

GridContainer::~GridContainer() = default;

WidthMotion& GridContainer::pageMotion() {
    if (!pageMotion_) {
        QPointer<GridContainer> self(this);
        pageMotion_ = std::make_unique<WidthMotion>([self] {
            if (!self) return;
            self->topBlur_.resting = true;
            self->topBlur_.frame = QRectF(0, 0, std::max(self->width() - 12.0, 0.0), 32);
            self->syncBlur(false);
        });
        // The window is never held still on this desktop, so the settling has nothing to give back.
        pageMotion_->onSettle = [] {};
    }
    return *pageMotion_;
}

void GridContainer::applyBlurFrame() {
    const QRectF frame = topBlur_.frameFor(width(), height());
    if (frame != topBlur_.frame) topBlur_.frame = frame;
}

void GridContainer::layoutNow() {
    scroll_->setGeometry(rect());
    scroller_->setGeometry(int(width() - ThinScroller::kWidth), 0, int(ThinScroller::kWidth), height());
    if (std::abs(width() - widthSeen_) > 0.5) {
        widthSeen_ = width();
        const bool dragging = pageMotion().changed();
        topBlur_.resting = !dragging;
        applyBlurFrame();
    }
    applyBlurFrame();
    topBlur_.followOffset(canvas_->scrollOffset());
    syncBlur(false);
    canvas_->widthChanged();
    tryStartupSwitches();
}

void GridContainer::syncBlur(bool strength) {
    if (strength) {
        const bool inWindow = window()->windowHandle() != nullptr;
        blur_->setStrength(Appearances::effective(), inWindow ? devicePixelRatioF() : 2.0);
    }
    blur_->setFrame(topBlur_.frame);
    blur_->setResting(topBlur_.resting);
    blur_->setLightly(topBlur_.lightly);
    blur_->setHidden(topBlur_.isHidden);
    blur_->setAlphaValue(topBlur_.alphaValue);
}

void GridContainer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutNow();
}

void GridContainer::scrolledBy() {
    const double began = monotonicSeconds();
    if (GridHeadroom::level() <= 1) topBlur_.lightly = true;
    topBlur_.followOffset(canvas_->scrollOffset());
    syncBlur(false);
    blur_->backdropChanged();
    scroller_->wake();
    canvas_->buildWindow(false, false);
    canvas_->hoverAfterScroll();
    canvas_->scrolled();
    if (ScrollRecorder* recorder = ScrollRecorder::current()) recorder->recordScrollPass(began);
}

void GridContainer::startScrollRecorder() {
    if (!window()->windowHandle() || !ScrollRecorder::enabled() || ScrollRecorder::current()) return;
    // One recorder per process, running until the process ends.
    auto* recorder = new ScrollRecorder(scroll_, ScrollRecorder::logFile());
    recorder->setParent(QCoreApplication::instance());
    ScrollRecorder::setCurrent(recorder);
    recorder->start();
}

void GridContainer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), resolvedCGColor(Colours::card, Appearances::effective()));
}

void GridContainer::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        update();
        syncBlur(true);
    }
}

void GridContainer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startScrollRecorder();
    syncBlur(true);
    if (shownOnce_) return;
    shownOnce_ = true;
    // The keyboard comes to the grid unless a view already holds it: a text field being typed in (a
    // name field opened at start, such as the tags flyout's new tag), or the picture of an item opened
    // before the library was read, over which the grid first shows unseen.
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == window()) canvas_->setFocus();
    startAutoscroll();
}

void GridContainer::tryStartupSwitches() {
    if (demoDone_ || !controller_ || controller_->items.empty()) return;
    demoDone_ = true;
    const auto scrollTo = numberIn(Environment::value("ROZA_GRID_SCROLL"));
    const auto pickCount = integerIn(Environment::value("ROZA_GRID_PICK"));
    const auto hover = integerIn(Environment::value("ROZA_GRID_HOVER"));
    const bool hoverPick = Environment::value("ROZA_GRID_HOVER_PART") == std::optional<std::string>("pick");
    QPointer<GridContainer> self(this);
    QTimer::singleShot(0, this, [self, scrollTo, pickCount, hover, hoverPick] {
        if (!self || !self->controller_) return;
        GridController& controller = *self->controller_;
        if (scrollTo) self->canvas_->scrollTo(*scrollTo);
        if (pickCount && *pickCount > 0) {
            std::vector<std::string> ids;
            for (std::size_t i = 0; i < controller.items.size() && i < std::size_t(*pickCount); ++i)
                ids.push_back(controller.items[i].id);
            controller.pick(ids);
            controller.restyle();
        }
        if (hover && *hover >= 0 && std::size_t(*hover) < controller.items.size())
            self->canvas_->setHover(controller.items[std::size_t(*hover)].id,
                                    hoverPick ? CardState::Part::pick : CardState::Part::none);
    });
}

void GridContainer::startAutoscroll() {
    if (autoscroll_ || Environment::value("ROZA_AUTOSCROLL") != std::optional<std::string>("1")) return;
    double seconds = numberIn(Environment::value("ROZA_AUTOSCROLL_SECONDS")).value_or(30);
    // A pass of no length would end at every tick (or run backwards): such a time reads as none.
    if (!(seconds > 0)) seconds = 30;
    autoscroll_ = std::make_unique<QTimer>();
    autoscroll_->setInterval(1000 / 60);
    struct Pass {
        double direction = 1;
        int count = 0;
        QElapsedTimer clock;
        double y = 0;
    };
    auto pass = std::make_shared<Pass>();
    pass->clock.start();
    QPointer<GridContainer> self(this);
    connect(autoscroll_.get(), &QTimer::timeout, [self, pass, seconds] {
        if (!self) return;
        GridCanvas* canvas = self->canvas_;
        const double m = std::max(double(canvas->height()) - self->scroll_->viewport()->height(), 0.0);
        if (m <= 0) return;
        // From where the grid stands: the check keeps its own fractional place (scroll positions are
        // whole points, and a step may be less than one), and takes the grid's when something else
        // scrolled it meanwhile.
        if (std::abs(canvas->scrollOffset() - std::round(pass->y)) >= 1) pass->y = canvas->scrollOffset();
        double y = pass->y + m / (seconds * 60) * pass->direction;
        if (y >= m || y <= 0) {
            ++pass->count;
            char line[256];
            std::snprintf(line, sizeof line, "[autoscroll] pass %d %s %lld pt in %.1fs, %zu cards built", pass->count,
                          pass->direction > 0 ? "down" : "up", static_cast<long long>(m),
                          double(pass->clock.elapsed()) / 1000.0, canvas->built().size());
            RunEnd::say(line);
            pass->direction = -pass->direction;
            pass->clock.restart();
            y = std::clamp(y, 0.0, m);
        }
        pass->y = y;
        canvas->scrollTo(y);
    });
    autoscroll_->start();
}

} // namespace roza
