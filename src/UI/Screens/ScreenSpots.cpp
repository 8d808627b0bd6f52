/*
 * Keeps one process-wide map from name to frame, filled along two paths: mark attaches a Reporter
 * that measures its widget on events, and recordPart stores a painted rectangle directly. Both
 * convert to the window's content coordinates before calling record. Reporters also join a shared
 * list, which refresh walks to measure again. Neither container is locked, so calls belong on the
 * GUI thread.
 */
#include "UI/Screens/ScreenSpots.h"

#include "base/Environment.h"
#include "kit/dialogs/Dialogs.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace roza::ScreenSpots {

namespace {

std::map<std::string, QRectF>& table() {
    static std::map<std::string, QRectF> frames;
    return frames;
}

class Reporter : public QObject {
public:
    // The widget is the QObject parent, so it deletes the reporter with itself, and the destructor
    // then leaves the list without a dangling pointer.
    Reporter(QWidget* widget, std::string name) : QObject(widget), widget_(widget), name_(std::move(name)) {
        widget->installEventFilter(this);
        reporters().push_back(this);
        report();
    }
    ~Reporter() override { std::erase(reporters(), this); }

    static std::vector<Reporter*>& reporters() {
        static std::vector<Reporter*> all;
        return all;
    }

    void report();

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize || type == QEvent::LayoutRequest)
            report();
        // Returning false lets the event go on to the widget, which behaves as if it were not
        // watched.
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::string name_;
};

// Frames are given in the window's content view, or the window itself when it has none.
QWidget* contentOf(const QWidget* widget) {
    QWidget* content = Dialogs::contentView(widget->window());
    return content ? content : widget->window();
}

void Reporter::report() {
    // A hidden widget writes nothing, so its last visible frame stays in the table.
    if (!widget_ || !widget_->isVisible()) return;
    const QPoint at = widget_->mapTo(contentOf(widget_), QPoint(0, 0));
    record(name_, QRectF(at, QSizeF(widget_->size())));
}

} // namespace

void recordPart(const QWidget* owner, const QTransform& drawing, const std::string& name, const QRectF& rect) {
    if (!isSnapshotRun()) return;
    // For a rotated drawing mapRect gives the bounding rectangle. Below, only the corner is
    // rounded to whole pixels: (10.6, 4.2) becomes (11, 4), while the size keeps its fractions.
    const QRectF here = drawing.mapRect(rect);
    record(name, QRectF(owner->mapTo(contentOf(owner), here.topLeft().toPoint()), here.size()));
}

bool isSnapshotRun() {
    static const bool snapshot = Environment::value("ROZA_SNAPSHOT").has_value();
    return snapshot;
}

void mark(QWidget* widget, const std::string& name) {
    if (!widget || !isSnapshotRun()) return;
    new Reporter(widget, name);
}

void record(const std::string& name, const QRectF& frame) { table()[name] = frame; }

const std::map<std::string, QRectF>& reportedFrames() { return table(); }

void refresh() {
    for (Reporter* reporter : Reporter::reporters()) reporter->report();
}

} // namespace roza::ScreenSpots
