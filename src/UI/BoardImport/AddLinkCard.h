#pragma once

// The Add link dialog's card: a Link field, the red line when Save met a text that is no link, and
// Cancel and Save. It redraws from its state. Main thread only.

#include "UI/BoardImport/BoardImportDialogViews.h"
#include "UI/BoardImport/plain/AddLink.h"

#include <memory>

namespace roza {

class AddLinkCard : public BoardImportDialogCard {
public:
    static AddLinkCard* make(std::shared_ptr<AddLinkState> state);
    void refresh();
    FillField* field() const { return field_; }
    FillButton* saveButton() const { return save_; }
    ScreenText* errorLine() const { return error_; }

private:
    AddLinkCard(std::shared_ptr<AddLinkState> state, QWidget* content, QWidget* footer, FillField* field,
                ScreenText* error, FillButton* save);

    std::shared_ptr<AddLinkState> state_;
    FillField* field_;
    ScreenText* error_;
    FillButton* save_;
};

} // namespace roza
