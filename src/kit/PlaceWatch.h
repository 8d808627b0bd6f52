#pragma once

// Tells when a widget's place in an ancestor may have changed: the widget, or any widget between it
// and that ancestor, moved (a scroll view moving its column), was resized, shown or hidden, or was put
// under another parent (the chain is then followed anew). A card that hangs from a field follows the
// field through it, wherever the field's ancestors carry it. Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace roza {

class PlaceWatch : public QObject {
public:
    explicit PlaceWatch(std::function<void()> changed, QObject* parent = nullptr);
    ~PlaceWatch() override;

    // Watches `widget` and each ancestor up to `top` (`top` too), or up to its window (the window
    // not, whose own moves change no place in it) when `top` is none; none watches nothing. The same
    // again changes nothing.
    void watch(QWidget* widget, QWidget* top = nullptr);
    QWidget* widget() const { return widget_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void unfollow();

    std::function<void()> changed_;
    QPointer<QWidget> widget_;
    QPointer<QWidget> top_;
    std::vector<QPointer<QWidget>> chain_;
};

} // namespace roza
