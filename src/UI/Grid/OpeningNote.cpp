/*
 * Turns a LibraryOpening record into two sentences and places the widgets that show them by hand,
 * without a Qt layout. setOpening stores the record, shows or hides pieces by its stalled flag,
 * sets the texts and ends in layoutNote, which each resize runs again. layoutNote asks the texts
 * for their heights and the buttons for their size hints, then stacks everything as one centred
 * column. The spinner keeps its own timer, which runs only between its show and hide events.
 */
#include "UI/Grid/OpeningNote.h"

#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/FillButton.h"
#include "kit/Kit.h"
#include "UI/Grid/OutlinedButton.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace roza {

// --- the words -------------------------------------------------------------------------------------

std::string LibraryOpening::title() const { return stalled ? name + " hasn't arrived" : "Opening " + name + "…"; }

// An empty cloud means the list is read from a folder, so the name is dereferenced only in the
// branches where it is set.
std::string LibraryOpening::line() const {
    if (!stalled)
        return cloud ? "Getting the library's list from " + *cloud + ". Pictures fill in as they arrive."
                     : "Reading the library's list.";
    return cloud ? *cloud + " hasn't sent this library yet. Check you're online, or open another library."
                 : "This library's folder isn't answering. Check its drive is connected.";
}

// --- the pieces --------------------------------------------------------------------------------------

// A text in a type style, wrapped at its width with every line centred; each line takes the style's
// line height.
class OpeningText : public QWidget {
public:
    // The style and colour are kept as references, so both must outlive the widget.
    OpeningText(const TextStyle& style, const ColourToken& colour, QWidget* parent)
        : QWidget(parent), style_(style), colour_(colour) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Repaints but does not resize: the owner has to lay the note out again, since the wrapped
    // height depends on the text.
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        update();
    }
    const QString& text() const { return text_; }

    // paintEvent advances by this same sum for each line, so a height counted in line boxes
    // matches what is painted.
    double lineBox() const {
        return style_.naturalLineHeight() + TextStyle::extraLineSpacing(style_.lineHeight, style_.naturalLineHeight());
    }
    // The width of the text on one line, and its height wrapped at a width.
    double naturalWidth() const { return std::ceil(style_.width(text_)); }
    double heightFor(double width) const { return style_.lineCount(text_, width) * lineBox(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double natural = style_.naturalLineHeight();
        const double extra = TextStyle::extraLineSpacing(style_.lineHeight, natural);
        const QFontMetricsF measuring(style_.measuringFont());
        QTextLayout layout(text_, style_.font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Half the extra spacing goes above the first line, which leaves the other half below the
        // last.
        double y = extra / 2;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set first: it breaks the line, and naturalTextWidth below
            // measures the result.
            line.setLineWidth(width());
            const double x = std::max((width() - line.naturalTextWidth()) / 2, 0.0);
            // A line's baseline lies its own ascent below its position. Taking that off and adding
            // the measuring font's ascent keeps baselines evenly spaced even when a fallback font
            // makes one line taller.
            line.setPosition(QPointF(x, y + measuring.ascent() - line.ascent()));
            y += natural + extra;
        }
        layout.endLayout();
        painter.setPen(colour_.color());
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    const TextStyle& style_;
    const ColourToken& colour_;
    QString text_;
};

// The small indeterminate spinner: twelve spokes, the brightest one going round once a second.
class OpeningSpinner : public QWidget {
public:
    static constexpr int size = 16;

    explicit OpeningSpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("Opening"));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // 1000 / 12 is 83 ms in whole numbers, so twelve steps take 996 ms. A non-zero timer_
        // prevents a second timer; when the kit draws still, none starts and the spokes stay put.
        if (!timer_ && !Kit::drawsStill()) timer_ = startTimer(1000 / 12);
    }
    // step_ is kept, so the turn goes on from the same spoke when shown again.
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        if (timer_) killTimer(timer_);
        timer_ = 0;
    }
    void timerEvent(QTimerEvent*) override {
        step_ = (step_ + 1) % 12;
        update();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(size / 2.0, size / 2.0);
        QColor ink = Colours::textSecondary.color();
        // Read before the loop, because each spoke overwrites the ink's alpha.
        const double base = ink.alphaF();
        for (int i = 0; i < 12; ++i) {
            // The spoke the turn has reached is the darkest; those behind it fade out.
            const int behind = (step_ - i + 12) % 12;
            // With step_ 2, spoke 5 is 9 behind and gets 1 - 9/12 = 0.25 of the base alpha; the
            // spoke 11 behind would get 0.08 and is held at 0.15.
            ink.setAlphaF(float(base * std::max(1.0 - behind / 12.0, 0.15)));
            QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap);
            painter.setPen(pen);
            painter.save();
            painter.rotate(i * 30.0);
            // The round cap adds 0.75 beyond 7, reaching 7.75 of the 8 available from the centre.
            painter.drawLine(QPointF(0, -3.6), QPointF(0, -7));
            painter.restore();
        }
    }

private:
    int timer_ = 0;
    int step_ = 0;
};

// --- the note ----------------------------------------------------------------------------------------

