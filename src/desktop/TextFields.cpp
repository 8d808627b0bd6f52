/*
 * Recognises text widgets by Qt class, subclasses included.
 */
#include "desktop/TextFields.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace roza {

bool isTextField(const QWidget* widget) {
    // Null gives false; QPlainTextEdit doesn't derive from QTextEdit, so it needs its own cast.
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget);
}

} // namespace roza
