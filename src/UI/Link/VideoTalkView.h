#pragma once

// The panel beside a saved video: "What is said", the summary card and the captions as timed
// passages whose times move the video there; a softly pulsing skeleton while the captions are looked
// for, and one quiet line when there are none or reading them failed. It follows the talk model.
// Main thread only.

#include "UI/Link/plain/CaptionLine.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace roza {

class ScreenButton;
class SummaryBox;
class VideoTalk;

// A passage's time: its label drawn digit by digit in cells of equal width, so times line up.
class TimeButton : public QAbstractButton {
    Q_OBJECT
public:
    TimeButton(double seconds, QWidget* parent = nullptr);
    // Lowers the label so that it stands on the baseline of a first line set in `words` beside it,
    // both tops level.
    void alignWith(const QFont& words);
    // Where the label's baseline stands, from the top.
    double baseline() const { return baseline_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hover_ = false;
    double baseline_ = 0;
};

// One passage: its time, then its words.
class LineRow : public QWidget {
    Q_OBJECT
public:
    LineRow(const CaptionLine& line, std::function<void()> seek, QWidget* parent = nullptr);
    TimeButton* time() const { return time_; }

private:
    TimeButton* time_;
};

// The skeleton while captions are looked for: seven bars pulsing between 0.7 and full opacity on
// the frame clock, still at 0.7 under Reduce Motion or when the program draws still frames.
class Looking : public QWidget {
    Q_OBJECT
public:
    explicit Looking(QWidget* parent = nullptr);
    // The bars' opacity now.
    double opacity() const;
    static bool moves();

private:
    class Bars;
    double started_;
};

class VideoTalkView : public QWidget {
public:
    VideoTalkView(VideoTalk* talk, std::function<void(double seconds)> seek, QWidget* parent = nullptr);

    ScreenButton* summariseButton() const { return summarise_; }
    // The failed state's "Try again"; none in any other state.
    ScreenButton* tryAgainButton() const { return tryAgain_; }
    QWidget* captionsPart() const { return captions_; }
    SummaryBox* summaryBox() const { return box_; }

private:
    void follow();
    void showCaptions();

    QPointer<VideoTalk> talk_;
    std::function<void(double)> seek_;
    ScreenButton* summarise_ = nullptr;
    ScreenButton* tryAgain_ = nullptr;
    SummaryBox* box_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* captions_ = nullptr;
    int shownKind_ = -1;
    std::size_t shownLines_ = 0;
};

} // namespace roza
