#pragma once

// A window's opacity, set so that it reaches the screen when it is set. Qt's X platform leaves the
// request in its connection until the next event from the server comes, which an idle desktop need
// not send: a fade's last step, or a window revealed at launch, would then stay as it was. On X the
// request is sent to the server at once; elsewhere it is Qt's own. Main thread.

class QWidget;

namespace roza::WindowOpacity {

// As QWidget::setWindowOpacity, sent at once on X.
void set(QWidget& window, double opacity);

} // namespace roza::WindowOpacity
