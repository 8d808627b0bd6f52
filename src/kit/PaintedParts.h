#pragma once

// A widget that paints its own controls (a card drawn to scale, a floating panel) tells assistive
// technologies what they are: its element becomes a container whose children are the parts it lists
// when asked, in reading order, then the child widgets that show on it (a card laid over it) and that
// no part stands for. Each part is a button, a
// heading, a text or a grip with its name and its place on the widget; a part that can be pressed offers the press
// action, which does what a click does, and a part that can be picked (a row of a list) the toggle action and its
// selected state. Parts are told apart by their `id`, so a part keeps its element while its name changes (a pill that
// reads "Sending", then "Sent"). Main thread only.

#include <QAccessible>
#include <QRectF>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace roza {

struct PaintedPart {
    std::string id;
    QString name;
    QAccessible::Role role = QAccessible::Button;
    QRectF frame; // in the widget's own coordinates
    bool enabled = true;
    bool selected = false;
    std::function<void()> press = {};  // none: nothing to press (a heading, a text, a grip)
    std::function<void()> toggle = {}; // none: nothing to pick; else what picks or lets go of it (a row)
    QString value = {};   // what it holds or is set to ("Ticked", "Newest first", a field's words); none when empty
    bool focused = false; // the part the keys act on (a menu's lit row)
    // A child widget of its own (a button laid over the painted row) read here, in its place among the
    // parts, by its own element; the other fields are not read. It is not listed again after them.
    QWidget* widget = nullptr;
};

namespace PaintedParts {

using Reader = std::function<std::vector<PaintedPart>()>;

// Makes `widget`'s element a `role` container named `name` (empty: no name of its own) whose
// children are what `read` lists, and a modal one (a sheet's card) when `modal`. Call it in the
// widget's constructor; an element made for the widget before (naming it makes one) is let go, so the
// next reader finds the container.
void expose(QWidget* widget, QAccessible::Role role, QString name, Reader read, bool modal = false);

// Tells assistive technologies that the keys now act on the part `id` of an exposed widget (a menu's
// lit row): a focus event names the part's element. Nothing while no reader listens, or for a widget
// that lists no such part.
void tellFocus(QWidget* widget, const std::string& id);

} // namespace PaintedParts
} // namespace roza
