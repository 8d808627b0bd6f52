/*
 * Shows what stands where there is nothing to list or open: a centred picture, a title, a line of
 * text and sometimes buttons. emptyScreenFor chooses the words from the model's state, and
 * EmptyStateView shows them and can swap them in place. FileNote is the fixed counterpart for a
 * single file, and its two subclasses supply only the words and the retry action. Both views
 * measure and place by hand, so contentHeight and FileNote::sizeHint have to change together with
 * layoutState and layoutNote.
 */
#include "UI/Empty/EmptyStateView.h"

#include "kit/design/Colours.h"
#include "kit/design/Illustration.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/FillButton.h"
#include "kit/Discard.h"
#include "kit/ScreenKit.h"
#include "model/AppModel.h"
#include "UI/Grid/OutlinedButton.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// Positions round to the nearest pixel and sizes round up, so a text measured at 100.2 wide gets
// 101 and is not squeezed into less than it needs.
void place(QWidget* view, double x, double top, double w, double h) {
    view->setGeometry(int(std::round(x)), int(std::round(top)), int(std::ceil(w)), int(std::ceil(h)));
}

// Measures at the rounded-up width that place gives, so the lines break here as they will on
// screen.
double textHeight(const ScreenText* text, double width) { return text->heightForWidth(int(std::ceil(width))); }

double textWidth(const ScreenText* text, double room) {
    return std::min(double(text->sizeHint().width()), std::max(room, 1.0));
}

} // namespace

const EmptyScreen& emptyScreenFor(const AppModel& model) {
    // A list that could not be read shows no item, yet the library is not empty: inviting additions
    // to it would only meet a refusal.
    if (const auto& reading = model.reading();
        reading && reading->manifest().fileUnreadable && reading->manifest().items.empty())
        return EmptyScreen::unreadableList();
    return EmptyScreen::forPlace(model.route(), model.query(), model.view());
}

const Illustration& emptyArt(const std::string& art) {
    const Illustration* named = Illustration::named(art);
    return named ? *named : Illustration::search();
}

// --- the empty state ------------------------------------------------------------------------------

EmptyStateView::EmptyStateView(EmptyScreen screen, bool compact, QWidget* buttons, std::function<void()> action,
                               QWidget* parent)
    : QWidget(parent), action(std::move(action)), screen_(std::move(screen)), compact_(compact),
      art_(new IllustrationView(emptyArt(screen_.art), compact ? kCompactIllustration : kIllustration, this)),
      title_(new ScreenText(QString::fromStdString(screen_.title),
                            compact ? TextStyle::bodyEmphasis : TextStyle::title2, Colours::textPrimary, this)),
      line_(new ScreenText(QString::fromStdString(screen_.line), TextStyle::body, Colours::textTertiary, this)),
      buttons_(buttons) {
    title_->setCentred(true);
    line_->setCentred(true);
    // The view takes over the given row as its child. setParent leaves a widget hidden, so it has
    // to be shown again.
    if (buttons_) {
        buttons_->setParent(this);
        buttons_->show();
    }
    setAccessibleName(QString::fromStdString(screen_.title));
    rebuildButton();
    layoutState();
}

void EmptyStateView::setScreen(const EmptyScreen& screen) {
    if (screen == screen_) return;
    screen_ = screen;
    art_->setIllustration(emptyArt(screen_.art));
    title_->setText(QString::fromStdString(screen_.title));
    line_->setText(QString::fromStdString(screen_.line));
    setAccessibleName(QString::fromStdString(screen_.title));
    rebuildButton();
    layoutState();
}

// A row handed to the constructor rules out the view's own button. Otherwise a button already
// there is kept and renamed when the new screen wants one too, made when there was none, and
// dropped when the screen has no label for it.
void EmptyStateView::rebuildButton() {
    const bool wanted = !buttons_ && screen_.button;
    if (button_ && wanted) {
        button_->setText(QString::fromStdString(*screen_.button));
        button_->setAccessibleName(button_->text());
        button_->updateGeometry();
        return;
    }
    // The button may be the one whose click brought the new screen: it goes once the click is over.
    discardWidget(nullptr, button_);
    button_ = nullptr;
    if (!wanted) return;
    button_ = new OutlinedButton(QString::fromStdString(*screen_.button), this);
    button_->setFocusPolicy(Qt::NoFocus);
    // The member is read at the click, so an action replaced after construction is the one that
    // runs; an empty one does nothing.
    connect(button_, &QAbstractButton::clicked, this, [this] {
        if (action) action();
    });
    button_->show();
}

// Takes the digit 0 as the measure of a character: if it is 7 wide, 44 characters make a column of
// 308.
double EmptyStateView::lineWidth(int characters) {
    const TextStyle style = TextStyle::body.withWeight(TextStyle::Weight::regular);
    return QFontMetricsF(style.font()).horizontalAdvance(QStringLiteral("0")) * characters;
}

// Adds up the stack as layoutState places it. At full size, with a picture of 100, a title of 24
// and a line of 40, that is 100 + 12 + 24 + 4 + 40 = 180; a row of buttons 30 high adds 12 + 4 +
// 30, making 226.
double EmptyStateView::contentHeight(double room) const {
    const double spacing = compact_ ? 8 : 12;
    const double lineFrame = std::min(lineWidth(compact_ ? 30 : 44), std::max(room, 1.0));
    double height =
        art_->height() + spacing + textHeight(title_, textWidth(title_, room)) + 4 + textHeight(line_, lineFrame);
    if (QWidget* row = buttons_ ? buttons_ : button_) height += spacing + 4 + row->sizeHint().height();
    return height;
}

