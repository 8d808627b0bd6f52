/*
 * Builds Qt's application and tooltip palettes from the design colours and renews them when the
 * desktop switches between light and dark. `palette` makes the colours, `frontLook` may level
 * them, and `applyPalette` installs the result. When the observer hears a change, the new value
 * goes into `Appearances` first, since `restyleAll` reads the effective appearance back from
 * there.
 */
#include "kit/AppearanceFollow.h"

#include "desktop/DesktopAppearance.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/Kit.h"

#include <QApplication>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

#include <memory>

namespace roza::AppearanceFollow {

QPalette palette(Appearance appearance) {
    // The tokens' `color()` takes no appearance, so this object must stay alive through each call
    // below.
    const DrawingAppearance drawing(appearance);
    // The bevel shades (light, mid, dark, shadow) follow from the button and window colours.
    QPalette colours(Colours::secondary.color(), Colours::card.color());
    const auto set = [&colours](QPalette::ColorRole role, const ColourToken& token) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setColor(group, role, token.color());
    };
    set(QPalette::WindowText, Colours::foreground);
    set(QPalette::Base, Colours::popover);
    set(QPalette::AlternateBase, Colours::background);
    set(QPalette::Text, Colours::textPrimary);
    set(QPalette::ButtonText, Colours::secondaryForeground);
    set(QPalette::PlaceholderText, Colours::textTertiary);
    set(QPalette::BrightText, Colours::white);
    set(QPalette::Highlight, Colours::primary);
    set(QPalette::HighlightedText, Colours::primaryForeground);
    set(QPalette::Link, Colours::primary);
    set(QPalette::LinkVisited, Colours::primary);
    set(QPalette::ToolTipBase, Colours::popover);
    set(QPalette::ToolTipText, Colours::popoverForeground);
    // Has to follow the `set` calls, which also write the Disabled group and would overwrite this
    // dimmer text.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        colours.setColor(QPalette::Disabled, role, Colours::textTertiary.color());
    return colours;
}

// Copies each Active brush over the Inactive one, so a window without focus draws like the front
// one; Disabled brushes stay as they are.
QPalette frontLook(QPalette palette) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto which = QPalette::ColorRole(role);
        palette.setBrush(QPalette::Inactive, which, palette.brush(QPalette::Active, which));
    }
    return palette;
}

void applyPalette() {
    if (!qApp) return;
    QPalette colours = palette(Appearances::effective());
    if (Kit::readFrontLookFlag()) colours = frontLook(colours);
    // Setting a palette sends change events to widgets, so an equal one is skipped.
    if (colours != QApplication::palette()) QApplication::setPalette(colours);
    // A native tooltip takes a palette of its own, kept from its first showing.
    if (colours != QToolTip::palette()) QToolTip::setPalette(colours);
}

void restyleAll() {
    if (!qApp) return;
    applyPalette();
    // The palette is already in place here, so a widget handling the event reads the new colours.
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
    // The handler needs the observer's pointer, which exists only after construction, so it
    // captures a shared slot filled just below.
    auto* observer = new AppearanceObserver(
        [heard] {
            // A desktop that states no preference is light, as at the start.
            const Appearance desktop = (*heard)->statedDark().value_or(false) ? Appearance::dark : Appearance::light;
            // Going from no preference to a stated light gives light both times, so nothing is
            // redrawn.
            if (desktop == Appearances::desktop()) return;
            Appearances::setDesktop(desktop);
            // The desktop's value is stored even when the application's own appearance holds; only
            // the restyling is skipped.
            if (!Appearances::applicationOwn()) restyleAll();
        },
        portal, qApp);
    *heard = observer;
    return observer;
}

} // namespace roza::AppearanceFollow
