#pragma once

// The kit sheet's dialogs: the sample repeats its repeat-save demo asks about, the two demos that
// open the delete-board and repeat-save dialogs live, and the dialog still, both dialogs side by side
// over the page wash a dialog lays over the window.

#include "kit/dialogs/RepeatSaveBody.h"
#include "kit/Toasts.h"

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

// The demos of the sheet's dialog buttons: each opens its dialog over `window` (the key window when
// null, else the window the dialogs choose) and shows what the answer did as a kit toast on `stack`.
void deleteBoardDemo(QWidget* window, Toasts& stack);
void repeatSaveDemo(QWidget* window, Toasts& stack);

} // namespace KitDialogs

// The still's card content, 900 × 470 points: the page wash with the delete-board dialog (nothing
// ticked) and the repeat-save dialog (the new side picked), centred side by side. Neither dialog is
// presented; each keeps the focus on its first button.
class KitDialogWash : public QWidget {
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
    void place();

    QWidget* deleteBoard_;
    QWidget* repeatSave_;
};

// The dialog still of the kit sheet: the wash and its two dialogs in a titled still card.
class KitDialogStill : public QWidget {
public:
    explicit KitDialogStill(QWidget* parent = nullptr);
    KitDialogWash* wash() const { return wash_; }

private:
    KitDialogWash* wash_;
};

} // namespace roza
