/*
 * Assembles the dialog card and keeps its parts placed. The header, the caller's content and the
 * button row go into one column, which the card fits inside its padding on every resize. The
 * buttons are children of the card, not of the row, so the row works out their positions in card
 * coordinates and has to place them again whenever it may have moved. Clicks go to the session
 * through weak pointers, and the session's changes come back through a queued refresh of the focus
 * rings.
 */
#include "kit/dialogs/RozaDialog.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "kit/DialogColumn.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/FillButton.h"
#include "kit/WindowRoomReader.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The title and, under it, the message; 32 points kept free on the trailing side so the text never
// runs under the close mark, whether or not it is shown.
class DialogHeader : public QWidget {
public:
    // The height is fixed by policy but depends on the width, since both texts can wrap. Without a
    // message message_ stays null, and both layout methods test for that.
    DialogHeader(const QString& title, const std::optional<QString>& message, QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        title_ = new DialogText(title, TextStyle::dialogTitle, Colours::gray12, this);
        title_->setHeading(true);
        if (message) message_ = new DialogText(*message, TextStyle::body, Colours::gray10, this);
    }
    bool hasHeightForWidth() const override { return true; }
    // Must use the same text width and gap as resizeEvent, or the text gets more or less room than
    // was asked for. At a width of 352 the texts wrap at 320; a title 22 high and a message 40
    // high give 22 + 4 + 40 = 66.
    int heightForWidth(int width) const override {
        const int w = std::max(1, width - trailing);
        int h = title_->heightForWidth(w);
        if (message_) h += gap + message_->heightForWidth(w);
        return h;
    }
    // Offers the current width rather than one measured from the text, so whoever lays the header
    // out decides how wide it is.
    QSize sizeHint() const override { return {width(), heightForWidth(std::max(1, width()))}; }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int w = std::max(1, width() - trailing);
        const int titleHeight = title_->heightForWidth(w);
        title_->setGeometry(0, 0, w, titleHeight);
        if (message_) message_->setGeometry(0, titleHeight + gap, w, message_->heightForWidth(w));
    }

private:
    static constexpr int trailing = 32;
    static constexpr int gap = 4;
    DialogText* title_ = nullptr;
    DialogText* message_ = nullptr;
};

} // namespace

// --- the close mark ---

DialogCloseMark::DialogCloseMark(std::function<void()> close, QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(20, 20);
    // Clicking the mark or tabbing must not take the keyboard focus from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName("Close");
    // An empty function is allowed; the click then does nothing.
    QObject::connect(this, &QAbstractButton::clicked, this, [close = std::move(close)] {
        if (close) close();
    });
}

void DialogCloseMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Icon{IconDrawing::close(), 16, true}.paint(painter, QRectF(rect()),
                                               (hover_ ? Colours::primaryInk : Colours::secondaryInk).color());
}

void DialogCloseMark::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hover_ = true;
    update();
}

void DialogCloseMark::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hover_ = false;
    update();
}

// --- the button row ---

DialogButtonRow::DialogButtonRow(std::shared_ptr<DialogSession> session, QWidget* card)
    : QWidget(card), session_(session), card_(card) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const auto& entries = session->buttons();
    // The position in the session's list is the button's identity: press() gets it, refresh()
    // compares it with focus(), and buttons_ keeps the same order. Skipping an entry here would
    // shift all three.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DialogButton& entry = entries[i];
        auto* button = new FillButton(QString::fromStdString(entry.title), entry.style, entry.icon, card);
        button->setEnabled(entry.isEnabled);
        const int index = static_cast<int>(i);
        // A strong pointer in the callback would keep the session alive for as long as the button
        // exists.
        std::weak_ptr<DialogSession> weak = session;
        QObject::connect(button, &QAbstractButton::clicked, button, [weak, index] {
            if (auto held = weak.lock()) held->press(index);
        });
        if (Dialogs::spotMarker) Dialogs::spotMarker(button, "dialog-" + std::to_string(i));
        buttons_.push_back(button);
    }
    // The session tells before it changes: the rings are read once the change has been made.
    QPointer<DialogButtonRow> self(this);
    // The observer may be called after the row is gone, hence the guarded pointer. It is tested
    // again inside the queued call, because the row can also go between the notice and its
    // delivery.
    session->observe([self](const std::optional<DialogSession::Motion>&) {
        if (self)
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self) self->refresh();
                },
                Qt::QueuedConnection);
    });
    // Sets the rings for the state the session is in already, without waiting for a first change.
    refresh();
}

