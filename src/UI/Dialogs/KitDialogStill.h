#pragma once

// The kit sheet's dialogs: the sample repeats its repeat-save demo asks about, the two demos that
// open the delete-board and repeat-save dialogs live, and the dialog still, both dialogs side by side
// over the page wash a dialog lays over the window.

#include "UI/Dialogs/RepeatSaveBody.h"
#include "UI/Kit/ToastTone.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

namespace KitDialogs {

// n repeats, each the application's icon as the saved copy (and as the new one for the first), saved
// three days ago, of the image kind.
std::vector<RepeatSavePair> samplePairs(std::size_t n);

// What a demo reports once answered: a kit toast's text, tone, action title and time shown.
struct DemoToast {
    std::string text;
    ToastTone tone;
    std::optional<std::string> actionTitle;
    double seconds;
};

// The demos of the sheet's dialog buttons: each opens its dialog over `window` (the key window when
// null) and tells `toast` what the answer shows, if anything.
void deleteBoardDemo(QWidget* window, std::function<void(const DemoToast&)> toast);
void repeatSaveDemo(QWidget* window, std::function<void(const DemoToast&)> toast);

} // namespace KitDialogs

// The still's card content, 900 × 470 points: the page wash with the delete-board dialog (nothing
// ticked) and the repeat-save dialog (the new side picked), centred side by side. Neither dialog is
// presented; each keeps the focus on its first button.
class KitDialogWash : public QWidget {
    Q_OBJECT
public:
    static constexpr int stillWidth = 900;
    static constexpr int stillHeight = 470;
    static constexpr const char* title = "Dialogs over the page wash: board delete, repeat save";

    explicit KitDialogWash(QWidget* parent = nullptr);
    QWidget* deleteBoardCard() const { return deleteBoard_; }
    QWidget* repeatSaveCard() const { return repeatSave_; }

    QSize sizeHint() const override { return {stillWidth, stillHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* deleteBoard_;
    QWidget* repeatSave_;
};

} // namespace roza