namespace {

constexpr double padding = 32;
constexpr double spacing = 6;
constexpr double lineWidth = 280;
constexpr double illustrationSize = 64;

const Illustration& missingArt() {
    const Illustration* named = Illustration::named("missing");
    return named ? *named : Illustration::search();
}

} // namespace

OpeningNote::OpeningNote(QWidget* parent)
    : QWidget(parent), spinner_(new OpeningSpinner(this)),
      illustration_(new IllustrationView(missingArt(), illustrationSize, this)),
      title_(new OpeningText(TextStyle::title2, Colours::textPrimary, this)),
      line_(new OpeningText(TextStyle::caption, Colours::textSecondary, this)),
      cancel_(new OutlinedButton(QStringLiteral("Open another library"), this)),
      tryAgain_(new FillButton(QStringLiteral("Try again"), DialogButton::Style::primary, std::nullopt, this)) {
    setAccessibleName(QStringLiteral("Opening note"));
    illustration_->setFixedSize(int(illustrationSize), int(illustrationSize));
    illustration_->hide();
    tryAgain_->hide();
    // The callback is looked up at the click, so the owner may set or replace it after
    // construction; an empty one does nothing.
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        if (cancel) cancel();
    });
    connect(tryAgain_, &QAbstractButton::clicked, this, [this] {
        if (tryAgain) tryAgain();
    });
}

OpeningNote::~OpeningNote() = default;

QString OpeningNote::titleText() const { return title_->text(); }
QString OpeningNote::lineText() const { return line_->text(); }
FillButton* OpeningNote::cancelButton() const { return cancel_; }
FillButton* OpeningNote::tryAgainButton() const { return tryAgain_; }
// isHidden reads the spinner's own flag, so the answer holds even while the note or its window is
// not on screen.
bool OpeningNote::showsSpinner() const { return !spinner_->isHidden(); }

void OpeningNote::setOpening(const LibraryOpening& opening) {
    if (opening_ == opening) return;
    // Stored before layoutNote runs, which reads the stalled flag from here.
    opening_ = opening;
    spinner_->setVisible(!opening.stalled);
    illustration_->setVisible(opening.stalled);
    title_->setText(QString::fromStdString(opening.title()));
    line_->setText(QString::fromStdString(opening.line()));
    const QString first = opening.canGoBack ? QStringLiteral("Cancel") : QStringLiteral("Open another library");
    cancel_->setText(first);
    cancel_->setAccessibleName(first);
    cancel_->updateGeometry();
    tryAgain_->setVisible(opening.stalled);
    // Comes last because it measures the texts and button labels set above.
    layoutNote();
}

void OpeningNote::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutNote();
}

void OpeningNote::layoutNote() {
    // Never below 1, so a very narrow note still gives the texts a positive width to wrap at.
    const double room = std::max(width() - 2 * padding, 1.0);
    const bool stalled = opening_ && opening_->stalled;
    const double sign = stalled ? illustrationSize : OpeningSpinner::size;
    const double titleWidth = std::min(title_->naturalWidth(), room);
    const double titleHeight = title_->heightFor(titleWidth);
    const double lineFrame = std::min(lineWidth, room);
    const double lineHeight = line_->heightFor(lineFrame);
    const double outset = FillButtonStyle::ringOutset;
    const double buttonHeight = FillButtonStyle::height;
    // The extra 6 doubles the gap above the buttons. This sum must match the steps y takes below,
    // or the column sits off centre.
    const double total = sign + spacing + titleHeight + spacing + lineHeight + spacing + 6 + buttonHeight;
    const double centreX = width() / 2.0;
    // With height 400 and total 200 this gives 32 + 68 = 100, the true centre. A column too tall
    // for the room starts at the padding and runs over the bottom instead.
    double y = std::max(padding, padding + (height() - 2 * padding - total) / 2);

    // Sizes round up so that a fractional width or height does not cut the text.
    auto place = [](QWidget* view, double x, double top, double w, double h) {
        view->setGeometry(int(std::round(x)), int(std::round(top)), int(std::ceil(w)), int(std::ceil(h)));
    };
    place(stalled ? static_cast<QWidget*>(illustration_) : spinner_, centreX - sign / 2, y, sign, sign);
    y += sign + spacing;
    place(title_, centreX - titleWidth / 2, y, titleWidth, titleHeight);
    y += titleHeight + spacing;
    place(line_, centreX - lineFrame / 2, y, lineFrame, lineHeight);
    y += lineHeight + spacing + 6;

    // The capsules stand 6 apart; each button's frame reaches past its capsule by the ring's room.
    const double first = cancel_->sizeHint().width() - 2 * outset;
    const double second = stalled ? tryAgain_->sizeHint().width() - 2 * outset : 0;
    // Capsules of 140 and 90 make a row of 236, starting 118 left of the centre; without "Try
    // again" the first is centred alone.
    const double row = first + (stalled ? spacing + second : 0);
    const double left = centreX - row / 2;
    place(cancel_, left - outset, y - outset, first + 2 * outset, buttonHeight + 2 * outset);
    if (stalled)
        place(tryAgain_, left + first + spacing - outset, y - outset, second + 2 * outset, buttonHeight + 2 * outset);
}

} // namespace roza
