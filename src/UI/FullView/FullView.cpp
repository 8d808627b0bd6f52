#include "UI/FullView/FullView.h"

#include "kit/AccessibleRole.h"
#include "kit/BottomStack.h"
#include "kit/design/Blur.h"
#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/FillButton.h"
#include "kit/Discard.h"
#include "kit/FieldInk.h"
#include "kit/FocusStop.h"
#include "kit/KeyFocus.h"
#include "kit/Kit.h"
#include "model/AppModel.h"
#include "UI/FullView/FullCanvasModel.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/Viewer.h"
#include "UI/FullView/ViewerParts.h"
#include "UI/Link/LinkFullView.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace roza {

namespace {

// While an item is open the keys are the view's own (the window's keyboard focus stands aside): the
// open picture, or a saved link's key holder, stands where the grid was as the grid's area's one
// stop, so an area that gives the keyboard back (the item panel's comment field on Escape) gives it
// to the open item, whose own Escape then closes it.
constexpr const char* kPictureStop = "fullview.picture";
constexpr const char* kLinkStop = "fullview.link";

// The arrival: the screen as it stands in each frame (the item's picture once the canvas has it, a
// video's poster and frames, taken again whenever what the canvas draws changes), drawn scaled from
// 0.97, faded in and going from blurred by 6 points to sharp. It lies over the screen's controls, which stay shown
// beneath it, so the picture has the keyboard from the first moment (the grid under the screen takes no keys), and
// clicks and assistive technologies pass it by.
class ArrivalCover : public QWidget {
public:
    explicit ArrivalCover(QWidget* screen) : QWidget(screen), screen_(screen) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        AccessibleRole::hide(this);
        setGeometry(screen->rect());
        takePicture();
    }
    void setPart(double part) {
        part_ = part;
        update();
    }
    const QPixmap& picture() const { return picture_; }
    // The screen's own ground and each of its controls in their order, all but this cover.
    void takePicture() {
        const double ratio = screen_->devicePixelRatioF();
        QPixmap picture(screen_->size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Colours::stageBackground.color());
        screen_->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        for (QObject* child : screen_->children()) {
            auto* control = qobject_cast<QWidget*>(child);
            if (!control || control == this || control->isWindow() || control->isHidden()) continue;
            control->render(&picture, control->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        picture_ = std::move(picture);
        // The blurred look is a small copy blurred once, drawn large under the sharp picture as that
        // picture fades in over it.
        const QSize small = (QSizeF(picture_.size()) / (kShrink * ratio)).toSize().expandedTo(QSize(1, 1));
        blurred_ = picture_.toImage()
                       .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        Blur::gaussian(blurred_, kBlurRadius / 2 / kShrink);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Colours::stageBackground.color());
        const double scale = 0.97 + 0.03 * part_;
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The blurred copy fades in, and the sharp picture over it the faster, so the blur goes as it arrives.
        painter.setOpacity(part_);
        painter.drawImage(QRectF(rect()), blurred_);
        painter.setOpacity(part_ * part_);
        painter.drawPixmap(QRectF(rect()), picture_, QRectF(picture_.rect()));
    }

private:
    static constexpr double kShrink = 4;
    static constexpr double kBlurRadius = 6; // points, a deviation of half that
    QWidget* screen_;
    QPixmap picture_;
    QImage blurred_;
    double part_ = 0;
};

} // namespace

FullView::FullView(std::string id, AppModel& model, Viewer& viewer, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), model_(model), viewer_(viewer),
      canvas_(std::make_unique<FullCanvasModel>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    arrivalTick_.setInterval(16);
    connect(&arrivalTick_, &QTimer::timeout, this, [this] { arrivalFrame(); });
    connect(&viewer_, &Viewer::itemsChanged, this, [this] { choose(); });
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::reading) choose();
    });
    choose();
}

FullView::~FullView() = default;

LinkFullView* FullView::linkView() const { return linkView_.data(); }

QString FullView::pageText() const {
    return model_.reading() ? QStringLiteral("That item is not in the library any more.") : QStringLiteral("Opening…");
}

