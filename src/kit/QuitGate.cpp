/*
 * Takes the application's quit event and ends the run itself, in two rounds: first the visible
 * FirstClickWindows, then whatever else shows. Each window that finishes later calls
 * `endOnceNoneWaits` again, and the call that finds none waiting exits the event loop.
 */
#include "kit/QuitGate.h"

#include "kit/FirstClickWindow.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace roza::QuitGate {

namespace {

bool asked = false;

class Gate : public QObject {
public:
    Gate() : QObject(qApp) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != qApp || event->type() != QEvent::Quit) return false;
        event->accept();
        if (asked) return true; // the quit under way
        asked = true;
        // Collected before closing, with guarded pointers, because closing one window may destroy
        // another in the list.
        std::vector<QPointer<FirstClickWindow>> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<FirstClickWindow*>(top); window && window->isVisible())
                shown.emplace_back(window);
        for (const QPointer<FirstClickWindow>& window : shown)
            if (window && !window->closeBetweenFrames([] { endOnceNoneWaits(); })) window->close();
        // Needed when no window was shown or all closed at once, as no later callback would then
        // end the run.
        endOnceNoneWaits();
        return true;
    }

private:
    static void endOnceNoneWaits() {
        // Several windows' callbacks and the direct call all arrive here; the flag lets just one
        // of them do the ending.
        static bool ended = false;
        if (ended) return;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<FirstClickWindow*>(top); window && window->closeWaits()) return;
        ended = true;
        // What else shows closes as Qt's own quit would close it; a window that refuses stays for
        // the moment the run ends, which it does all the same.
        std::vector<QPointer<QWidget>> others;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowType() != Qt::Desktop) others.emplace_back(top);
        for (const QPointer<QWidget>& other : others)
            if (other && other->isVisible()) other->close();
        QCoreApplication::exit(0);
    }
};

} // namespace

void install() {
    static Gate* const gate = new Gate;
    (void)gate;
}

bool underway() { return asked; }

} // namespace roza::QuitGate
