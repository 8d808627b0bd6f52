#pragma once

// The one-line field in which the user types words to search the library. It takes the keyboard only
// from a click, a key press or an explicit request (never by itself when its window opens), draws no
// frame of its own and fits its placeholder to its width. Escape first empties it and then gives the
// keyboard up; Return and Backspace in an empty field go to its owner; every editing key is first
// offered to a list that drives it (the #tag menu). A click anywhere outside its search box (and
// outside that list's card) ends the editing, and the find command focuses it with its text
// selected. Main thread only.
//
// No screen of the window places it: the library header shows the chips alone, so the #tag menu it
// drives opens only in the checks that drive the menu themselves.

#include "kit/FieldCommands.h"
#include "prefs/Command.h"
#include "UI/Toolbar/plain/ToolbarPlaces.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>

namespace roza {

class SearchTextField;

// Focuses the owner's field from code.
class SearchFocus {
public:
    void focus(bool selectAll);
    QPointer<SearchTextField> field;
};

class SearchTextField : public QLineEdit {
    Q_OBJECT
public:
    struct Actions {
        // Return: whether the typed text was taken (the field then empties).
        std::function<bool()> onReturn;
        // Backspace in an empty field.
        std::function<void()> onBackspace;
        // The editing commands, offered first to the list the field drives; true when it took one.
        std::function<bool(FieldCommand)> offer;
        // Where that list's card is while it is open (window content coordinates).
        std::function<std::optional<GridRect>()> listCard;
        // Told the text and the caret (none while text is selected) on every change and, while the field
        // has the keyboard, every caret move and selection; and the end of editing.
        std::function<void(const QString&, std::optional<int>)> edited;
        std::function<void()> ended;
    };

    SearchTextField(SearchFocus& focus, ToolbarPlace& box, Actions actions, QWidget* parent = nullptr);
    ~SearchTextField() override;

    bool focused() const { return focused_; }
    void setPlaceholder(const QString& placeholder);
    const QString& placeholder() const { return placeholder_; }
    // The placeholder as it shows, fitted to the field's width.
    const QString& shownPlaceholder() const { return fitted_; }
    void setActions(Actions actions) { actions_ = std::move(actions); }

    // The placeholder that fits `width`: the whole text when the width is 0 or less or it fits, else
    // its longest start trimmed of spaces and tabs with "…" that fits, else nothing.
    static QString fittedPlaceholder(const QString& text, double width);
    // Takes the keyboard as a request from code (the field turns away focus it did not ask for), the
    // caret at the end of the text; a field that has the keyboard keeps it and its caret.
    void askKeyboard();
    // The field's own answer to a command (after the list declined it): whether it took it.
    bool runCommand(FieldCommand command);

signals:
    void focusedChanged(bool focused);

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SearchFocus;
    void refit();
    void setFocused(bool focused);
    void clickedSomewhere(QObject* target, const QPointF& global);

    SearchFocus& focus_;
    ToolbarPlace& box_;
    Actions actions_;
    QString placeholder_;
    QString fitted_;
    bool focusAsked_ = false;
    bool focused_ = false;
    CommandObserver observer_;
};

} // namespace roza
