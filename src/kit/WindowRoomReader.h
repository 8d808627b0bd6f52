#pragma once

// The widget that covers the window under in-window dialogs and sheets: it fills its parent and
// hands its own size down as the room every dialog inside it fits itself to.

#include "kit/WindowFit.h"

#include <QWidget>

namespace roza {

class WindowRoomReader : public QWidget {
    Q_OBJECT
public:
    explicit WindowRoomReader(QWidget* parent = nullptr);

    // The surface it covers the window with; framed to the reader's whole size.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

signals:
    void roomChanged(roza::WindowRoom room);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    QWidget* content_ = nullptr;
};

// The room seen by `widget`: the size of the nearest reader around it, else 1280 by 800.
WindowRoom windowRoom(const QWidget* widget);

// The window's content around `widget`, where the window's layers stand: the surface of the nearest
// reader around it, else the widget's window.
QWidget* contentAround(QWidget* widget);

} // namespace roza