QSize EmptyStateView::sizeHint() const {
    const double padding = compact_ ? 16 : 32;
    const double room = lineWidth(compact_ ? 30 : 44);
    return {int(std::ceil(room + 2 * padding)), int(std::ceil(contentHeight(room) + 2 * padding))};
}

void EmptyStateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutState();
}

void EmptyStateView::layoutState() {
    const double padding = compact_ ? 16 : 32;
    const double spacing = compact_ ? 8 : 12;
    const double room = std::max(width() - 2 * padding, 1.0);
    const double centre = width() / 2.0;
    // Centred while there is room, but the top does not go above the padding: at a height of 200
    // with 180 of content, half the spare is 10, so the stack starts at 32 and runs past the
    // bottom edge instead.
    double y = std::max(padding, (height() - contentHeight(room)) / 2);
    place(art_, centre - art_->width() / 2.0, y, art_->width(), art_->height());
    y += art_->height() + spacing;
    const double titleWidth = textWidth(title_, room);
    const double titleHeight = textHeight(title_, titleWidth);
    place(title_, centre - titleWidth / 2, y, titleWidth, titleHeight);
    y += titleHeight + 4;
    const double lineFrame = std::min(lineWidth(compact_ ? 30 : 44), room);
    const double lineHeight = textHeight(line_, lineFrame);
    place(line_, centre - lineFrame / 2, y, lineFrame, lineHeight);
    y += lineHeight;
    if (QWidget* row = buttons_ ? buttons_ : button_) {
        const QSize hint = row->sizeHint();
        // A fill button's frame reaches past its capsule by the ring's room; the capsule is what
        // stands 4 points below the spacing.
        const double outset = buttons_ ? 0 : FillButtonStyle::ringOutset;
        place(row, centre - hint.width() / 2.0, y + spacing + 4 - outset, hint.width(), hint.height());
    }
}

// --- the viewer's notes ---------------------------------------------------------------------------

FileNote::FileNote(const QString& title, const QString& line, std::function<void()> tryAgain, QWidget* parent)
    : QWidget(parent), art_(new IllustrationView(emptyArt("missing"), 64, this)),
      title_(new ScreenText(title, TextStyle::title2, Colours::textPrimary, this)),
      line_(new ScreenText(line, TextStyle::caption, Colours::textSecondary, this)) {
    title_->setCentred(true);
    line_->setCentred(true);
    setAccessibleName(title);
    if (tryAgain) {
        auto* button = new FillButton(QStringLiteral("Try again"), DialogButton::Style::secondary, std::nullopt, this);
        tryAgain_ = button;
        tryAgain_->setFocusPolicy(Qt::NoFocus);
        connect(tryAgain_, &QAbstractButton::clicked, this, [tryAgain = std::move(tryAgain)] { tryAgain(); });
        // A keyboard stop where the picture would be (the full view's place).
        button->standAsStop("note.try-again", KeyFocus::Area::grid);
    }
    // Comes after the button is made, because sizeHint counts it. The layout is then called
    // directly, as Qt holds back the resize event of a widget not yet shown.
    resize(sizeHint());
    layoutNote();
}

namespace {
constexpr double kNotePadding = 32, kNoteSpacing = 6, kNoteLine = 280;
}

QSize FileNote::sizeHint() const {
    double height = 64 + kNoteSpacing + textHeight(title_, kNoteLine) + kNoteSpacing + textHeight(line_, kNoteLine);
    if (tryAgain_) height += kNoteSpacing + 6 + FillButtonStyle::height;
    return {int(std::ceil(kNoteLine + 2 * kNotePadding)), int(std::ceil(height + 2 * kNotePadding))};
}

void FileNote::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutNote();
}

// Stacks downward from the top padding and centres only sideways. At the hinted width of 280 + 2 *
// 32 = 344 the centre is 172, so the picture begins at 140 and the texts at 32.
void FileNote::layoutNote() {
    const double centre = width() / 2.0;
    double y = kNotePadding;
    place(art_, centre - 32, y, 64, 64);
    y += 64 + kNoteSpacing;
    const double titleHeight = textHeight(title_, kNoteLine);
    place(title_, centre - kNoteLine / 2, y, kNoteLine, titleHeight);
    y += titleHeight + kNoteSpacing;
    const double lineHeight = textHeight(line_, kNoteLine);
    place(line_, centre - kNoteLine / 2, y, kNoteLine, lineHeight);
    y += lineHeight;
    if (tryAgain_) {
        const QSize hint = tryAgain_->sizeHint();
        // The frame is raised by the ring's room, so the capsule itself stands 6 + 6 = 12 points
        // below the line.
        place(tryAgain_, centre - hint.width() / 2.0, y + kNoteSpacing + 6 - FillButtonStyle::ringOutset, hint.width(),
              hint.height());
    }
}

// FileNote makes its button only for a function that is set. When the fetch has not failed it gets
// an empty one and shows no button; failed without a handler, it gets one with an empty body, so
// the button is still there.
NotHereNote::NotHereNote(FileHere::State state, std::optional<std::string> cloud, bool failed,
                         std::function<void()> tryAgain, QWidget* parent)
    : FileNote(QStringLiteral("Not here yet"), QString::fromStdString(FileHere::noteText(state, cloud, failed)),
               failed ? (tryAgain ? std::move(tryAgain) : std::function<void()>([] {})) : std::function<void()>(),
               parent) {}

MissingFileNote::MissingFileNote(QWidget* parent)
    : FileNote(QString::fromStdString(EmptyScreen::missingFile().title),
               QString::fromStdString(EmptyScreen::missingFile().line), {}, parent) {}

} // namespace roza
