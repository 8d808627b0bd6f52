/*
 * Returns the pretended point if one is given, otherwise the cursor's position.
 */
#include "desktop/PointerState.h"

#include <QCursor>

namespace roza::PointerState {

QPoint location() {
    if (pretended)
        if (auto at = pretended()) return *at;
    return QCursor::pos();
}

} // namespace roza::PointerState
