#pragma once

// A minimised window brought back as it was before: maximised, full screen or at its own size. Qt
// keeps a window's other states through a minimise, which showNormal would drop. Main thread.

class QWidget;

namespace roza::WindowRestore {

// Takes the minimise away and keeps every other state; a window that is not minimised is left alone.
void unminimise(QWidget& window);

} // namespace roza::WindowRestore
