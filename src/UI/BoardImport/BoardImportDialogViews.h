#pragma once

// The board import dialogs' cards: the dialog card that frames each one (head, content, footer in a
// dialog column on the sheet surface), its field, button, hint and error line, and the address and
// name cards, which redraw from their states. Main thread only.

#include "kit/design/Colours.h"
#include "kit/dialogs/FillButton.h"
#include "kit/WindowFit.h"
#include "UI/BoardImport/plain/BoardImportDialogs.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace roza {

class DialogColumn;
class FillField;
class ScreenText;
class SheetCloseMark;

// One dialog: the title, an optional line under it, the content and the footer, at most `fit`
// wide and 64 points narrower than the window's room, on the sheet's card surface with its modal
// shadow; a dialog to assistive technologies, and the "card" of snapshot runs. With `close`, a close
// mark stands 24 points from the top and trailing edges and runs it.
class BoardImportDialogCard : public QWidget {
public:
    BoardImportDialogCard(const QString& title, std::optional<QString> line, WindowFit::Rule fit,
                          std::function<void()> close, QWidget* content, QWidget* footer, QWidget* parent = nullptr);
    // The close mark, when the card has one.
    SheetCloseMark* closeMark() const { return closeMark_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // A new title and line; no line leaves the title alone.
    void setHead(const QString& title, std::optional<QString> line);

protected:
    // The whole card is the card's: a press on it never reaches the veil behind.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Lays the column out again and asks the sheet for the card's new height.
    void relayout();

private:
    WindowFit::Rule fit_;
    ScreenText* heading_;
    ScreenText* line_;
    DialogColumn* column_;
    SheetCloseMark* closeMark_ = nullptr;
};

namespace BoardImportKit {

// Parts one under another, 8 points apart, each as tall as it needs at the stack's width; hidden
// parts take no room.
QWidget* stack(const std::vector<QWidget*>& parts);

// A labelled field with an optional grey hint under it; Return runs `submit`.
QWidget* field(const QString& label, const QString& placeholder, std::optional<QString> hint,
               std::function<void()> submit, FillField** made);
// A button that never takes the keyboard focus.
FillButton* button(const QString& title, DialogButton::Style style, std::function<void()> action);
ScreenText* hint(const QString& text, const ColourToken& tone);
ScreenText* errorLine(const QString& text);
// The footer row: a flexible space, then the buttons in order, `spacing` points apart.
QWidget* footer(std::initializer_list<QWidget*> buttons, int spacing = 8);

} // namespace BoardImportKit

class BoardImportURLCard : public BoardImportDialogCard {
public:
    static BoardImportURLCard* make(std::shared_ptr<BoardImportURLState> state);
    void refresh();
    FillField* field() const { return field_; }

private:
    BoardImportURLCard(std::shared_ptr<BoardImportURLState> state, QWidget* content, QWidget* footer, FillField* field,
                       ScreenText* error, FillButton* proceed);

    std::shared_ptr<BoardImportURLState> state_;
    FillField* field_;
    ScreenText* error_;
    FillButton* continue_;
};

class BoardImportNameCard : public BoardImportDialogCard {
public:
    static BoardImportNameCard* make(std::shared_ptr<BoardImportNameState> state);
    void refresh();
    FillField* field() const { return field_; }

private:
    struct Parts {
        FillField* field;
        ScreenText* status;
        ScreenText* error;
        FillButton* cancel;
        FillButton* primary;
    };
    BoardImportNameCard(std::shared_ptr<BoardImportNameState> state, QWidget* content, QWidget* footer, Parts parts);

    std::shared_ptr<BoardImportNameState> state_;
    FillField* field_;
    Parts parts_;
};

} // namespace roza
