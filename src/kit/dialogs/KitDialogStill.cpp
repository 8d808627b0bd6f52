/*
 * Feeds the kit sheet with sample dialogs, live and still. The demos go through the real dialog
 * calls and turn the answer into a toast, while the wash builds the same kinds of card around
 * still sessions whose buttons do nothing. Both take their repeat-save samples from one function,
 * so the still and the demo show the same pair. The wash places its two cards itself, at
 * construction and again at every resize.
 */
#include "kit/dialogs/KitDialogStill.h"

#include "kit/design/Colours.h"
#include "kit/dialogs/BoardDeleteBody.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "kit/KitSheet.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPointer>

namespace roza {

namespace KitDialogs {

namespace {

// None both when the application has no icon and when its icon yields no picture at this size; the
// samples then carry no image and the card draws its kind icon instead.
std::optional<QImage> applicationIcon() {
    const QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) return std::nullopt;
    const QImage image = icon.pixmap(256).toImage();
    if (image.isNull()) return std::nullopt;
    return image;
}

} // namespace

std::vector<RepeatSavePair> samplePairs(std::size_t n) {
    const auto icon = applicationIcon();
    // 259,200 seconds are 3 × 86,400, so the saved side reads "3 days ago".
    const auto savedAt = std::chrono::system_clock::now() - std::chrono::seconds(259'200);
    std::vector<RepeatSavePair> pairs;
    for (std::size_t k = 0; k < n; ++k)
        pairs.push_back({icon, k == 0 ? icon : std::nullopt, savedAt, IconDrawing::image()});
    return pairs;
}

void deleteBoardDemo(QWidget* window, Toasts& stack) {
    Dialogs::deleteBoard("Moodboard", 24, window ? window : QApplication::activeWindow(),
                         [&stack](std::optional<bool> answer) {
                             // No value means cancelled; false is still a deletion, with the
                             // pictures kept out of the Trash. The stack is captured by reference
                             // and must outlive the open dialog.
                             if (!answer) return;
                             KitSection::toast(
                                 stack, *answer ? "Board deleted, pictures in Trash" : "Board deleted",
                                 Toasts::Tone::quiet, "Undo", [] {}, 8);
                         });
}

void repeatSaveDemo(QWidget* window, Toasts& stack) {
    Dialogs::repeatSave(samplePairs(1), window ? window : QApplication::activeWindow(),
                        [&stack](RepeatSaveChoice choice) {
                            if (choice == RepeatSaveChoice::replace)
                                KitSection::toast(stack, "Replaced", Toasts::Tone::success, std::nullopt, {}, 2);
                        });
}

} // namespace KitDialogs

namespace {

// The last argument is the index of the focused button, here the first.
std::shared_ptr<DialogSession> stillSession(const std::string& first, const std::string& second,
                                            DialogButton::Style secondStyle) {
    return DialogSession::still({DialogButton::make(first, DialogButton::Style::secondary, [] {}),
                                 DialogButton::make(second, secondStyle, [] {})},
                                0);
}

} // namespace

KitDialogWash::KitDialogWash(QWidget* parent) : QWidget(parent) {
    deleteBoard_ = new RozaDialog("Delete \u201cMoodboard\u201d?", std::nullopt, WindowFit::Rule{360}, false,
                                  stillSession("Cancel", "Delete board", DialogButton::Style::destructive),
                                  new BoardDeleteBody(std::make_shared<BoardDeleteChoice>(24, false)), this);
    repeatSave_ = new RozaDialog(
        "Already saved", QString("Pick the one to keep."), WindowFit::Rule{420}, false,
        stillSession("Cancel", "Done", DialogButton::Style::primary),
        new RepeatSaveBody(KitDialogs::samplePairs(1), std::make_shared<RepeatSavePick>(RepeatSaveChoice::replace)),
        this);
    resize(stillWidth, stillHeight);
    // Called directly because Qt holds back the resize event of a widget that is not yet shown.
    // Both cards must exist by now, as place reads them.
    place();
}

void KitDialogWash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Colours::backgroundVeil.color());
}

void KitDialogWash::resizeEvent(QResizeEvent*) { place(); }

void KitDialogWash::place() {
    // Side by side, 16 points apart, centred on the card both ways.
    const int gap = 16;
    QSize sizes[2];
    QWidget* cards[2] = {deleteBoard_, repeatSave_};
    int total = gap;
    for (int i = 0; i < 2; ++i) {
        const int w = cards[i]->sizeHint().width();
        // Height is asked for at the card's own width, since its text wraps; both sizes are kept
        // for the second pass.
        sizes[i] = {w, cards[i]->heightForWidth(w)};
        total += w;
    }
    // For cards 360 and 420 wide the total is 16 + 360 + 420 = 796, so on 900 points they start at
    // 52 and 428.
    int x = (width() - total) / 2;
    for (int i = 0; i < 2; ++i) {
        cards[i]->setGeometry(x, (height() - sizes[i].height()) / 2, sizes[i].width(), sizes[i].height());
        x += sizes[i].width() + gap;
    }
}

KitDialogStill::KitDialogStill(QWidget* parent) : QWidget(parent) {
    wash_ = new KitDialogWash;
    auto* frame =
        new StillFrame(KitDialogWash::title, {KitDialogWash::stillWidth, KitDialogWash::stillHeight}, wash_, this);
    // Takes the frame's size as it stands after construction, so the still is exactly as large as
    // its card.
    setFixedSize(frame->size());
}

} // namespace roza
