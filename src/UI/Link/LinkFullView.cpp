#include "UI/Link/LinkFullView.h"

#include "desktop/MacKeyCodes.h"
#include "kit/design/Colours.h"
#include "UI/FullView/Viewer.h"
#include "UI/Link/LinkBar.h"
#include "UI/Link/LinkBody.h"
#include "UI/Link/LinkViewModel.h"
#include "UI/Link/plain/LinkRules.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace roza {

KeyHome::KeyHome(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KeyHome::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPointer<KeyHome> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible()) self->setFocus(Qt::OtherFocusReason);
    });
}

void KeyHome::keyPressEvent(QKeyEvent* event) {
    event->accept(); // nothing goes on to the grid behind
    const auto key = MacKeyCodes::fromEvent(*event);
    if (key && key->code == LinkRules::kEscapeKey)
        QMetaObject::invokeMethod(
            &Viewer::shared(), [] { Viewer::shared().closeFull(true); }, Qt::QueuedConnection);
}

LinkFullView::LinkFullView(LibraryItem item, QWidget* parent)
    : QWidget(parent), model_(new LinkViewModel(std::move(item), this)) {
    setObjectName("link-full-view");
    keyHome_ = new KeyHome(this);
    QPointer<KeyHome> home(keyHome_);
    header_ = new LinkHeader(
        *model_,
        [home] {
            if (home) home->setFocus(Qt::OtherFocusReason);
        },
        this);
    body_ = new LinkBody(*model_, this);
    header_->raise(); // over the body, so what it shows past its edge overlaps the page
}

LinkFullView::~LinkFullView() {
    // The view's teardown, before its children and the page's view holder go.
    model_->stop();
}

void LinkFullView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    // A turn later: the page's view joins the tree as the page loads, which must not happen while
    // Qt is still showing this view's children.
    QPointer<LinkViewModel> model(model_);
    QTimer::singleShot(0, this, [model] {
        if (model) model->start();
    });
}

void LinkFullView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect bounds = rect();
    keyHome_->setGeometry(bounds);
    header_->setGeometry(12, 12, std::max(0, bounds.width() - 24), LinkHeader::kHeight);
    const int top = 12 + LinkHeader::kHeight + 12;
    body_->setGeometry(0, top, bounds.width(), std::max(0, bounds.height() - top));
}

void LinkFullView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::card.color());
}

} // namespace roza
