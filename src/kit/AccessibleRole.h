#pragma once

// A view that draws itself (a text, a pill, a host the toolbar draws a button on) tells assistive
// technologies what it is. Its element takes the role given, and a role that is pressed offers the
// press action, which does what a click does. It stands only where the view's class has no element
// of its own (a plain widget's, which says nothing of what it is): a Qt button or field, or a view
// with a factory of its own, keeps that element. Main thread only.

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QWidget;

namespace roza::AccessibleRole {

struct Press {
    std::function<void()> action = {};  // none: nothing to press (a text)
    std::function<bool()> enabled = {}; // none: always
};

// Gives `view` its role (and press). Best called before anything asks for the view's element; a
// plain element made earlier is let go, so the next reader finds the new one.
void set(QWidget* view, QAccessible::Role role, Press press = {});
// The value the element of a view given a role (here or by its focus stop), or of a button, reads,
// asked each time: the board a field shows, the time a track stands at, whether a fold is open.
void setValue(QWidget* view, std::function<QString()> value);
// Keeps `view` out of what assistive technologies read: its element says it is invisible, as a
// decoration over the window whose meaning another control carries.
void hide(QWidget* view);
// Makes `view` one modal container, as a sheet's card is: a dialog whose children stay reachable
// and which says that it holds the window's attention.
void modal(QWidget* view);
// Keeps `view` and all it holds out of what assistive technologies find while `present` answers
// false, as a panel closed or folded away that still slides shut: its element, in `role`, then says
// it is invisible and holds nothing.
void presentWhile(QWidget* view, QAccessible::Role role, std::function<bool()> present);
// Keeps a control that takes clicks out of what assistive technologies read, where the window does
// what it does in other ways a reader reaches (the close mark on a card's picture, whose card Escape
// and its buttons close): its element says nothing, and a parent given a role here lists it not.
// `otherWays` names the elements that do the same, so a walk of the window's clickable places can
// see that one of them is there.
void hideControl(QWidget* control, QStringList otherWays);
// The other ways a control hidden so was given; empty for any other view.
QStringList otherWaysOf(const QWidget* view);
// Makes `view` one element that merges what it holds, as a chat bubble is: in `role`, named by its
// accessible name, with no element of its own inside. It reads the text of the first view inside
// that has one (a reader reads and selects in it as in that view), offers what each view inside is
// pressed for as an action of its own, named by that view, and has the keyboard when a view inside has it.
void merge(QWidget* view, QAccessible::Role role);
// Whether `view` was made one element so.
bool merges(const QWidget* view);
// Makes `button` a selectable button to assistive technologies: named by its text, pressed as a click,
// and selected while `selected` answers true (a tab of a rail, the chosen chip of a pick). Call
// `selectionChanged` when the answer changes, so a reader hears of it.
void selectable(QAbstractButton* button, std::function<bool()> selected);
void selectionChanged(QAbstractButton* button);
// A view that stands at a value within a range (a position track, a volume, a width handle, a hue
// bar): to a reader one slider element (what it holds is not read), named by the view's accessible
// name, whose value it reads in `words` and can move by its steps and, where `set` is given, to any
// value it asks for.
struct Slider {
    std::function<double()> value;
    std::function<double()> minimum;
    std::function<double()> maximum;
    double step = 1;                      // a reader's step
    std::function<void(double)> set = {}; // to what a reader asks for, kept in range; none: moved by steps only
    std::function<void(int)> stepBy = {}; // a step up (+1) or down (-1); none: set to the value ± step, kept in range
    std::function<QString()> words = {};  // the value as a reader hears it; none: the number alone
};
void slider(QWidget* view, Slider slider);

// Has a reader say `words` at once, as an alert from `view`'s element: a view that shows, since a
// reader drops what a hidden one says.
void announce(QWidget* view, const QString& words);

} // namespace roza::AccessibleRole
