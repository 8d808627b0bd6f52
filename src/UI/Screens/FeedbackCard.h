#pragma once

// The feedback sheet: a 420 × 336 card over the main window showing one of the two screens of one
// `FeedbackState`: the kind pick (four tiles and "Something else →") while no kind is chosen, the
// writing screen (kind chip, text area, failure line, pictures and Send) once one is. Main thread.

#include "kit/design/Spring.h"
#include "kit/Fade.h"
#include "kit/KeyMonitors.h"
#include "UI/Screens/FeedbackControls.h"
#include "UI/Screens/plain/FeedbackState.h"

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace roza {

class ScreenButton;
class ScreenText;

// One kind as a large tile: its glyph and title, easing to blue under the pointer.
class KindTile : public HoverButton {
    Q_OBJECT
public:
    KindTile(FeedbackKind kind, std::function<void()> pick, QWidget* parent = nullptr);
    FeedbackKind kind() const { return kind_; }
    // How far the hover look has come, 0 at rest to 1 under the pointer.
    double hoverLook() const { return hoverLook_.value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Clicks are taken inside the rounded tile only.
    bool hitButton(const QPoint& pos) const override;

private:
    FeedbackKind kind_;
    WidgetFade hoverLook_{this};
};

class FeedbackPick : public QWidget {
    Q_OBJECT
public:
    FeedbackPick(std::shared_ptr<FeedbackState> state, QWidget* parent = nullptr);
    const std::vector<KindTile*>& tiles() const { return tiles_; }
    ScreenButton* otherButton() const { return other_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    std::shared_ptr<FeedbackState> state_;
    ScreenText* heading_;
    ScreenText* line_;
    std::vector<KindTile*> tiles_;
    ScreenButton* other_;
};

class FeedbackWrite : public QWidget {
    Q_OBJECT
public:
    FeedbackWrite(std::shared_ptr<FeedbackState> state, QWidget* parent = nullptr);
    ~FeedbackWrite() override;
    // Shows the state as it is now.
    void refresh();

    PictureTextView* textView() const { return text_; }
    KindChip* kindChip() const { return chip_; }
    ScreenButton* sendButton() const { return send_; }
    ScreenButton* addPictureButton() const { return addPicture_; }
    AddPictureSquare* addAnotherSquare() const { return addAnother_; }
    // The chips of the pictures held; a chip whose picture went stays while it fades out.
    int pictureChipCount() const { return int(state_->pictures().size()); }
    // How far the chip at `index` has faded in, 0 to 1; 0 past the chips there are.
    double pictureChipLook(std::size_t index) const;
    // Whether the red line is there: from a failed Send until it has faded out after the failure went.
    bool showsFailure() const { return shownFailure_.has_value(); }
    // How far the red line has faded in, 0 to 1.
    double failureLook() const { return failureLook_.value(); }
    // The red line's height: 0 without a failure.
    double failureHeight() const;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    // A place in the picture row and its fade: a place is kept for another picture, so a removal
    // fades out the last one and the pictures after the gone one take the places before.
    struct ChipPlace {
        PictureChip* chip;
        Fade shown;
    };

    void layOut();
    // No other sheet or dialog stands over the one this screen is in.
    bool frontmost() const;
    void choosePictures();
    const QImage& thumbnail(const FeedbackState::Picture& picture);
    // Brings the row's chips, its square and its button to the pictures held, on the 0.14 s curve.
    void showPictures(bool atOnce);
    bool rowMoves() const;

    std::shared_ptr<FeedbackState> state_;
    KindChip* chip_;
    PictureTextView* text_;
    ScreenButton* addPicture_;
    AddPictureSquare* addAnother_;
    ScreenButton* send_;
    std::vector<ChipPlace> chips_;
    FeedbackState::Pictures chipped_;
    // Where the row's chips end (the square's place), and the square's and the button's fades.
    MotionValue rowEnd_{20};
    Fade addAnotherShown_, addPictureShown_{1};
    QTimer rowTick_;
    std::map<const FeedbackPicture*, QImage> thumbnails_;
    // The failure the red line shows, kept while it fades out, and its fade (0.14 s).
    std::optional<std::string> shownFailure_;
    WidgetFade failureLook_{this, 0, 0.14};
    KeyMonitors::Token sendKey_ = 0;
};

class FeedbackCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kWidth = 420, kHeight = 336, kShadowRoom = 64;

    FeedbackCard(std::shared_ptr<FeedbackState> state, QWidget* parent = nullptr);

    const std::shared_ptr<FeedbackState>& state() const { return state_; }
    FeedbackPick* pickScreen() const { return pick_; }
    FeedbackWrite* writeScreen() const { return write_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // A press on the card's face is the card's (it would close the sheet with the words typed);
    // one in its shadow's room is the veil's.
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF cardRect() const;
    void refresh();
    void placeScreens();

    std::shared_ptr<FeedbackState> state_;
    QWidget* clip_;
    FeedbackPick* pick_;
    FeedbackWrite* write_;
    bool writing_ = false;
    // How far the writing screen has come in: 0 with the kinds shown, 1 with the writing screen, on
    // the pick's spring; both screens show while it moves.
    MotionValue writingShown_;
    QTimer motionTick_;
};

} // namespace roza
