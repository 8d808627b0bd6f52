#pragma once

// The tag entry field: the one-line field in which the user types a tag for the items the inspector
// shows, in its rounded box. It owns no tag logic: every keystroke and every navigation key goes to
// the picker, which lists suggestions in its card and adds the tag; the field shows the picker's
// text with the caret at its end and takes the keyboard when it shows or when the picker asks.

#include "kit/KeyFocus.h"

#include <QLineEdit>
#include <QWidget>

#include <optional>

namespace roza {

class TagPicker;

// It keeps the Tab key while it is being edited: Tab makes the lit tag or new word its text.
class TagEntryField : public QLineEdit, public KeepsTab {
public:
    explicit TagEntryField(TagPicker& picker, QWidget* parent = nullptr);
    ~TagEntryField() override;

    // Copies the picker's text when it differs (the caret goes to the end); an equal text is left alone.
    void follow();
    void caretToEnd();

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TagPicker& picker_;
};

// The field in its box: 36 high, 8 before and 12 after it, on the pressed fill; a click anywhere on
// it puts the caret back into the field. Near the tag's limit the letters left stand at the box's
// end, as in the sidebar's name fields, and the field makes room for them. It reports itself as the
// field the picker's card stands by.
class TagEntryBox : public QWidget {
public:
    explicit TagEntryBox(TagPicker& picker, QWidget* parent = nullptr);
    ~TagEntryBox() override;
    TagEntryField* field() const { return field_; }
    QSize sizeHint() const override { return {216, 36}; }
    // The letters left shown for the field's text: from eight before the limit on, else none.
    std::optional<int> lettersLeft() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void placeField();

    TagPicker& picker_;
    TagEntryField* field_;
};

} // namespace roza
