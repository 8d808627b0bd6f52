#pragma once

// What stands at the bottom centre of a window's content, and what floats above it. The grid's
// selection bar, the library's view pill and the full view's zoom bar stand there; the rules of what
// may lie over them are made here and nowhere else:
// - a notice (a toast) and quick look's caption stand above each of them, never over it;
// - the bar itself is opaque to what lies under it (its own paint lays an opaque base first).
// A standing widget is followed through its moves, resizes, shows and hides. Main thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace roza {

class BottomStack : public QObject {
    Q_OBJECT
public:
    enum class Standing { selectionBar, viewPill, zoomBar };
    // What floats over the bottom of the content, and which standing widgets it keeps clear of.
    enum class Floating { notice, quickLookCaption };

    static BottomStack& shared();

    // `widget` stands at the bottom of its window as `kind`, while it is visible.
    void stand(QWidget* widget, Standing kind);

    // The lowest y, in `over`'s coordinates, that a thing floating as `what` over `over` may reach:
    // `fallback`, or `gap` above the highest visible widget it keeps clear of in the same window,
    // whichever is higher up.
    double floor(const QWidget* over, Floating what, double fallback, double gap = 8) const;

    // Whether a widget standing as `kind` keeps a thing floating as `what` above it.
    static bool keepsClear(Floating what, Standing kind);

signals:
    // A standing widget moved, changed size, showed or hid.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> widget;
        Standing kind;
    };
    std::vector<Entry> standing_;
};

} // namespace roza
