#include "kit/AppearanceFollow.h"

#include "desktop/DesktopAppearance.h"
#include "kit/design/Appearance.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <memory>

namespace roza::AppearanceFollow {

void restyleAll() {
    if (!qApp) return;
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent restyle(QEvent::StyleChange);
        QCoreApplication::sendEvent(widget, &restyle);
        widget->update();
    }
}

AppearanceObserver* followDesktop() { return followDesktop(DesktopSettings::session()); }

AppearanceObserver* followDesktop(DesktopSettings::Portal& portal) {
    // The handler runs only from its observer, which tells what the change said.
    auto heard = std::make_shared<AppearanceObserver*>(nullptr);
    auto* observer = new AppearanceObserver(
        [heard] {
            // A desktop that states no preference is light, as at the start.
            const Appearance desktop = (*heard)->statedDark().value_or(false) ? Appearance::dark : Appearance::light;
            if (desktop == Appearances::desktop()) return;
            Appearances::setDesktop(desktop);
            if (!Appearances::applicationOwn()) restyleAll();
        },
        portal, qApp);
    *heard = observer;
    return observer;
}

} // namespace roza::AppearanceFollow
