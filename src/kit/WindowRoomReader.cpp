/*
 * Keeps a widget as large as its parent and passes that size on to its content and to whoever asks
 * for the room. A parent's resize reaches the event filter, which sets the reader's geometry; the
 * resulting resize event fits the content, marks the layouts below as stale and then announces the
 * room.
 */
#include "kit/WindowRoomReader.h"

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>

namespace roza {

WindowRoomReader::WindowRoomReader(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

void WindowRoomReader::setContent(QWidget* content) {
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->show();
    }
    fill();
}

void WindowRoomReader::fill() {
    if (content_) content_->setGeometry(rect());
}

bool WindowRoomReader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void WindowRoomReader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The content takes its new size first, so listeners to roomChanged find it already fitted.
    fill();
    // Everything below that fits itself to the room lays out again.
    for (auto* child : findChildren<QWidget*>()) {
        if (child->layout()) child->layout()->invalidate();
        child->updateGeometry();
    }
    emit roomChanged(windowRoom(this));
}

WindowRoom windowRoom(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* reader = qobject_cast<const WindowRoomReader*>(w))
            return {static_cast<double>(reader->width()), static_cast<double>(reader->height())};
    }
    return {};
}

QWidget* contentAround(QWidget* widget) {
    if (!widget) return nullptr;
    for (QWidget* w = widget; w->parentWidget(); w = w->parentWidget()) {
        // The climb ends at the widget's own window, so a separate window is not matched to a
        // reader that surrounds its parent.
        if (w->isWindow()) break;
        if (auto* reader = qobject_cast<WindowRoomReader*>(w->parentWidget()); reader && reader->content() == w)
            return w;
    }
    return widget->window();
}

} // namespace roza
