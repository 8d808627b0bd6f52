#pragma once

// What assistive technologies find in the item panel's comments, whose thread the section paints
// itself: the section is a group named "Comments" whose children are, top to bottom, each date line
// (its day and time), each comment (its words, with the action "Delete note") and each link card (a
// link named by its title, a comma and its site, described "Opens the link", pressing it opens the
// page), then the comment field.

class QAccessibleInterface;
class QObject;
class QString;

namespace roza {

namespace CommentsAccessible {

// Puts the factory of the comments' element in place (once).
void install();
// The factory: the element of a comments section, none for anything else.
QAccessibleInterface* make(const QString& key, QObject* object);
// The name of the action that deletes a comment.
const QString& deleteAction();

} // namespace CommentsAccessible
} // namespace roza
