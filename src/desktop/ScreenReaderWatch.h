#pragma once

// Finds a screen reader turned on while the program runs. Qt looks once whether assistive
// technologies are about (the accessibility bus's ScreenReaderEnabled as the bus appears, or the bus
// address the X server holds) and never again, so a reader started later found no tree until a
// restart. This follows the bus's IsEnabled and ScreenReaderEnabled (org.a11y.Status of
// org.a11y.Bus, on the session bus) and, when either is true, joins the accessibility bus as Qt's own
// start does and turns its tree on. It never starts the accessibility bus itself, and where the
// platform shows no tree (offscreen) it does nothing. Main thread.

#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace roza {

class ScreenReaderWatch : public QObject {
    Q_OBJECT
public:
    // Follows the bus from now on (once per process).
    static void start();

private slots:
    void statusChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    ScreenReaderWatch() = default;
    // Asks the bus whether either property is true (the bus is not started for the question).
    void readStatus();
    // Joins the accessibility bus and turns the tree on, unless it is on already.
    void turnOn();

    bool joining_ = false;
};

} // namespace roza
