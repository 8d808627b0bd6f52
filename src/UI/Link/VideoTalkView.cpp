/*
 * Draws the talk model as a panel and redraws the caption part when the model changes. Control
 * runs in a circle: a click calls the model or the seek function, the model emits its changed
 * signal, and follow() compares what the model holds with what was last drawn before it lets
 * showCaptions() replace the part. The rows and the skeleton are built afresh each time and hold
 * nothing that has to be saved. The place of each item in the column layout matters, because the
 * caption part is put in by index.
 */
#include "UI/Link/VideoTalkView.h"

#include "kit/AccessibleRole.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/Discard.h"
#include "kit/ScreenKit.h"
#include "UI/Chat/TypingDots.h"
#include "UI/Link/SummaryBox.h"
#include "UI/Link/VideoTalk.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace roza {

namespace {

ScreenButtonStyle panelButton() {
    ScreenButtonStyle style;
    style.kind = ScreenButtonStyle::Kind::secondary;
    style.height = 28;
    style.corner = 1000;
    style.text = TextStyle::bodyEmphasis;
    style.fullWidth = false;
    style.sides = 16;
    return style;
}

// The time of one way only: a full pulse, out and back, takes 2.8 seconds.
constexpr double kPulseSeconds = 1.4;
constexpr TimingCurve kPulseCurve = TimingCurve::settle();

} // namespace

TimeButton::TimeButton(double seconds, QWidget* parent) : QAbstractButton(parent) {
    const QString label = QString::fromStdString(CaptionLine::timeLabel(seconds));
    setText(label);
    setAccessibleName(QStringLiteral("Go to ") + label);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(40);
    setFont(TextStyle::caption.font());
    // Measured after setFont, since font() has to be the caption font by now. It lets a button
    // that is never aligned with other words draw its label fully inside its top edge.
    baseline_ = QFontMetricsF(font()).ascent();
}

// Takes the larger of the two ascents, so words set smaller than the label cannot push its top out
// of the widget. With ascents of 15 for the words and 11 for the label, the baseline stands at 15
// and the label starts 4 lower than the words' box.
void TimeButton::alignWith(const QFont& words) {
    // The words' first line stands its baseline an ascent below their top; the time's stands there too.
    baseline_ = std::max(QFontMetricsF(words).ascent(), QFontMetricsF(font()).ascent());
    // sizeHint() is worked out from baseline_, so the layout has to ask for it again; a repaint
    // alone would leave the old height.
    updateGeometry();
    update();
}

// The baseline already holds the room above the label, so only the label's own descent is added. A
// baseline of 14.5 and a descent of 3.2 make 17.7, rounded up to 18 so that the lowest pixels are
// not cut.
QSize TimeButton::sizeHint() const { return {40, int(std::ceil(baseline_ + QFontMetricsF(font()).descent()))}; }

void TimeButton::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void TimeButton::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void TimeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen((hover_ ? Colours::blue11 : Colours::gray10).color());
    // drawText with a point takes its y as the baseline, so baseline_ goes in as it is.
    walkEqualDigits(font(), text(),
                    [&](const QString& piece, double x) { painter.drawText(QPointF(x, baseline_), piece); });
}

LineRow::LineRow(const CaptionLine& line, std::function<void()> seek, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    time_ = new TimeButton(line.time, this);
    // The row is the connection's context, so the handler ends with the row. An empty seek
    // function leaves the click without effect.
    connect(time_, &QAbstractButton::clicked, this, [seek = std::move(seek)] {
        if (seek) seek();
    });
    QLabel* words = plainWords(QString::fromStdString(line.text), TextStyle::body, Colours::gray11, this);
    // Both from the top, the time drawn on the baseline of the words' first line.
    time_->alignWith(words->font());
    row->addWidget(time_, 0, Qt::AlignTop);
    row->addWidget(words, 1, Qt::AlignTop);
}

// Draws the bars at the opacity its owner works out at each paint. It is a child widget of that
// owner and is deleted with it, which is why a plain pointer is enough.
class Looking::Bars : public QWidget {
public:
    explicit Bars(Looking* owner) : QWidget(owner), owner_(owner) {
        // Seven bars of 12 with six gaps of 8: 84 + 48 = 132. A change to the number of widths or
        // to the step in paintEvent has to be carried over here, or the last bars are cut.
        setFixedHeight(132);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        AccessibleRole::hide(this); // a drawing: the note above it says what is happening
        // Asked once, when the bars are made; without movement no timer runs and the bars are
        // painted only when Qt asks for it.
        if (Looking::moves()) startTimer(16);
    }

protected:
    void timerEvent(QTimerEvent*) override { update(); }
    void paintEvent(QPaintEvent*) override {
        static constexpr double widths[] = {0.92, 0.78, 0.62, 0.92, 0.78, 0.62, 0.92};
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(owner_->opacity());
        double y = 0;
        for (double fraction : widths) {
            painter.fillPath(Shapes::continuousRect(QRectF(0, y, width() * fraction, 12), 6), Colours::gray5.color());
            y += 12 + 8;
        }
    }

private:
    Looking* owner_;
};

