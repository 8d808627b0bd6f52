#include "kit/FocusStop.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/Kit.h"
#include "kit/ViewAppearance.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace roza {

FocusRing::FocusRing(FocusRingShape shape, double gap, QWidget* parent) : QWidget(parent), shape_(shape), gap_(gap) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // A mark around the control a reader already hears as focused: nothing of its own to read.
    AccessibleRole::hide(this);
}

QPainterPath FocusRing::outline(const QRectF& host, FocusRingShape shape, double gap) {
    const double pad = gap + 2;
    QRectF rect = host.adjusted(-pad, -pad, pad, pad);
    InsettableShape outer;
    switch (shape.kind) {
    case FocusRingShape::Kind::rounded:
        outer = InsettableShape::rounded(shape.radius + pad);
        break;
    case FocusRingShape::Kind::capsule:
        outer = InsettableShape::capsule();
        break;
    case FocusRingShape::Kind::circle:
        outer = InsettableShape::circle();
        break;
    }
    // The stroke lies inside the outline: its middle runs one half line width in.
    return outer.path(rect, 1);
}

void FocusRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF host = QRectF(rect()).adjusted(reach(), reach(), -reach(), -reach());
    // In the look of the view it stands in: light on a bar kept dark.
    const DrawingAppearance drawing(ViewAppearance::of(*this));
    painter.setPen(QPen(Colours::focusRing.color(), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline(host, shape_, gap_));
}

StopAnchor::StopAnchor(std::string id, KeyFocus::Area area, KeyFocus::Kind kind, bool enabled, QWidget* parent)
    : QWidget(parent), token_(QUuid::createUuid()), id_(std::move(id)), area_(area), kind_(std::move(kind)),
      enabled_(enabled) {
    // Never takes a click, draws nothing and is nothing to a reader.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    AccessibleRole::hide(this);
    store();
}

StopAnchor::~StopAnchor() { KeyFocus::shared().remove(token_); }

void StopAnchor::update(std::string id, KeyFocus::Area area, KeyFocus::Kind kind, bool enabled) {
    id_ = std::move(id);
    area_ = area;
    kind_ = std::move(kind);
    enabled_ = enabled;
    store();
}

void StopAnchor::store() {
    KeyFocus::Stop stop;
    stop.id = id_;
    stop.area = area_;
    stop.anchor = this;
    stop.token = token_;
    stop.kind = kind_;
    stop.enabled = enabled_;
    KeyFocus::shared().put(std::move(stop));
}

FocusStop* FocusStop::attach(QWidget* host, Settings settings) { return new FocusStop(host, std::move(settings)); }

FocusStop::FocusStop(QWidget* host, Settings settings) : QObject(host), host_(host), settings_(std::move(settings)) {
    // What the keyboard presses, a screen reader presses too: a view that draws the control itself
    // reads as a button.
    if (settings_.kind.tag == KeyFocus::Kind::Tag::press) {
        QPointer<FocusStop> self(this);
        AccessibleRole::set(host, QAccessible::Button,
                            {[self] {
                                 if (self && self->settings_.kind.action) self->settings_.kind.action();
                             },
                             [self] { return self && self->settings_.enabled && self->panelShown_; }});
    }
    if (Kit::drawsStill()) return;
    anchor_ = new StopAnchor(settings_.id, settings_.area, settings_.kind, settings_.enabled && panelShown_, host);
    anchor_->setGeometry(host->rect());
    anchor_->lower();
    anchor_->show();
    if (settings_.shape) {
        // Outside the host, so it sits in the host's parent, just above the host.
        ring_ = new FocusRing(*settings_.shape, 2, host->parentWidget() ? host->parentWidget() : host);
        placeRing();
    }
    host->installEventFilter(this);
    connect(&KeyFocus::shared(), &KeyFocus::changed, this, [this] { refresh(); });
    refresh();
}

FocusStop::~FocusStop() {
    // The ring lives in the host's parent; it goes with the stop.
    delete ring_.data();
}

void FocusStop::setEnabled(bool enabled) {
    settings_.enabled = enabled;
    if (anchor_) anchor_->update(settings_.id, settings_.area, settings_.kind, settings_.enabled && panelShown_);
}

void FocusStop::setHidden(bool hidden) {
    settings_.hidden = hidden;
    refresh();
}

void FocusStop::setPanelShown(bool shown) {
    panelShown_ = shown;
    setEnabled(settings_.enabled);
}

bool FocusStop::ringShown() const {
    return ring_ && settings_.shape && !settings_.hidden && KeyFocus::shared().showsRing(settings_.id);
}

void FocusStop::placeRing() {
    if (!ring_) return;
    double reach = ring_->reach();
    int pad = static_cast<int>(std::ceil(reach));
    QRect host = ring_->parentWidget() == host_ ? host_->rect() : host_->geometry();
    ring_->setGeometry(host.adjusted(-pad, -pad, pad, pad));
    ring_->raise();
}

void FocusStop::refresh() {
    if (!ring_) return;
    bool show = ringShown() && host_->isVisible();
    if (show) placeRing();
    ring_->setVisible(show);
}

bool FocusStop::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_) {
        switch (event->type()) {
        case QEvent::Resize:
            if (anchor_) anchor_->setGeometry(host_->rect());
            placeRing();
            break;
        case QEvent::Move:
            placeRing();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            refresh();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace roza
