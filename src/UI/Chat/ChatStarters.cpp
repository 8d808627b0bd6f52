#include "UI/Chat/ChatStarters.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/TextStyle.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"

#include <QMouseEvent>
#include <QPainter>

namespace roza {

namespace {

constexpr double kSide = 8; // the block's inset, and the rows' and the invitation's own

const QString& inviteTitle() {
    static const QString text = QStringLiteral("Ask about your library");
    return text;
}
const QString& inviteLine() {
    static const QString text = QStringLiteral("Or about anything else on your mind");
    return text;
}

double inviteHeight() { return TextStyle::headline.lineHeight + 4 + TextStyle::callout.lineHeight; }

} // namespace

const std::vector<std::string>& ChatStarters::questions() {
    static const std::vector<std::string> starters = {"Show me the posters I saved",
                                                      "Anything with the word invoice in it"};
    return starters;
}

ChatStarters::ChatStarters(ChatScreenModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("chatStarters");
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(inviteTitle() + ". " + inviteLine());
}

double ChatStarters::blockHeight() {
    const double rows = double(questions().size()) * rowHeight + double(questions().size() - 1) * rowGap;
    return inviteHeight() + 12 + rows + 16;
}

double ChatStarters::rowsTop() const { return inviteHeight() + 12; }

QRectF ChatStarters::rowFrame(std::size_t row) const {
    return QRectF(kSide, rowsTop() + double(row) * (rowHeight + rowGap), std::max(0.0, width() - 2 * kSide), rowHeight);
}

bool ChatStarters::lit(std::size_t row) const {
    return hover_ == row || (row < questions().size() && ChatRail::forcedHovered(questions()[row]));
}

std::optional<std::size_t> ChatStarters::rowAt(QPointF point) const {
    for (std::size_t row = 0; row < questions().size(); ++row)
        if (rowFrame(row).contains(point)) return row;
    return std::nullopt;
}

void ChatStarters::sendRow(std::size_t row) {
    if (row < questions().size()) model_.send(questions()[row]);
}

void ChatStarters::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inner = std::max(0.0, width() - 4 * kSide);
    TextStyle::headline.draw(painter, QRectF(2 * kSide, 0, inner, TextStyle::headline.lineHeight), inviteTitle(),
                             Colours::gray12.color());
    TextStyle::callout.draw(painter,
                            QRectF(2 * kSide, TextStyle::headline.lineHeight + 4, inner, TextStyle::callout.lineHeight),
                            inviteLine(), Colours::textTertiary.color());
    for (std::size_t row = 0; row < questions().size(); ++row) {
        const QRectF frame = rowFrame(row);
        const bool on = lit(row);
        if (on) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Colours::fillHover.color());
            painter.drawRoundedRect(frame, 8, 8);
        }
        const QRectF glyph(frame.left() + kSide, frame.center().y() - 7, 14, 14);
        Icon{IconDrawing::arrowRight(), 14, true}.paint(painter, glyph,
                                                        (on ? Colours::primaryInk : Colours::secondaryInk).color());
        const TextStyle& style = TextStyle::callout;
        const double left = glyph.right() + 8;
        const double room = std::max(0.0, frame.right() - kSide - left);
        const QString title =
            QFontMetricsF(style.font()).elidedText(QString::fromStdString(questions()[row]), Qt::ElideRight, room);
        style.draw(painter, QRectF(left, frame.center().y() - style.lineHeight / 2, room, style.lineHeight), title,
                   (on ? Colours::gray12 : Colours::gray11).color());
    }
}

void ChatStarters::mouseMoveEvent(QMouseEvent* event) {
    const auto row = rowAt(event->position());
    if (row == hover_) return;
    hover_ = row;
    update();
}

void ChatStarters::leaveEvent(QEvent*) {
    if (!hover_) return;
    hover_.reset();
    update();
}

void ChatStarters::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rowAt(event->position())) event->ignore();
}

void ChatStarters::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (const auto row = rowAt(event->position())) sendRow(*row);
}

} // namespace roza