// A button's own hint includes the room for its ring on both sides, which is taken off here so
// that only the capsules count. Capsules 70 and 90 wide give 70 + 90 + 8 = 168.
QSize DialogButtonRow::sizeHint() const {
    int w = 0;
    for (auto* button : buttons_) w += button->sizeHint().width() - 2 * int(FillButtonStyle::ringOutset);
    // The test for an empty row matters: size() is unsigned, so size() - 1 would wrap round at
    // zero.
    if (!buttons_.empty()) w += 8 * int(buttons_.size() - 1);
    return {w, 36};
}

void DialogButtonRow::refresh() {
    // Once the session is gone no button wears a ring.
    auto session = session_.lock();
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setRing(session && session->ringVisible() && session->focus() == static_cast<int>(i));
}

// Works from the last button back to the first, starting at the row's trailing edge. With that
// edge at 400 and capsules 80 and 60 wide, the last one covers 340 to 400, the edge moves to 332,
// and the first covers 252 to 332.
void DialogButtonRow::place() {
    // Qt requires card_ to be an ancestor of the row for this mapping, however many widgets lie
    // between them.
    const QPoint origin = mapTo(card_, QPoint(0, 0));
    const int outset = static_cast<int>(FillButtonStyle::ringOutset);
    int right = origin.x() + width();
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        const QSize size = (*it)->sizeHint();
        // The visible capsule is what lines up with the row; the widget itself reaches past it by
        // the outset on each side, so the ring has room.
        const int capsule = size.width() - 2 * outset;
        (*it)->setGeometry(right - capsule - outset, origin.y() + (height() - 36) / 2 - outset, size.width(),
                           size.height());
        (*it)->raise();
        right -= capsule + 8;
    }
}

// Qt reports a move only relative to the direct parent. When a widget further up moves, this is
// not called, so the card's resizeEvent calls place() itself.
void DialogButtonRow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    place();
}

void DialogButtonRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool DialogButtonRow::event(QEvent* event) {
    // The row moves with the column it sits in; the buttons follow when the column lays out again.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) place();
    return QWidget::event(event);
}

// --- the card ---

RozaDialog::RozaDialog(QString title, std::optional<QString> message, WindowFit::Rule fit, bool showsClose,
                       std::shared_ptr<DialogSession> session, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), fit_(fit), session_(std::move(session)) {
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(title_);
    header_ = new DialogHeader(title_, message, nullptr);
    row_ = new DialogButtonRow(session_, this);
    column_ = new DialogColumn(header_, content, row_, columnInset, false, this);
    // The row's buttons were made before the column; they stay in front of it.
    for (auto* button : row_->buttons()) button->raise();
    if (showsClose) {
        // The mark's callback shares no ownership of the session; after the session ends the click
        // does nothing.
        std::weak_ptr<DialogSession> weak = session_;
        closeMark_ = new DialogCloseMark(
            [weak] {
                if (auto held = weak.lock()) held->cancel();
            },
            this);
    }
    effect_ = new CardEffect(CardEffect::Surface::drawn, this);
    // The widget takes ownership of the effect, so effect_ is a plain pointer that must not be
    // deleted here. Setting another graphics effect would delete this one and leave effect_
    // dangling.
    setGraphicsEffect(effect_);
}

// Rounded down, so the whole-number width never exceeds what the fit rule gives.
int RozaDialog::cardWidth() const { return static_cast<int>(std::floor(fit_.width(windowRoom(this).width))); }

// The column is measured at the width resizeEvent will give it: a card 400 wide leaves 400 - 48 =
// 352, and the same 48 is added to the column's height.
int RozaDialog::heightForWidth(int width) const {
    const int inner = std::max(0, width - int(2 * padding));
    return column_->heightForWidth(inner) + int(2 * padding);
}

QSize RozaDialog::sizeHint() const {
    const int w = cardWidth();
    return {w, heightForWidth(w)};
}

void RozaDialog::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int p = int(padding);
    // The column goes first, because place() reads where the row stands. The close mark comes last
    // and is raised above both; on a card 400 wide its left edge is at 400 - 24 - 20 = 356.
    column_->setGeometry(p, p, std::max(0, width() - 2 * p), std::max(0, height() - 2 * p));
    row_->place();
    if (closeMark_) {
        closeMark_->move(width() - p - closeMark_->width(), p);
        closeMark_->raise();
    }
}

} // namespace roza

namespace roza {

// A plain QWidget ignores mouse events, which hands them on to its parent; accepting them stops
// them at the card.
void RozaDialog::mousePressEvent(QMouseEvent* event) { event->accept(); }

void RozaDialog::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

} // namespace roza
