#pragma once

// The small controls of the feedback sheet's writing screen: the text area that turns a pasted
// picture into an attachment (`PictureTextView`), a picture's chip with its cross
// (`PictureChip`), the square that asks for more pictures (`AddPictureSquare`) and the chip of the
// chosen kind that leads back to the kinds (`KindChip`). None of them holds feedback: each shows
// what it is given and runs the action it is given. Main thread only.

#include "desktop/Pasteboard.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/ScrollThumb.h"
#include "UI/Screens/plain/FeedbackState.h"

#include <QAbstractButton>
#include <QImage>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace roza {

// The pictures a pasteboard carries: its picture data (PNG, JPEG or TIFF), else the picture files it
// names, in its order; files that are no pictures are skipped.
FeedbackState::Pictures picturesOn(const Pasteboard& board);
// A picture file read for attaching (at most 64 MiB, a format the picture layer reads); else none.
std::optional<FeedbackState::Picture> pictureFromFile(const std::filesystem::path& path);
// A picture scaled down for a thumbnail of at most `maxSide` pixels a side (one scaled decode);
// null when it does not read.
QImage thumbnailOf(const FeedbackPicture& picture, int maxSide);

// The glyph drawn for a kind.
const IconDrawing& feedbackGlyph(FeedbackKind kind);

// A button of the sheet's own look that takes no keyboard focus and knows whether the pointer is
// over it; its hover look changes at once.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);
    bool hovered() const { return hover_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hover_ = false;
};

class PictureTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit PictureTextView(QWidget* parent = nullptr);

    // Where the pictures of a paste go.
    std::function<void(const FeedbackState::Pictures&)> pasted = [](const FeedbackState::Pictures&) {};
    // The pasteboard a paste reads: the clipboard's, unless a check puts its own in.
    std::function<Pasteboard()> board = [] { return Pasteboard::general(); };

    // Takes the keyboard once it is in place and showing: each time the writing screen comes in.
    void takeFocusSoon();
    void setPrompt(const QString& prompt);
    const QString& prompt() const { return prompt_; }
    // Whether the scroll thumb shows: while the words move and a little after.
    bool thumbShown() const { return flash_->shown(); }
    // Sets the words when they differ (the selection and undo stay otherwise).
    void showText(const QString& text);
    // Words win over pictures; pictures go to `pasted`; neither does nothing.
    void paste();
    void pasteFrom(const Pasteboard& board);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Every line of the words the style's fixed height; lines made later take it from the line before.
    void holdLineHeight();
    // The caret shows at once after a move or an edit, then blinks at the desktop's pace.
    void showCaret();

    QString prompt_;
    bool caretOn_ = false;
    QTimer blink_;
    // No scroll bar beside the words: a thin thumb over them while they move.
    std::shared_ptr<ScrollThumbFlash> flash_ = std::make_shared<ScrollThumbFlash>();
    ThumbOverlay* thumb_;
};

class PictureChip : public QWidget {
    Q_OBJECT
public:
    PictureChip(QImage thumbnail, std::function<void()> remove, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {66, 32}; }
    QAbstractButton* removeButton() const { return remove_; }
    // The chip stands for a place in the row: another picture can come to it.
    void setThumbnail(QImage thumbnail);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage thumbnail_;
    QAbstractButton* remove_;
};

class AddPictureSquare : public HoverButton {
    Q_OBJECT
public:
    explicit AddPictureSquare(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;
    // Only the rounded square takes a click, not its corners.
    bool hitButton(const QPoint& pos) const override;
};

class KindChip : public HoverButton {
    Q_OBJECT
public:
    KindChip(FeedbackKind kind, QWidget* parent = nullptr);
    void setKind(FeedbackKind kind);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // Only the capsule takes a click.
    bool hitButton(const QPoint& pos) const override;

private:
    FeedbackKind kind_;
};

} // namespace roza
