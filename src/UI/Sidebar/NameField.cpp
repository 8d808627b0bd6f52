/*
 * Lets a person name a board, tag or group inside a painted sidebar row. A real line edit sits
 * over the row, while the glyph, colour dot and letter count are drawn by hand, so `fieldRect` and
 * `paint` have to agree on the same spacing. A text change first clips the field, then moves it
 * and reports the name to the row's typing callback. Return, Tab, Escape or focus loss lead
 * through `finishEditing` to `ended`, which hands over the name and colour once.
 */
#include "UI/Sidebar/NameField.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/Discard.h"
#include "kit/FieldCommands.h"
#include "kit/FieldInk.h"
#include "kit/KeyFocus.h"
#include "UI/Sidebar/SidebarRow.h"
#include "UI/Sidebar/SidebarState.h"

#include <QFocusEvent>
#include <QPainter>
#include <QTimer>

namespace roza {

namespace {

constexpr double kGlyph = 16;
constexpr double kDot = 12;

// Semibold stays semibold and any other weight becomes medium. The letter spacing still comes from
// the style passed in, not from the adjusted copy.
QFont fieldFont(const TextStyle& style) {
    TextStyle shown = style;
    shown.weight =
        style.weight == TextStyle::Weight::semibold ? TextStyle::Weight::semibold : TextStyle::Weight::medium;
    QFont font = shown.measuringFont();
    font.setLetterSpacing(QFont::AbsoluteSpacing, style.tracking());
    return font;
}

} // namespace

InlineTextField::InlineTextField(QString placeholder, const TextStyle& style, Done done, QWidget* parent)
    : QLineEdit(parent), placeholder_(std::move(placeholder)), style_(style), done_(std::move(done)) {
    setAccessibleName(placeholder_); // "Tag name", "Board name": what it asks for
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(fieldFont(style));
    QPalette colours = palette();
    // The field lies on the row's painted background, which a filled base would cover.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    FieldInk::follow(*this, Colours::gray12);
    setAutoFillBackground(false);
    setTextMargins(0, 0, 0, 0);
    connect(this, &QLineEdit::textChanged, this, [this] { clip(); });
    // A new field takes the keyboard at once, on the next turn of the main loop, caret at the end.
    QPointer<InlineTextField> self(this);
    QTimer::singleShot(0, this, [self] {
        // Editing may have ended before this turn of the loop comes; the field must not then pull
        // the keyboard back.
        if (!self || self->finished_) return;
        self->setFocus(Qt::OtherFocusReason);
        self->deselect();
        self->end(false);
    });
}

// Tab is caught here because QWidget's own event handling would use it to move the focus before a
// key handler saw it.
bool InlineTextField::event(QEvent* event) {
    if (FieldCommands::claimShortcut(event)) return true;
    if (const auto command = FieldCommands::fromEvent(event)) {
        switch (*command) {
        case FieldCommand::insertNewline:
            finishEditing(true);
            return true;
        case FieldCommand::cancelOperation:
            finishEditing(false);
            return true;
        case FieldCommand::insertTab:
        case FieldCommand::insertBacktab:
            finishEditing(true);
            return true;
        default:
            break;
        }
    }
    return QLineEdit::event(event);
}

void InlineTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A menu or a tooltip taking the keyboard for a moment is no end of editing, nor is the window
    // going to the back (another window or program, or quitting).
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    finishEditing(true);
}

void InlineTextField::finishEditing(bool kept) {
    if (finished_) return; // a field ends once: Escape and the focus loss it causes report only the cancel
    // Set before the callback, because the callback can move the focus and so come back in here
    // through `focusOutEvent`.
    finished_ = true;
    if (done_) done_(kept);
}

void InlineTextField::clip() {
    const std::string typed = text().toStdString();
    const std::string clipped = SidebarRules::clipName(typed);
    if (clipped == typed) return;
    // `setText` moves the caret to the end, so its place is worked out first and put back after.
    // With 40 letters and the caret after the 3rd, typing one more gives 41 with the caret at 4;
    // after clipping it is still at 4. The size is taken from the QString since caret positions
    // count its units, not UTF-8 bytes.
    const int caret = std::min(cursorPosition(), static_cast<int>(QString::fromStdString(clipped).size()));
    setText(QString::fromStdString(clipped));
    setCursorPosition(caret);
}

void InlineTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // The placeholder is drawn by hand in regular weight, whatever the weight of typed text, and
    // stays while the empty field has the keyboard.
    if (!text().isEmpty()) return;
    QPainter painter(this);
    TextStyle regular = style_;
    regular.weight = TextStyle::Weight::regular;
    const QRectF box(0, height() / 2.0 - regular.lineHeight / 2, width(), regular.lineHeight);
    regular.draw(painter, box, placeholder_, Colours::gray10.color());
}

// --- the row -------------------------------------------------------------------------------------

