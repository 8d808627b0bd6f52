/*
 * Puts together the Add link dialog and keeps it in step with its AddLinkState. The parts are made
 * before the card, because the base class takes finished content and footer. Typing and presses go
 * to the state, and refresh copies the state back into the widgets.
 */
#include "UI/BoardImport/AddLinkCard.h"

#include "kit/ScreenKit.h"

#include <QLineEdit>

namespace roza {

AddLinkCard* AddLinkCard::make(std::shared_ptr<AddLinkState> state) {
    // The callbacks hold the state weakly, so the card alone keeps it here and a press after it
    // has gone does nothing.
    std::weak_ptr<AddLinkState> weak = state;
    const auto save = [weak] {
        if (auto held = weak.lock()) held->save();
    };
    FillField* input = nullptr;
    QWidget* field = BoardImportKit::field("Link", "https://", std::nullopt, save, &input);
    ScreenText* error = BoardImportKit::errorLine("That doesn't look like a link. Try one that starts with https://");
    FillButton* cancel = BoardImportKit::button("Cancel", DialogButton::Style::secondary, [weak] {
        if (auto held = weak.lock()) held->onCancel();
    });
    FillButton* saveButton = BoardImportKit::button("Save", DialogButton::Style::primary, save);
    return new AddLinkCard(std::move(state), BoardImportKit::stack({field, error}),
                           BoardImportKit::footer({cancel, saveButton}), input, error, saveButton);
}

AddLinkCard::AddLinkCard(std::shared_ptr<AddLinkState> state, QWidget* content, QWidget* footer, FillField* field,
                         ScreenText* error, FillButton* save)
    : BoardImportDialogCard("Add link", QString::fromStdString(state->line()), WindowFit::Rule{360}, {}, content,
                            footer),
      state_(std::move(state)), field_(field), error_(error), save_(save) {
    field_->setText(QString::fromStdString(state_->text()));
    // textEdited fires for the user's typing and not for setText, so refresh cannot feed its own
    // text back into the state.
    connect(field_->field(), &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->setText(text.toStdString()); });
    refresh();
}

void AddLinkCard::refresh() {
    const QString text = QString::fromStdString(state_->text());
    // Setting the text of a QLineEdit moves its cursor to the end, so equal text is left alone.
    if (field_->text() != text) field_->setText(text);
    error_->setVisible(state_->showsError());
    save_->setEnabled(state_->canSave());
    relayout();
}

} // namespace roza
