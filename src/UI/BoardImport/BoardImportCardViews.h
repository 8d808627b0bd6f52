#pragma once

// What the window shows of running and finished board imports: one card per import job in a column
// at the bottom-trailing corner of the window's content (`BoardImportCards`, `BoardImportJobCard`),
// and the results dialog of a finished import (`BoardImportDoneCard`). The views keep no state of
// their own: they read the flow and hand every press to it. Main thread only.

#include "boards/BoardImportCard.h"
#include "kit/design/CachedText.h"
#include "UI/BoardImport/BoardImportDialogViews.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;

namespace roza {

class BoardImportFlow;
class ScreenButton;
class ScreenText;

// The board button of a job card: the folder glyph and the board's name on one line, cut at its end,
// leading-aligned across all the width it is given.
class BoardNameButton : public QAbstractButton {
public:
    explicit BoardNameButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Kept between paintings: the name's font, the name as cut to the width and its laid-out line.
    QFont font_;
    QString elided_;
    QString elidedFrom_;
    int elidedWidth_ = -1;
    CachedText label_;
};

// One import job: its board, what it is doing, its counts, why items were skipped, its last error,
// and the one action that fits (Cancel, Resume, Retry failed items) beside a dismiss button.
class BoardImportJobCard : public QWidget {
public:
    static constexpr int kWidth = 340;

    BoardImportJobCard(std::shared_ptr<BoardImportFlow> flow, QWidget* parent = nullptr);
    void setCard(const BoardImportCard& card);
    const BoardImportCard& card() const { return card_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {kWidth, heightForWidth(kWidth)}; }

    BoardNameButton* boardButton() const { return board_; }
    ScreenButton* dismissButton() const { return dismiss_; }
    ScreenButton* actionButton() const { return action_; }
    ScreenText* titleText() const { return title_; }
    ScreenText* countsText() const { return counts_; }
    ScreenText* skipText() const { return skip_; }
    ScreenText* errorText() const { return error_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays the parts out at `width`; the height they take.
    int place(int width, bool move) const;
    // The action button in the look of Cancel (an outline) or of Resume and Retry (filled), sending
    // the job action its card's state calls for.
    ScreenButton* makeActionButton(bool cancel);

    std::weak_ptr<BoardImportFlow> flow_;
    BoardImportCard card_;
    BoardNameButton* board_;
    ScreenButton* dismiss_;
    ScreenText* title_;
    ScreenText* counts_;
    ScreenText* skip_;
    ScreenText* error_;
    ScreenButton* action_;
};

// The column of job cards over the window's content, bottom-trailing, 24 points from the edges; at
// most 40 % of the content's height tall, taller lists scroll. Nothing shows while there are no jobs.
class BoardImportCards : public QWidget {
public:
    // Over `content`, following its size.
    BoardImportCards(std::shared_ptr<BoardImportFlow> flow, QWidget* content);
    ~BoardImportCards() override;

    const std::vector<BoardImportJobCard*>& jobCards() const { return cards_; }
    // The red line under the cards: the last failed action's sentence while no results dialog is up.
    ScreenText* errorText() const { return error_; }
    // The frame of the cards themselves, in the content's coordinates.
    QRect columnFrame() const;

    // Redraws from the flow.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();

    std::shared_ptr<BoardImportFlow> flow_;
    int token_ = 0;
    QPointer<QWidget> content_;
    QScrollArea* scroll_;
    QWidget* stack_;
    std::vector<BoardImportJobCard*> cards_;
    ScreenText* error_;
};

// The results dialog of a finished import: a title and line from its counts, one row per kind of
// outcome, the last error, Use existing and Retry when they apply, Not now and Open board. It follows
// the flow's newer states of the same import in place.
class BoardImportDoneCard : public BoardImportDialogCard {
public:
    static BoardImportDoneCard* make(std::shared_ptr<BoardImportFlow> flow, const BoardImportCard& card);
    ~BoardImportDoneCard() override;

    // The card shown: the flow's done card when it is this import, else the one it was made with.
    BoardImportCard shown() const;
    void refresh();

    struct Parts {
        QWidget* results;
        ScreenText* error;
        QWidget* actions;
        FillButton* useExisting;
        FillButton* retry;
        ScreenButton* notNow;
        FillButton* openBoard;
    };
    const Parts& parts() const { return parts_; }

private:
    BoardImportDoneCard(std::shared_ptr<BoardImportFlow> flow, const BoardImportCard& card, QWidget* content,
                        QWidget* footer, Parts parts);

    std::weak_ptr<BoardImportFlow> flow_;
    BoardImportCard card_;
    Parts parts_;
    int token_ = 0;
};

} // namespace roza