void FullView::choose() {
    const auto item = viewer_.item(id_);
    const bool shows = item && !item->deleted && model_.reading();
    const bool link = shows && item->kind == "link";
    const bool canvas = shows && !link;
    const std::string key = link ? "link" : canvas ? "canvas" : (model_.reading() ? "gone" : "opening");
    if (shownKey_ == key) return;
    shownKey_ = key;
    // What shows now replaces what had the keyboard (the picture of an item moved to the Trash): the
    // window keeps it, so the next Tab goes on from there rather than to whatever widget comes next.
    QWidget* focused = QApplication::focusWidget();
    const bool hadKeyboard = focused && isAncestorOf(focused);
    // What showed goes once the event on its way returns: the picture's own Delete key, or the page's
    // button, may have brought this.
    for (QWidget* shown : {static_cast<QWidget*>(linkView_.data()), static_cast<QWidget*>(canvasView_.data()),
                           static_cast<QWidget*>(zoomBar_.data()), static_cast<QWidget*>(back_.data()), page_.data()})
        discardWidget(nullptr, shown);
    if (link) {
        showing_ = Showing::link;
        linkView_ = new LinkFullView(*item, this);
        QPointer<KeyHome> home(linkView_->keyHome());
        FocusStop::attach(home, {kLinkStop, KeyFocus::Area::grid, KeyFocus::Kind::take([home] {
                                     if (home) home->setFocus(KeyFocus::shared().landingReason());
                                 }),
                                 std::nullopt, true, true});
        home->installEventFilter(this); // the holder taking the keyboard makes its stop the current one
        linkView_->show();
    } else if (canvas) {
        showing_ = Showing::canvas;
        canvasView_ = new FullCanvasView(*item, *model_.reading(), *canvas_, this);
        zoomBar_ = new ZoomBar(*canvas_, this);
        zoomBar_->setBackdrop(canvasView_); // never the screen itself, which holds the bar
        BottomStack::shared().stand(zoomBar_, BottomStack::Standing::zoomBar); // toasts stand above it
        back_ = new BackButton(this);
        QPointer<FullCanvasView> picture(canvasView_);
        FocusStop::attach(canvasView_, {kPictureStop, KeyFocus::Area::grid, KeyFocus::Kind::take([picture] {
                                            // Its mark shows when Tab brought the keyboard.
                                            if (picture) picture->setFocus(KeyFocus::shared().landingReason());
                                        }),
                                        std::nullopt, true, true});
        canvasView_->installEventFilter(this); // the picture taking the keyboard makes its stop the current one
        for (QWidget* each : {static_cast<QWidget*>(canvasView_.data()), static_cast<QWidget*>(zoomBar_.data()),
                              static_cast<QWidget*>(back_.data())})
            each->show();
    } else {
        showing_ = Showing::page;
        auto* page = new QWidget(this);
        page->setObjectName("fullview-page");
        auto* column = new QVBoxLayout(page);
        column->setSpacing(16);
        column->addStretch(1);
        auto* text = new QLabel(pageText(), page);
        text->setFont(TextStyle::body.font());
        FieldInk::followWords(*text, Colours::textSecondary); // its words follow a change of light and dark
        column->addWidget(text, 0, Qt::AlignHCenter);
        if (model_.reading()) {
            auto* back = new FillButton("Back to the library", DialogButton::Style::secondary);
            back->setRing(false);
            connect(back, &QAbstractButton::clicked, this, [this] { viewer_.closeFull(true); });
            column->addWidget(back, 0, Qt::AlignHCenter); // from the keys, Escape is the way back
        }
        column->addStretch(1);
        page_ = page;
        page->show();
    }
    place();
    update();
    if (hadKeyboard && window()) window()->setFocus(Qt::OtherFocusReason);
}

bool FullView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == canvasView_.data()) KeyFocus::shared().took(kPictureStop);
        if (linkView_ && watched == linkView_->keyHome()) KeyFocus::shared().took(kLinkStop);
    }
    return QWidget::eventFilter(watched, event);
}

void FullView::place() {
    const QRect bounds = rect();
    if (canvasView_) canvasView_->setGeometry(bounds);
    if (linkView_) linkView_->setGeometry(bounds);
    if (zoomBar_) {
        const QSize bar = zoomBar_->sizeHint();
        zoomBar_->setGeometry((bounds.width() - bar.width()) / 2, bounds.height() - 16 - bar.height(), bar.width(),
                              bar.height());
        zoomBar_->raise();
    }
    if (back_) {
        back_->setGeometry(12, 12, 28, 28);
        back_->raise();
    }
    if (page_) page_->setGeometry(bounds);
    if (cover_) {
        cover_->setGeometry(bounds);
        cover_->raise();
    }
}

void FullView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void FullView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!arrived_) arrive();
}

void FullView::arrive() {
    arrived_ = true;
    if (IllustrationView::reduceMotion() || Kit::drawsStill() || size().isEmpty()) return;
    auto* cover = new ArrivalCover(this);
    cover_ = cover;
    cover->show();
    cover->raise();
    if (canvasView_) arrivalDrawn_ = canvasView_->drawn();
    arrival_.set(0);
    arrival_.tweenTo(1, arrivalSeconds, TimingCurve::settle(), FrameClock::now());
    arrivalTick_.start();
}

void FullView::arrivalFrame() {
    auto* cover = static_cast<ArrivalCover*>(cover_.data());
    const double now = FrameClock::now();
    if (!cover || !arrival_.isMoving(now)) {
        arrivalTick_.stop();
        delete cover_.data();
        return;
    }
    // The canvas has come to draw something else (its first picture, a decoded one, a film's next
    // frame): the arrival is drawn from the screen as it stands now.
    if (canvasView_) {
        const FullCanvasView::Drawn drawn = canvasView_->drawn();
        if (!(drawn == arrivalDrawn_)) {
            arrivalDrawn_ = drawn;
            cover->takePicture();
        }
    }
    cover->setPart(arrival_.value(now));
}

double FullView::arrivalPart() const { return cover_ ? arrival_.value(FrameClock::now()) : 1; }

QImage FullView::arrivalPicture() const {
    const auto* cover = static_cast<const ArrivalCover*>(cover_.data());
    return cover ? cover->picture().toImage() : QImage();
}

void FullView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), showing_ == Showing::page ? Colours::card.color() : Colours::stageBackground.color());
}

} // namespace roza
