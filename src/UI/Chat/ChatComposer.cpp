/*
 * Lays out and paints a one-line chat bar and passes its input to the chat model. Typing goes into
 * the model, and the model's change signal comes back through refresh(), which sets the field's
 * text, what is enabled and the labels. The buttons, their key stops and Return share send() and
 * stopOrDictate(), so each action has one path. The glyph buttons read the model or their own
 * state as they paint, so a change of state has to be followed by a repaint.
 */
#include "UI/Chat/ChatComposer.h"

#include "kit/AccessibleRole.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/FocusStop.h"
#include "kit/ScreenKit.h"
#include "UI/Chat/ChatScreenModel.h"
#include "UI/Inspector/PanelBlocks.h"
#include "UI/Screens/ScreenSpots.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace roza {

// A primary button keeps one ink in every state, even disabled; hover changes the ink of plain
// buttons only.
const ColourToken& GlyphButtonStyle::ink() const {
    if (primary) return Colours::onFill;
    return hover ? Colours::gray12 : Colours::gray10;
}

// The order of the tests decides: disabled wins over everything, then pressed over hover. A null
// result means no plate is painted.
const ColourToken* GlyphButtonStyle::fill(bool pressedNow) const {
    const bool pressed = enabled && pressedNow;
    if (!enabled) return primary ? &Colours::gray8 : nullptr;
    if (pressed) return primary ? &Colours::blue11 : &Colours::fillPressed;
    if (hover) return primary ? &Colours::blue10 : &Colours::fillHover;
    return primary ? &Colours::blue9 : nullptr;
}

namespace {

// Draws a glyph button of the style around `glyph`, drawn in the style's ink.
void paintGlyphButton(QPainter& painter, const QRectF& rect, const PanelButton& button, bool primary,
                      const std::function<void(QPainter&, const QRectF&, const QColor&)>& glyph) {
    const bool enabled = button.isEnabled();
    const GlyphButtonStyle style{primary, enabled, enabled && button.hovering()};
    // Set before the plate and the glyph, so both fade together.
    painter.setOpacity(style.opacity());
    if (const ColourToken* fill = style.fill(button.pressed())) {
        painter.fillPath(Shapes::continuousRect(rect, GlyphButtonStyle::corner), fill->color());
    }
    glyph(painter, rect, style.ink().color());
}

} // namespace

bool& ChatComposer::forcedRing() {
    // One flag shared by all composers; a change shows at their next paint.
    static bool forced = false;
    return forced;
}

const QPainterPath& ChatComposer::sendArrow() {
    // The points span 1 to 11 across and 1 to 13 down, so a round stroke 2 wide fills 0 to 12 by 0
    // to 14.
    static const QPainterPath path = toPainterPath(pathFromSVG("M6 13V1M11 6L6 1L1 6"));
    return path;
}

