#include "desktop/AccessibleUpdates.h"

#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QtGui/private/qguiapplication_p.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace roza::AccessibleUpdates {

namespace {

std::vector<Filter>& filters() {
    static std::vector<Filter> all;
    return all;
}

std::function<void(QAccessibleEvent*)>& listener() {
    static std::function<void(QAccessibleEvent*)> one;
    return one;
}

// Where Qt hands an update once it has made sure its element exists: to the platform, as Qt does
// with no handler installed, unless a listener stands in for it.
void passOn(QAccessibleEvent* event) {
    for (Filter filter : filters())
        if (!filter(event)) return;
    if (listener()) return listener()(event);
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    if (QPlatformAccessibility* platform = integration ? integration->accessibility() : nullptr)
        platform->notifyAccessibilityUpdate(event);
}

void installOnce() {
    static const bool installed = [] {
        QAccessible::installUpdateHandler(&passOn);
        return true;
    }();
    (void)installed;
}

} // namespace

void addFilter(Filter filter) {
    installOnce();
    if (std::ranges::find(filters(), filter) == filters().end()) filters().push_back(filter);
}

void listen(std::function<void(QAccessibleEvent*)> heard) {
    installOnce();
    listener() = std::move(heard);
}

} // namespace roza::AccessibleUpdates