Looking::Looking(QWidget* parent) : QWidget(parent), started_(FrameClock::now()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new Note(QStringLiteral("Looking for the captions…"), this));
    column->addWidget(new Bars(this));
}

bool Looking::moves() { return TypingDots::moves(); }

double Looking::opacity() const {
    if (!moves()) return 0.7;
    // Forth and back over 1.4 seconds each way, eased both ways.
    const double phase = std::fmod(FrameClock::now() - started_, 2 * kPulseSeconds);
    // A triangle from 0 to 1 and back: 0.7 seconds in it is 0.5, at 1.4 it is 1, and at 2.1 it is
    // 2 - 1.5 = 0.5 again. The curve is applied to the triangle, so the way back mirrors the way
    // out.
    const double progress = phase < kPulseSeconds ? phase / kPulseSeconds : 2 - phase / kPulseSeconds;
    return 0.7 + 0.3 * kPulseCurve.at(progress);
}

VideoTalkView::VideoTalkView(VideoTalk* talk, std::function<void(double)> seek, QWidget* parent)
    : QWidget(parent), talk_(talk), seek_(std::move(seek)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(12);
    auto* header = new QWidget(this);
    header->setMinimumHeight(28);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(12);
    headerRow->addWidget(new ScreenText(QStringLiteral("What is said"), TextStyle::headline, Colours::gray12, header),
                         0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    summarise_ = new ScreenButton(QStringLiteral("Summarise"), panelButton(), header);
    connect(summarise_, &QAbstractButton::clicked, this, [this] {
        if (talk_) talk_->summarise();
    });
    headerRow->addWidget(summarise_, 0, Qt::AlignVCenter);
    layout_->addWidget(header);
    box_ = new SummaryBox(talk, this);
    layout_->addWidget(box_);
    // Takes the spare height below, which keeps the content at the top. It holds index 2 until the
    // caption part is inserted in front of it.
    layout_->addStretch(1);
    connect(talk, &VideoTalk::changed, this, &VideoTalkView::follow);
    // The signal tells only of later changes, so the present state is drawn here. It has to come
    // after the button and the layout are made, as follow() uses both.
    follow();
}

void VideoTalkView::follow() {
    // The pointer turns null when the model is destroyed; what was drawn last then stays.
    if (!talk_) return;
    const TalkSummary::Kind summary = talk_->summary().kind;
    // The button shows only where a press has something to send and no summary is there or under
    // way; after a failed one it comes back for another go.
    summarise_->setVisible(talk_->captions().kind == TalkCaptions::Kind::lines &&
                           (summary == TalkSummary::Kind::idle || summary == TalkSummary::Kind::failed));
    const TalkCaptions& captions = talk_->captions();
    // Changes that touch only the summary stop here, so the rows are not rebuilt for them. The
    // kind and the number of lines are the whole comparison, and shownKind_ starts at -1 so that
    // the first call goes on to build the part.
    if (int(captions.kind) == shownKind_ && captions.lines.size() == shownLines_) return;
    showCaptions();
}

void VideoTalkView::showCaptions() {
    // Its own Try again may have brought this: it goes once that click has returned.
    discardWidget(layout_, captions_);
    // The button was a child of the part just discarded, so the pointer is cleared with it and set
    // again only in the failed case.
    tryAgain_ = nullptr;
    const TalkCaptions& captions = talk_->captions();
    shownKind_ = int(captions.kind);
    shownLines_ = captions.lines.size();
    captions_ = new QWidget(this);
    auto* column = new QVBoxLayout(captions_);
    column->setContentsMargins(0, 0, 0, 0);
    switch (captions.kind) {
    case TalkCaptions::Kind::looking:
        column->addWidget(new Looking(captions_));
        break;
    case TalkCaptions::Kind::lines:
        column->setSpacing(8);
        for (const CaptionLine& line : captions.lines) {
            // Copied, because `line` refers into the model's own list, which may be replaced while
            // the row and its handler still live.
            const double time = line.time;
            column->addWidget(new LineRow(
                line,
                [this, time] {
                    if (seek_) seek_(time);
                },
                captions_));
        }
        break;
    case TalkCaptions::Kind::none:
        column->addWidget(new Note(QStringLiteral("This video has no captions."), captions_));
        break;
    case TalkCaptions::Kind::failed:
        column->setSpacing(12);
        column->addWidget(new Note(QStringLiteral("YouTube didn't share the captions this time."), captions_));
        tryAgain_ = new ScreenButton(QStringLiteral("Try again"), panelButton(), captions_);
        connect(tryAgain_, &QAbstractButton::clicked, this, [this] {
            if (talk_) talk_->look();
        });
        column->addWidget(tryAgain_, 0, Qt::AlignLeading);
        break;
    }
    // Index 0 is the header and 1 the summary box, so 2 puts the captions under both and above the
    // stretch.
    layout_->insertWidget(2, captions_);
}

} // namespace roza