ChatComposer::ChatComposer(ChatScreenModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("chatComposer");
    // One container a screen reader enters, holding the field and the two buttons as they are.
    AccessibleRole::set(this, QAccessible::Grouping);
    setAccessibleName(QStringLiteral("Chat box"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    field_ = new PlaceholderField(QStringLiteral("Ask Roza anything\u2026"), TextStyle::bodyLarge, this);
    field_->setObjectName("chatField");
    // The composer paints the focus border itself, so it has to hear of the field's focus changes.
    field_->installEventFilter(this);
    // textEdited fires for the user's edits but not for setText(), so refresh() can write the
    // field without feeding the text back to the model.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { model_.setInput(text.toStdString()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { send(); });

    dictate_ = new PanelButton(
        [this](QPainter& painter, const QRectF& rect, const PanelButton& button) {
            paintGlyphButton(painter, rect, button, false, [this](QPainter& p, const QRectF& r, const QColor& ink) {
                // Asked at each paint, so the glyph follows the model without a copy of the
                // streaming state here.
                if (model_.streaming()) {
                    const QRectF square(r.center() - QPointF(5, 5), QSizeF(10, 10));
                    p.fillPath(Shapes::continuousRect(square, 2), ink);
                } else {
                    Icon{IconDrawing::mic(), 18, true}.paint(p, QRectF(r.center() - QPointF(9, 9), QSizeF(18, 18)),
                                                             ink);
                }
            });
        },
        [this] { stopOrDictate(); }, this);
    dictate_->setObjectName("chatDictate");
    send_ = new PanelButton(
        [](QPainter& painter, const QRectF& rect, const PanelButton& button) {
            paintGlyphButton(painter, rect, button, true, [](QPainter& p, const QRectF& r, const QColor& ink) {
                const QRectF box(r.center() - QPointF(5, 6), QSizeF(10, 12));
                p.save();
                p.translate(box.topLeft());
                // Scales by 10/12 across and 12/14 down; the pen scales too, so its width of 2
                // comes out at about 1.7.
                p.scale(box.width() / 12, box.height() / 14);
                QPen pen(ink, 2);
                pen.setCapStyle(Qt::RoundCap);
                pen.setJoinStyle(Qt::RoundJoin);
                pen.setMiterLimit(10);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawPath(sendArrow());
                p.restore();
            });
        },
        [this] { send(); }, this);
    send_->setObjectName("chatSend");
    send_->setAccessibleName(QStringLiteral("Send"));
    send_->setStop({"panel.ask-send", KeyFocus::Area::panel, KeyFocus::Kind::press([this] { send(); }),
                    FocusRingShape::rounded(4), false, false});
    dictate_->setStop({"panel.ask-dictate", KeyFocus::Area::panel, KeyFocus::Kind::press([this] { stopOrDictate(); }),
                       FocusRingShape::rounded(4), false, false});
    // Attached in still frames too, where the kit's stops register nothing.
    QPointer<PlaceholderField> field(field_);
    // The callback holds a guarded pointer, so it does nothing once the field is destroyed.
    fieldStop_ = FocusStop::attach(field_, {"panel.ask", KeyFocus::Area::panel, KeyFocus::Kind::take([field] {
                                                if (field) field->setFocus(Qt::OtherFocusReason);
                                            }),
                                            std::nullopt, false, true});
    ScreenSpots::mark(this, "composer");
    connect(&model_, &ChatScreenModel::changed, this, [this](ChatScreenModel::Field field) {
        using F = ChatScreenModel::Field;
        if (field == F::input || field == F::streaming || field == F::phase) refresh();
    });
    // The signal tells only of later changes, so the first state is read here.
    refresh();
}

ChatComposer::~ChatComposer() = default;

bool ChatComposer::typing() const { return field_->hasFocus(); }

// An offer of 800 by 50 at 0, 0 gives a bar 600 by 36 at 100, 7. The height is fixed: a lower
// offer leaves the bar sticking out equally above and below.
QRectF ChatComposer::barIn(const QRectF& offered) {
    const double width = std::min(offered.width(), mostWidth);
    return QRectF(offered.left() + (offered.width() - width) / 2, offered.top() + (offered.height() - barHeight) / 2,
                  width, barHeight);
}

QRectF ChatComposer::bar() const { return barIn(QRectF(rect())); }

// Takes the text from the field and checks nothing, so Return can hand the model an empty string.
void ChatComposer::send() { model_.send(field_->text().toStdString()); }

void ChatComposer::stopOrDictate() {
    QPointer<PlaceholderField> field(field_);
    model_.stopOrDictate([field] {
        if (field) field->setFocus(Qt::OtherFocusReason);
    });
}

void ChatComposer::refresh() {
    const bool ready = model_.phase() == ChatPhase::ready;
    const bool streaming = model_.streaming();
    const QString input = QString::fromStdString(model_.input());
    // Setting equal text would still move the caret to the end and drop the undo history, which
    // would disturb typing in mid-line.
    if (field_->text() != input) field_->setText(input);
    field_->setEnabled(ready && !streaming);
    fieldStop_->setEnabled(ready && !streaming);
    // Stays on while streaming whatever the phase, so a running answer can be stopped; dictation
    // needs the ready phase.
    dictate_->setEnabled(streaming || ready);
    if (auto* stop = dictate_->stop()) stop->setEnabled(streaming || ready);
    send_->setEnabled(model_.canSend());
    if (auto* stop = send_->stop()) stop->setEnabled(model_.canSend());
    const QString label = streaming ? QStringLiteral("Stop response") : QStringLiteral("Dictate");
    dictate_->setAccessibleName(label);
    dictate_->setTooltip(streaming ? QStringLiteral("Stop") : QStringLiteral("Dictate"));
    // Needed because the glyph depends on the model's streaming, which the button does not track.
    dictate_->update();
    send_->update();
    update();
}

// Works from the right edge inwards. In a bar 600 by 36 at 0, 0 both buttons sit 4 down, send at
// 568 and dictate at 536, which leaves the field 524 wide from 8. Below a width of 76 the field
// shrinks to nothing.
void ChatComposer::resizeEvent(QResizeEvent*) {
    const QRectF bar = this->bar();
    const double side = GlyphButtonStyle::side;
    const double top = bar.top() + (bar.height() - side) / 2;
    const QRectF send(bar.right() - 4 - side, top, side, side);
    const QRectF dictate(send.left() - 4 - side, top, side, side);
    send_->setGeometry(send.toRect());
    dictate_->setGeometry(dictate.toRect());
    const double fieldLeft = bar.left() + 8;
    const double fieldHeight = TextStyle::bodyLarge.lineHeight + 4;
    field_->setGeometry(QRectF(fieldLeft, bar.top() + (bar.height() - fieldHeight) / 2,
                               std::max(0.0, dictate.left() - 4 - fieldLeft), fieldHeight)
                            .toRect());
}

void ChatComposer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = this->bar();
    painter.fillPath(Shapes::continuousRect(bar, corner), Colours::fillRest.color());
    // The path is inset by half the line's width, and its corner with it, so the 1 wide border
    // lies wholly inside the bar.
    if (typing() || forcedRing())
        painter.strokePath(Shapes::continuousRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), corner - 0.5),
                           QPen(Colours::focusRing.color(), 1));
}

void ChatComposer::mousePressEvent(QMouseEvent* event) {
    // Gets presses on the bar around its children. Others are ignored and so pass to the parent;
    // one on the bar is kept even while the field is disabled.
    if (event->button() != Qt::LeftButton || !bar().contains(event->position())) return event->ignore();
    if (field_->isEnabled()) field_->setFocus(Qt::MouseFocusReason);
}

bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
    // Only schedules a repaint; the event itself goes on to the field.
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

} // namespace roza
