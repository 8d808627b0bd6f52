#pragma once

// Taking away a widget one of whose own events may still be running: a click, a key or a reader's
// press on a control that removes the control, the list it stands in or the view around it. The
// widget leaves its layout and the window at once (and so the tree a screen reader walks, where a
// hidden widget stays in it), and is deleted once control is back in the event loop, or with the
// widget it stood in, should that go first. A list of such widgets is taken out of its owner before
// anything else changes, so that nothing its owner does on their way out (a filter hearing the Leave of
// the one under the pointer) finds them. Main thread only.

class QLayout;
class QObject;
class QWidget;

namespace roza {

// `layout` is none when the widget is in none; `keeper`, the object it goes with at the latest, is the
// widget it stands in unless given.
void discardWidget(QLayout* layout, QWidget* widget, QObject* keeper = nullptr);
// Every widget of a layout at once, and the layout's items.
void discardLayoutWidgets(QLayout* layout);

} // namespace roza
