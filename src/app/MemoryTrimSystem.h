#pragma once

// Starts the memory trim with the application's own moment for it: the user hiding the application
// (its state turning hidden, or a window of it minimised) trims at once.

#include <QObject>

namespace roza {

class MemoryTrimSystem : public QObject {
    Q_OBJECT
public:
    // Starts the trim's moments and the pressure watch, and follows the application (once).
    static void start();

    // Whether the event is a window of the application being minimised.
    static bool hidesWindow(QObject* watched, QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MemoryTrimSystem() = default;
};

} // namespace roza
