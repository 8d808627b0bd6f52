#pragma once

// Starts the memory trim with the application's own moment for it: the user hiding the application
// (its state turning hidden, or a window of it minimised) trims at once.

#include <QObject>

class QGuiApplication;

namespace roza {

class MemoryTrim;

class MemoryTrimSystem : public QObject {
    Q_OBJECT
public:
    // Starts the trim's moments and the pressure watch, and follows the application (once).
    static void start();

    // Trims `trim` at once each time the application hides or one of its windows is minimised, for
    // as long as it lives.
    MemoryTrimSystem(QGuiApplication& app, MemoryTrim& trim);

    // Whether the event is a window of the application being minimised.
    static bool hidesWindow(QObject* watched, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MemoryTrim& trim_;
};

} // namespace roza
