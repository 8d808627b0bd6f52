/*
 * Draws the summary card by following the talk: each changed signal runs follow, which compares
 * the summary's kind with the one last built and either rewrites the labels in place or replaces
 * the content widget. Everything shown hangs under that one widget, so a change of state is a
 * single delete and rebuild. The rounded backing is painted by the box itself and is left out
 * while the summary is idle.
 */
#include "UI/Link/SummaryBox.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/FieldInk.h"
#include "UI/Chat/TypingDots.h"
#include "UI/Link/VideoTalk.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace roza {

Note::Note(const QString& words, QWidget* parent) : ScreenText(words, TextStyle::body, Colours::gray10, parent) {}

QLabel* plainWords(const QString& text, const TextStyle& style, const ColourToken& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Set before the text: a QLabel's default format guesses, and would render words that look
    // like HTML.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(style.font());
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Its grey follows a change of light and dark while it shows.
    FieldInk::followWords(*label, colour);
    return label;
}

// The signal only reports later changes, so follow is also called once here to show the state the
// talk is already in.
SummaryBox::SummaryBox(VideoTalk* talk, QWidget* parent) : QWidget(parent), talk_(talk) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    connect(talk, &VideoTalk::changed, this, &SummaryBox::follow);
    follow();
}

QString SummaryBox::coversLine() const { return covers_ ? covers_->text() : QString(); }

QString SummaryBox::shownText() const { return text_ ? text_->text() : QString(); }

// Deleting the content takes its layout and labels with it, so the label pointers must be nulled
// too: follow and the two getters test them.
void SummaryBox::clear() {
    delete content_;
    content_ = nullptr;
    text_ = nullptr;
    covers_ = nullptr;
}

// From waiting through writing, writing and done, the card is built twice: once for the dots and
// once for the text. The second writing and done only change the label's words. shownKind_ starts
// at -1, which matches no kind computed here before the first build, so the first call goes on to
// build.
void SummaryBox::follow() {
    if (!talk_) return;
    const TalkSummary& summary = talk_->summary();
    using Kind = TalkSummary::Kind;
    // Writing and done are one card: the text grows in place.
    const int kind = summary.kind == Kind::done ? int(Kind::writing) : int(summary.kind);
    const std::optional<double> upTo = talk_->upTo();
    if (kind == shownKind_ && text_) {
        text_->setText(QString::fromStdString(summary.text));
        const QString covers =
            upTo ? QStringLiteral("Covers the first %1.").arg(QString::fromStdString(CaptionLine::timeLabel(*upTo)))
                 : QString();
        covers_->setText(covers);
        covers_->setVisible(upTo.has_value());
        return;
    }
    // An unchanged waiting card is left alone, so its dots are not restarted. A failed one is
    // rebuilt, since its message may differ from the last.
    if (kind == shownKind_ && kind != int(Kind::failed)) return;
    clear();
    shownKind_ = kind;
    setVisible(summary.kind != Kind::idle);
    if (summary.kind == Kind::idle) return;
    content_ = new QWidget(this);
    layout()->addWidget(content_);
    if (summary.kind == Kind::waiting) {
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new TypingDots(content_), 0, Qt::AlignVCenter);
        row->addWidget(new Note(QStringLiteral("Reading the captions…"), content_), 1, Qt::AlignVCenter);
    } else if (summary.kind == Kind::failed) {
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new Note(QString::fromStdString(summary.text), content_));
    } else {
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        text_ = plainWords(QString::fromStdString(summary.text), TextStyle::body, Colours::gray12, content_);
        covers_ = plainWords(QString(), TextStyle::caption, Colours::gray10, content_);
        column->addWidget(text_);
        column->addWidget(covers_);
        // This second pass finds the kind unchanged and text_ set, so it takes the in-place branch
        // above, which fills or hides the covers line, and returns without recursing further.
        follow();
    }
}

void SummaryBox::paintEvent(QPaintEvent*) {
    // The talk is held weakly and may be gone before the box, so it is checked before its summary
    // is read.
    if (!talk_ || talk_->summary().kind == TalkSummary::Kind::idle) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(QRectF(rect()), 12), Colours::tileFill.color());
}

} // namespace roza
