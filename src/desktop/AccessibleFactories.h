#pragma once

// Assistive technologies reach a view through the accessible element Qt's factories make for it. A
// view installs its factory when the first of its kind is made; later views find it there.

#include <QAccessible>

namespace roza {

// Installs `factory` unless it is installed already. On the main thread.
void installAccessibleFactory(QAccessible::InterfaceFactory factory);

} // namespace roza
