/*
 * Ties a line edit to the tag picker and draws the box around it. Typed text and navigation keys
 * go to the picker; its changed signal comes back through follow, which overwrites the field's
 * text wherever the two differ, so the picker's text is the one that counts. The box shares its
 * width between the field and the count of letters left, sends clicks to the picker's refocus, and
 * registers with TagPickerSpot while it shows.
 */
#include "UI/Tags/TagEntryField.h"

#include "base/Text.h"
#include "desktop/PointerState.h"
#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/FieldCommands.h"
#include "kit/FieldInk.h"
#include "library/TagSuggest.h"
#include "UI/Sidebar/SidebarRow.h"
#include "UI/Tags/TagPicker.h"
#include "UI/Tags/TagPickerCard.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace roza {

// The picker is held by reference, so it must outlive the field.
TagEntryField::TagEntryField(TagPicker& picker, QWidget* parent) : QLineEdit(parent), picker_(picker) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Made once and shared by every later field.
    static const QFont font = [] {
        QFont made = TextStyle::calloutEmphasis.font();
        made.setWeight(QFont::Medium);
        return made;
    }();
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    FieldInk::follow(*this, Colours::textPrimary); // its words follow a change of light and dark
    setAccessibleName("New tag");
    setText(QString::fromStdString(picker_.text()));
    // textEdited fires for the user's edits but not for setText, so a text copied in by follow is
    // not sent back as typing.
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { picker_.textChanged(text.toStdString()); });
    connect(&picker_, &TagPicker::changed, this, [this] { follow(); });
    QPointer<TagEntryField> self = this;
    // The picker has one such hook: a newer field replaces it and close clears it. It may outlive
    // this field, hence the weak pointer. A field that already has the keyboard keeps its caret
    // where it is.
    picker_.refocus = [self] {
        if (!self || self->hasFocus()) return;
        self->setFocus(Qt::OtherFocusReason);
        self->caretToEnd();
    };
    // The field takes the keyboard as soon as its box shows.
    QTimer::singleShot(0, this, [self] {
        // Runs from the event loop after the constructor has returned, by which time the field may
        // be gone.
        if (!self) return;
        self->setFocus(Qt::OtherFocusReason);
        self->caretToEnd();
    });
}

TagEntryField::~TagEntryField() = default;

void TagEntryField::follow() {
    const QString wanted = QString::fromStdString(picker_.text());
    // Each keystroke comes back as a changed signal with the same text. Setting it again would
    // throw the caret to the end while the user types in the middle of a word.
    if (text() == wanted) return;
    setText(wanted);
    caretToEnd();
}

void TagEntryField::caretToEnd() {
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
}

// Caught here and not in keyPressEvent, because QWidget::event turns Tab into a move of focus
// before a key handler sees it. Returning true keeps the key from the line edit.
bool TagEntryField::event(QEvent* event) {
    if (FieldCommands::claimShortcut(event)) return true;
    if (auto command = FieldCommands::fromEvent(event)) {
        switch (*command) {
        case FieldCommand::moveUp:
            picker_.move(-1);
            return true;
        case FieldCommand::moveDown:
            picker_.move(1);
            return true;
        case FieldCommand::insertNewline:
            picker_.pressReturn();
            return true;
        case FieldCommand::insertTab:
        case FieldCommand::insertBacktab:
            picker_.pressTab();
            return true;
        case FieldCommand::cancelOperation:
            // Closes without adding the typed text, unlike leaving the field, which ends in the
            // picker's finish.
            picker_.close(true);
            return true;
        case FieldCommand::deleteBackward:
            break; // the field's own
        }
    }
    return QLineEdit::event(event);
}

void TagEntryField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another program's window coming to the front, or the field's own menu, only borrows the keyboard:
    // the field keeps it in its window and editing goes on when it comes back.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    // Only a loss of focus by a mouse press with the left button down gives a place. Otherwise the
    // picker gets none and finishes, adding what was typed.
    std::optional<QPointF> click;
    if (event->reason() == Qt::MouseFocusReason && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton))
        click = QPointF(PointerState::location());
    picker_.editingEnded(click);
}

namespace {

// The space before the field, the space after the last content, and the gap between the field and
// the letters left.
constexpr double kLead = 8, kEnd = 12, kLettersGap = 8;

} // namespace

TagEntryBox::TagEntryBox(TagPicker& picker, QWidget* parent)
    : QWidget(parent), picker_(picker), field_(new TagEntryField(picker, this)) {
    setFixedHeight(36);
    setMinimumWidth(60);
    setCursor(Qt::IBeamCursor);
    // The letters left come and go with the text, typed or set by the picker.
    connect(field_, &QLineEdit::textChanged, this, [this] {
        placeField();
        update();
    });
}

std::optional<int> TagEntryBox::lettersLeft() const {
    // Measured against the same kTagLength to which the picker clips the text, so the count and
    // the cut agree.
    return SidebarRules::lettersLeft(characterCount(field_->text().toStdString()), TagSuggest::kTagLength);
}

TagEntryBox::~TagEntryBox() {
    // Another box may have registered since; the check keeps this one from removing its successor.
    if (TagPickerSpot::shared().field() == this) TagPickerSpot::shared().setField(nullptr);
}

void TagEntryBox::resizeEvent(QResizeEvent*) { placeField(); }

void TagEntryBox::placeField() {
    const double line = TextStyle::calloutEmphasis.lineHeight;
    // A box 216 wide leaves 216 - 8 - 12 = 196 for the field; the letters left, when shown, take
    // their own width and 8 more.
    double wide = width() - kLead - kEnd;
    if (const auto left = lettersLeft()) wide -= SidebarRow::lettersLeftWidth(*left) + kLettersGap;
    // Centred by the text's line height. The width stops at 0 in a narrow box, and toAlignedRect
    // widens to whole pixels so the field does not lose part of a line to rounding.
    field_->setGeometry(QRectF(kLead, (height() - line) / 2, std::max(0.0, wide), line).toAlignedRect());
}

void TagEntryBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Shapes::continuousRect(QRectF(rect()), 8), Colours::fillPressed.color());
    // Uses the same end space as placeField, so the count stands in the room the field left free.
    if (const auto left = lettersLeft()) SidebarRow::paintLettersLeft(painter, width() - kEnd, height() / 2.0, *left);
}

void TagEntryBox::mousePressEvent(QMouseEvent* event) {
    // The rounded box is what takes the click; its corners let it through.
    if (!Shapes::continuousRect(QRectF(rect()), 8).contains(event->position())) return event->ignore();
    event->accept();
    // The hook is empty once the picker has closed; then the click does nothing more.
    if (picker_.refocus) picker_.refocus();
}

void TagEntryBox::showEvent(QShowEvent*) { TagPickerSpot::shared().setField(this); }

void TagEntryBox::hideEvent(QHideEvent*) {
    // A box shown before this one hides may already hold the spot, so only its own entry is
    // cleared.
    if (TagPickerSpot::shared().field() == this) TagPickerSpot::shared().setField(nullptr);
}

} // namespace roza