NameFieldRow::NameFieldRow(SidebarEditing editing, std::string initial, const std::optional<std::string>& initialColor,
                           double leading, double trailing, double iconGap, Typing typing, Finish finish, QWidget* host)
    : editing_(std::move(editing)), leading_(leading), trailing_(trailing), iconGap_(iconGap),
      typing_(std::move(typing)), finish_(std::move(finish)), colour_(SidebarRules::boardColorName(initialColor)) {
    field_ = new InlineTextField(
        placeholder(), SidebarRow::titleStyle(), [this](bool kept) { ended(kept); }, host);
    QObject::connect(field_, &QLineEdit::textChanged, field_, [this](const QString& text) {
        // The letters left come and go with the text, and the field makes room for them: the row is
        // placed again where its host last put it and drawn again.
        if (placed_) {
            place(placed_->frame, placed_->visible);
            if (QWidget* host = field_->parentWidget())
                host->update(placed_->frame.toAlignedRect().adjusted(-1, -1, 1, 1));
        }
        // Clipping again is needed: `clip` sets the shorter text from inside the first signal, so
        // this handler runs for the short text and then once more with the long text that signal
        // still carries.
        if (typing_) typing_(SidebarRules::clipName(text.toStdString()));
    });
    // Comes after the connection, so a starting name that isn't empty is clipped and reported as
    // if typed. Nothing is placed yet, so only the typing callback runs.
    field_->setText(QString::fromStdString(initial));
    field_->show();
}

NameFieldRow::~NameFieldRow() {
    // The row can go while its field is still inside one of its own events.
    if (field_) {
        KeyFocus::keysBackFrom(*field_);
        discardWidget(nullptr, field_);
    }
}

std::string NameFieldRow::text() const { return field_ ? field_->text().toStdString() : std::string(); }

QString NameFieldRow::placeholder() const {
    using E = SidebarEditing::Case;
    switch (editing_.kind) {
    case E::renameTag:
    case E::newTag:
        return "Tag name";
    case E::renameGroup:
    case E::newGroup:
        return "Group name";
    default:
        return "Board name";
    }
}

const IconDrawing& NameFieldRow::glyph() const {
    return editing_.namesTag() ? IconDrawing::navTagNew() : IconDrawing::folderNew();
}

QRectF NameFieldRow::dotRect(const QRectF& frame) const {
    return {frame.right() - trailing_ - kDot, frame.center().y() - kDot / 2, kDot, kDot};
}

// The space between the glyph and whatever stands at the right. For a frame from 0 to 200 with
// leading, trailing and gap all 8, the field starts at 32; the dot takes 12 + 8 from 192, so it
// ends at 172. A letter count 14 wide moves that end to 150. A very narrow frame gives width 0,
// never a negative one.
QRectF NameFieldRow::fieldRect(const QRectF& frame) const {
    const double left = frame.left() + leading_ + kGlyph + iconGap_;
    double right = frame.right() - trailing_;
    if (hasDot()) right -= kDot + iconGap_;
    if (const auto letters = SidebarRules::lettersLeft(text()))
        right -= SidebarRow::lettersLeftWidth(*letters) + iconGap_;
    return {left, frame.center().y() - 10, std::max(0.0, right - left), 20};
}

void NameFieldRow::place(const QRectF& frame, bool visible) {
    if (!field_) return;
    // The text handler passes in the frame stored here, so a whole new value is built before the
    // old one is overwritten.
    placed_ = Placed{frame, visible};
    field_->setGeometry(fieldRect(frame).toAlignedRect());
    field_->setVisible(visible);
}

void NameFieldRow::paint(QPainter& painter, const QRectF& frame) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(frame, 8), Colours::gray6.color());
    const QRectF glyphBox(frame.left() + leading_, frame.center().y() - kGlyph / 2, kGlyph, kGlyph);
    Icon{glyph(), kGlyph, true}.paint(painter, glyphBox, Colours::secondaryInk.color());
    // Steps inwards past the dot exactly as `fieldRect` does, so the count lands in the room the
    // field left for it.
    double right = frame.right() - trailing_;
    if (hasDot()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SidebarState::boardColor(colour_).color());
        painter.drawEllipse(dotRect(frame));
        right -= kDot + iconGap_;
    }
    if (const auto left = SidebarRules::lettersLeft(text()))
        SidebarRow::paintLettersLeft(painter, right, frame.center().y(), *left);
    painter.restore();
}

// Changes only the stored name: the caller has to redraw the row, and the colour is reported when
// editing ends.
void NameFieldRow::stepColour() { colour_ = SidebarRules::nextBoardColor(colour_); }

void NameFieldRow::ended(bool kept) {
    if (!finish_) return;
    Finish finish = finish_; // the row may go while it runs
    // A cancelled edit gives no name, but the colour is passed either way.
    finish(kept ? SidebarRules::trimmedName(text()) : std::nullopt, colour_);
}

} // namespace roza
