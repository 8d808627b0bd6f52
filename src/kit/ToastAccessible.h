#pragma once

// What assistive technologies hear of a toast stack: the column is one group whose content changes
// often; each card one notification saying its text (a notice pill its text and detail together),
// its button offered as the card's one action; the tone badges are drawn only, never announced.

#include <QString>

class QAccessibleInterface;
class QObject;

namespace roza {

class ToastCard;

namespace ToastAccessible {

// Puts the factory of the toast views' accessible elements in place (once).
void install();
// The factory: the element of a toast column or card, none for anything else.
QAccessibleInterface* make(const QString& key, QObject* object);
// The text a card is announced by.
QString spokenText(const ToastCard& card);

} // namespace ToastAccessible
} // namespace roza
