/*
 * Shows two painted buttons and a stack of thumbnails for the items last given to setItems, which
 * also keeps the reading that a later copy needs. Both buttons read those items when pressed, so
 * they act on the current ones. A copy reports its result to the phases object, whose change
 * callback refreshes the tooltip, the accessible name and the mark. The export button's width
 * follows its title, and the stack is painted relative to that button, so place() has to run after
 * the items change.
 */
#include "UI/Inspector/InspectorFooter.h"

#include "kit/CopyItems.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Illustration.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/KitTimers.h"
#include "UI/Grid/ExportFlow.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Inspector/plain/PictureSources.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace roza {

namespace {

const PanelFillButtonStyle kCopyStyle{28, 8, 0.94};
const TimingCurve kPop = TimingCurve::settle();
constexpr double kPopSeconds = 0.14;

// Every press schedules its own return on the main queue; none is cancelled.
PanelAfter mainQueueAfter() {
    // Seconds become whole milliseconds by rounding, so 1.2 s waits 1200 ms and a product just
    // under a whole number does not lose one.
    return [](double seconds, std::function<void()> work) {
        QTimer::singleShot(int(std::lround(seconds * 1000)), qApp, std::move(work));
    };
}

} // namespace

InspectorFooter::InspectorFooter(QWidget* parent) : QWidget(parent), phases_(mainQueueAfter()) {
    setObjectName("inspectorFooter");
    // The closures below hold a guarded pointer, which turns null when the footer is destroyed,
    // and do nothing from then on.
    QPointer<InspectorFooter> self(this);
    copy_ = new PanelButton(
        [self](QPainter& painter, const QRectF& rect, const PanelButton& button) {
            if (!self) return;
            const double now = FrameClock::now();
            const double pressed = button.pressAmount();
            // A full press gives 1 - 0.06 * 1 = 0.94 of the size, half a press 0.97. The two
            // translations around the scale keep the centre of the button still.
            const double scale = 1 - (1 - kCopyStyle.press) * pressed;
            painter.translate(rect.center());
            painter.scale(scale, scale);
            painter.translate(-rect.center());
            kCopyStyle.paintFill(painter, rect, pressed, button.hovering());
            const bool done = self->phases_.phase() == CopyPhases::Phase::done;
            const double pop = self->pop_.value(now);
            const bool reduce = IllustrationView::reduceMotion();
            // As the pop runs from 0 to 1, the check grows from 0.72 * 16 = 11.52 points to 16 and
            // its opacity goes from 0.45 to 1. With reduced motion the size stays at 16 and only
            // the opacity moves.
            const double markScale = done ? (reduce ? 1 : 0.72 + 0.28 * pop) : 1;
            const double opacity = done ? 0.45 + 0.55 * pop : 1;
            const QColor ink = done                ? Colours::blue9.color()
                               : button.hovering() ? Colours::primaryInk.color()
                                                   : Colours::secondaryInk.color();
            painter.setOpacity(opacity);
            const double side = 16 * markScale;
            Icon{done ? IconDrawing::circleCheck() : IconDrawing::copy(), side, true}.paint(
                painter, QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side), ink);
        },
        [self] {
            if (self) self->copy();
        },
        this);
    copy_->setHitCorner(kCopyStyle.corner);
    copy_->setStop({"panel.copy", KeyFocus::Area::panelFoot, KeyFocus::Kind::press([self] {
                        if (self) self->copy();
                    }),
                    FocusRingShape::rounded(8), true, false});
    export_ = new PanelButton(
        [self](QPainter& painter, const QRectF& rect, const PanelButton& button) {
            if (!self) return;
            const ColourToken& fill = button.pressed()    ? Colours::blue11
                                      : button.hovering() ? Colours::blue10
                                                          : Colours::blue9;
            painter.fillPath(Shapes::continuousRect(rect, rect.height() / 2), fill.color());
            const TextStyle& style = TextStyle::bodyEmphasis;
            const QString title = self->exportTitle();
            // Equal-width digits: "Export (12)" keeps its width as the count changes by a digit's kind.
            const double textWidth = std::ceil(style.widthWithEqualDigits(title));
            const double top = rect.center().y() - style.lineHeight / 2;
            style.drawWithEqualDigits(painter, QPointF(rect.left() + 10, top), title, Colours::onFill.color());
            Icon{IconDrawing::export_(), 16, true}.paint(
                painter, QRectF(rect.left() + 10 + textWidth + 6, rect.center().y() - 8, 16, 16),
                Colours::onFill.color());
        },
        [self] {
            if (!self) return;
            std::vector<std::string> ids;
            for (const ItemList::Node& item : self->items_) ids.push_back(item->id);
            ExportFlow::exportItems(ids);
        },
        this);
    export_->setHitCorner(999);
    // The key goes through the button's own press rather than a second copy of the export code.
    export_->setStop({"panel.export", KeyFocus::Area::panelFoot, KeyFocus::Kind::press([self] {
                          if (self) self->export_->press();
                      }),
                      FocusRingShape::capsule(), true, false});
    // Phase changes can come long after the press, from a timer, so the look is refreshed by this
    // callback and not by copy().
    phases_.changed = [self] {
        if (self) self->refreshCopyLook();
    };
    refreshCopyLook();
}

InspectorFooter::~InspectorFooter() = default;

QSize InspectorFooter::sizeHint() const { return {280, int(barHeight)}; }

QString InspectorFooter::exportTitle() const { return QString::fromStdString(withCount("Export", items_.size())); }

