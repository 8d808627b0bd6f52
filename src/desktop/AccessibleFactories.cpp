/*
 * Remembers, for the life of the process, which factories Qt was given, so asking again for one
 * changes nothing.
 */
#include "desktop/AccessibleFactories.h"

#include <algorithm>
#include <vector>

namespace roza {

void installAccessibleFactory(QAccessible::InterfaceFactory factory) {
    static std::vector<QAccessible::InterfaceFactory> installed;
    if (std::ranges::find(installed, factory) != installed.end()) return;
    installed.push_back(factory);
    QAccessible::installFactory(factory);
}

} // namespace roza
