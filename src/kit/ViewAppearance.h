#pragma once

// An appearance of a view's own, whatever the application's: a view kept in the dark look in either
// appearance (the full view's zoom bar), and every view inside it, which the kit's pieces that paint
// themselves there (a focus ring placed on it) resolve their colour tokens in. Main thread.

#include "kit/design/Appearance.h"

class QWidget;

namespace roza::ViewAppearance {

// `view` and the views inside it draw in `appearance` from now on.
void force(QWidget& view, Appearance appearance);
// The appearance `view` draws in: the one forced on it or on the nearest of its parents that has
// one, else the one colours resolve in on this thread (Appearances::current()).
Appearance of(const QWidget& view);

} // namespace roza::ViewAppearance