// A title 40.3 wide counts as 41, which gives 10 + 41 + 6 + 16 - 4 + 10 = 79.
double InspectorFooter::exportWidth() const {
    // 10 + the title + 6 + the icon reaching 4 into the right margin + 10.
    return 10 + std::ceil(TextStyle::bodyEmphasis.widthWithEqualDigits(exportTitle())) + 6 + 16 - 4 + 10;
}

// Pictures already held for an item are moved into the new stack, so a changed selection does not
// start them afresh. Those not taken over are destroyed with the old list on return.
void InspectorFooter::setItems(std::vector<ItemList::Node> items, const LibraryReading& reading) {
    items_ = std::move(items);
    reading_ = reading;
    std::vector<Thumb> old = std::move(thumbs_);
    thumbs_.clear();
    if (items_.size() >= 2) {
        const double scale = devicePixelRatioF();
        for (const ItemList::Node& node : items_) {
            const LibraryItem& item = *node;
            if (thumbs_.size() == ThumbStackRules::most) break;
            std::vector<std::string> sources = pictureSources(item, reading);
            // An item without a picture source is passed over and does not use up a place, so the
            // stack can reach further down the list.
            if (sources.empty()) continue;
            Thumb thumb{item.id, nullptr};
            // Taking a picture leaves null behind, and the check for that keeps it from being
            // taken twice.
            for (Thumb& was : old)
                if (was.id == item.id && was.picture) thumb.picture = std::move(was.picture);
            if (!thumb.picture) {
                thumb.picture = std::make_unique<LibraryPicture>();
                thumb.picture->setFill(true);
                // Connected only on creation; a picture that is taken over still has its
                // connection, and a second one would repaint twice for one change.
                connect(thumb.picture.get(), &LibraryPicture::changed, this, [this] { update(); });
            }
            thumb.picture->show(sources, QSizeF(ThumbStackRules::side, ThumbStackRules::side), scale);
            thumbs_.push_back(std::move(thumb));
        }
    }
    // The copy button's accessible name depends on the number of items, so it is renewed here as
    // well as on a phase change.
    refreshCopyLook();
    place();
    update();
}

std::vector<std::string> InspectorFooter::thumbIds() const {
    std::vector<std::string> ids;
    for (const Thumb& thumb : thumbs_) ids.push_back(thumb.id);
    return ids;
}

void InspectorFooter::setPanelShown(bool shown) {
    copy_->setPanelShown(shown);
    export_->setPanelShown(shown);
}

// Without a reading nothing is written and the press is reported as failed. A press during an
// earlier pop starts the growth again from 0.
void InspectorFooter::copy() {
    std::vector<LibraryItem> items;
    items.reserve(items_.size());
    for (const ItemList::Node& item : items_) items.push_back(*item);
    const bool wrote = reading_ ? copyItems(items, *reading_) : false;
    phases_.press(wrote);
    const double now = FrameClock::now();
    pop_.set(0);
    pop_.tweenTo(1, kPopSeconds, kPop, now);
    QPointer<InspectorFooter> self(this);
    // Paint the mark as it grows.
    for (int ms = 16; ms <= 160; ms += 16)
        QTimer::singleShot(ms, this, [self] {
            if (self) self->copy_->update();
        });
}

void InspectorFooter::refreshCopyLook() {
    const CopyPhases::Phase phase = phases_.phase();
    copy_->setTooltip(QString::fromStdString(CopyPhases::tooltip(phase)));
    copy_->setAccessibleName(QString::fromStdString(CopyPhases::label(phase, items_.size())));
    copy_->update();
}

void InspectorFooter::resizeEvent(QResizeEvent*) { place(); }

// In a bar 44 high the 28-point buttons start at y 8. Fractional rectangles are widened to whole
// pixels, so the export button is not cut short of its title.
void InspectorFooter::place() {
    const double h = height();
    copy_->setGeometry(QRectF(12, (h - 28) / 2, 28, 28).toAlignedRect());
    const double w = exportWidth();
    export_->setGeometry(QRectF(width() - 12 - w, (h - 28) / 2, w, 28).toAlignedRect());
    export_->setAccessibleName(exportTitle());
    export_->update();
}

void InspectorFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Colours::card.color());
    painter.fillRect(QRectF(0, 0, width(), 1), Colours::divider.color());
    if (thumbs_.empty()) return;
    // The stack: a 28-point box 4 points left of the export button, the first thumbnail at the back.
    const QRectF box(export_->x() - 4 - ThumbStackRules::box, (height() - ThumbStackRules::box) / 2,
                     ThumbStackRules::box, ThumbStackRules::box);
    for (std::size_t i = 0; i < thumbs_.size(); ++i) {
        const PanelCardPlace place = ThumbStackRules::place(i);
        const QRectF frame(box.left() + place.x, box.top() + place.y, place.width, place.height);
        // Two states are saved: the outer one for the tilt around the card's centre, the inner one
        // for the clip. The clip is dropped before the edge is drawn, as it would cut off the
        // outer half of the line.
        painter.save();
        painter.translate(frame.center());
        painter.rotate(place.degrees);
        const QRectF local(-place.width / 2, -place.height / 2, place.width, place.height);
        const QPainterPath shape = Shapes::continuousRect(local, 4);
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        thumbs_[i].picture->paint(painter, local);
        painter.restore();
        painter.setPen(QPen(Colours::stackCardEdge.color(), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        painter.restore();
    }
}

} // namespace roza
