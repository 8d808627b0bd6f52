/*
 * Paints the invitation and the question rows in a single widget and does its own hit testing.
 * Painting, hovering, clicking and the accessible parts share the rectangles from rowFrame, so
 * what is seen and what can be pressed agree. Mouse moves keep the row under the pointer in
 * hover_, which lit turns into the highlighted look. A mouse release and an accessible press both
 * end in sendRow, which hands the question to the model.
 */
#include "UI/Chat/ChatStarters.h"

#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/PaintedParts.h"
#include "UI/Chat/ChatRail.h"
#include "UI/Chat/ChatScreenModel.h"

#include <QMouseEvent>
#include <QPainter>

namespace roza {

namespace {

// The rows' content and the invitation stand this far in; the rail insets the block itself.
constexpr double kSide = 8;

const QString& inviteTitle() {
    static const QString text = QStringLiteral("Ask about your library");
    return text;
}
const QString& inviteLine() {
    static const QString text = QStringLiteral("Or about anything else on your mind");
    return text;
}

// paintEvent places the second line with the same gap of 4, so the two have to change together.
double inviteHeight() { return TextStyle::headline.lineHeight + 4 + TextStyle::callout.lineHeight; }

} // namespace

// Built on first use and kept, so the returned reference stays valid. blockHeight counts one gap
// fewer than there are rows and so relies on at least one question.
const std::vector<std::string>& ChatStarters::questions() {
    static const std::vector<std::string> starters = {"Show me the posters I saved",
                                                      "Anything with the word invoice in it"};
    return starters;
}

ChatStarters::ChatStarters(ChatScreenModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("chatStarters");
    // Without tracking, moves arrive only while a button is held and hovering would light nothing.
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The invitation reads as one text, each row as a button that sends its question.
    PaintedParts::expose(this, QAccessible::Grouping, QString(), [this] {
        std::vector<PaintedPart> parts;
        PaintedPart invite;
        invite.id = "invite";
        invite.name = inviteTitle() + ". " + inviteLine();
        invite.role = QAccessible::StaticText;
        invite.frame = QRectF(kSide, 0, std::max(0.0, width() - 2 * kSide), inviteHeight());
        parts.push_back(std::move(invite));
        for (std::size_t row = 0; row < questions().size(); ++row) {
            PaintedPart button;
            button.id = questions()[row];
            button.name = QString::fromStdString(questions()[row]);
            button.frame = rowFrame(row);
            // The row is captured by value because the press can come long after this loop has
            // ended.
            button.press = [this, row] { sendRow(row); };
            parts.push_back(std::move(button));
        }
        return parts;
    });
}

double ChatStarters::blockHeight() {
    // Two rows of 32 with one gap of 2 give 66; with the 12 above and 16 below, that is 94 plus
    // the invitation.
    const double rows = double(questions().size()) * rowHeight + double(questions().size() - 1) * rowGap;
    return inviteHeight() + 12 + rows + 16;
}

double ChatStarters::rowsTop() const { return inviteHeight() + 12; }

QRectF ChatStarters::rowFrame(std::size_t row) const {
    return QRectF(0, rowsTop() + double(row) * (rowHeight + rowGap), width(), rowHeight);
}

bool ChatStarters::lit(std::size_t row) const {
    // An empty hover_ equals no row. The bounds check comes first so that questions() is not
    // indexed past its end.
    return hover_ == row || (row < questions().size() && ChatRail::forcedHovered(questions()[row]));
}

// The gap between rows belongs to neither: 33 points below the first row's top gives no row, since
// the next starts at 34.
std::optional<std::size_t> ChatStarters::rowAt(QPointF point) const {
    for (std::size_t row = 0; row < questions().size(); ++row)
        if (rowFrame(row).contains(point)) return row;
    return std::nullopt;
}

void ChatStarters::sendRow(std::size_t row) {
    // A row past the end is ignored.
    if (row < questions().size()) model_.send(questions()[row]);
}

void ChatStarters::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double inner = std::max(0.0, width() - 2 * kSide);
    TextStyle::headline.draw(painter, QRectF(kSide, 0, inner, TextStyle::headline.lineHeight), inviteTitle(),
                             Colours::gray12.color());
    TextStyle::callout.draw(painter,
                            QRectF(kSide, TextStyle::headline.lineHeight + 4, inner, TextStyle::callout.lineHeight),
                            inviteLine(), Colours::textTertiary.color());
    for (std::size_t row = 0; row < questions().size(); ++row) {
        const QRectF frame = rowFrame(row);
        const bool on = lit(row);
        // The plate goes down first so the arrow and the title are drawn over it.
        if (on) painter.fillPath(Shapes::continuousRect(frame, 8), Colours::fillHover.color());
        const QRectF glyph(frame.left() + kSide, frame.center().y() - 7, 14, 14);
        Icon{IconDrawing::arrowRight(), 14, true}.paint(painter, glyph,
                                                        (on ? Colours::primaryInk : Colours::secondaryInk).color());
        const TextStyle& style = TextStyle::callout;
        const double left = glyph.right() + 8;
        // In a block 300 wide the arrow spans 8 to 22 and the title starts at 30, leaving 262
        // before it is elided.
        const double room = std::max(0.0, frame.right() - kSide - left);
        const QString title =
            QFontMetricsF(style.font()).elidedText(QString::fromStdString(questions()[row]), Qt::ElideRight, room);
        style.draw(painter, QRectF(left, frame.center().y() - style.lineHeight / 2, room, style.lineHeight), title,
                   (on ? Colours::gray12 : Colours::gray11).color());
    }
}

void ChatStarters::mouseMoveEvent(QMouseEvent* event) {
    const auto row = rowAt(event->position());
    // Repaints only when the row changes, not on every move within it; entering a gap clears the
    // highlight.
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
    // An ignored press passes on to the parent. An accepted one makes Qt deliver the matching
    // release here.
    if (event->button() != Qt::LeftButton || !rowAt(event->position())) event->ignore();
}

void ChatStarters::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The row under the release point decides, so letting go in a gap or outside the block sends
    // nothing.
    if (const auto row = rowAt(event->position())) sendRow(*row);
}

} // namespace roza
