#pragma once

// The ink of a text field or a label, from colour tokens. A palette keeps the colours it was given, so a
// field that took its colours once would keep the appearance of that moment after the desktop turns
// dark or a theme is chosen; these ask the tokens again before every paint, in the appearance it is
// drawn in, and touch the palette only where it differs. A field that scrolls (a text edit) is
// painted through its viewport, and is inked before each of the viewport's paints too. Main thread.

#include <QString>

#include <functional>

class QWidget;

namespace roza {

class ColourToken;

namespace FieldInk {

// The field's text (and caret) colour, and its placeholder's when one is given, as they resolve now.
void apply(QWidget& field, const ColourToken& text, const ColourToken* placeholder = nullptr);
// The same now and before each paint of the field, for as long as it lives.
void follow(QWidget& field, const ColourToken& text, const ColourToken* placeholder = nullptr);
// A label's words (its window-text colour) as they resolve now; and the same now and before each of
// its paints, for as long as it lives.
void applyWords(QWidget& label, const ColourToken& words);
void followWords(QWidget& label, const ColourToken& words);
// A widget styled by a style sheet whose colours come from tokens: the sheet `made` makes, now and
// again before each paint, set only when its text changed.
void followSheet(QWidget& widget, std::function<QString()> made);

} // namespace FieldInk

} // namespace roza
