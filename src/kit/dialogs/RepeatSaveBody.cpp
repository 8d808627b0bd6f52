/*
 * Draws pairs of cards, saved copy beside new one, and lets a click choose one side for all pairs
 * at once. The choice lives in a shared pick object: a click changes it, its signal repaints the
 * cards, and whoever else holds the object can read the result. Card sizes come from the room the
 * window offers, not from the widget's own height, and are worked out afresh whenever needed.
 * Painting, hit testing and the reported spots all use the same card rectangle, so they stay in
 * step.
 */
#include "kit/dialogs/RepeatSaveBody.h"

#include "kit/design/Colours.h"
#include "kit/design/Shapes.h"
#include "kit/design/TextStyle.h"
#include "kit/dialogs/DialogAccessibility.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/Sounds.h"
#include "kit/WindowRoomReader.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The limit of three is also written out in rows(), in the subtraction of moreLine and in the
// tests for 4 or more pairs; all must change together.
constexpr double shownRows = 3;
constexpr double rowGap = 8;
constexpr double sideGap = 8;
constexpr double margin = 8;
constexpr double labelHeight = 32; // bodyEmphasis 18 + caption 14
constexpr double mark = 16;

double lineBox(const TextStyle& style) { return std::max(style.lineHeight, style.naturalLineHeight()); }

QString sideTitle(RepeatSaveChoice side) {
    return side == RepeatSaveChoice::keep ? QStringLiteral("Saved") : QStringLiteral("New");
}

// The current time is read at each drawing.
QString secondLine(const RepeatSavePair& pair, RepeatSaveChoice side) {
    return side == RepeatSaveChoice::keep
               ? QString::fromStdString(RepeatSaveBody::whenLine(pair.savedAt, std::chrono::system_clock::now()))
               : QStringLiteral("Just now");
}

// Only for 4 pairs or more: 5 give "and 2 more", while fewer than 3 would wrap the unsigned
// subtraction.
QString moreLine(std::size_t pairs) { return QStringLiteral("and %1 more").arg(static_cast<qulonglong>(pairs - 3)); }

} // namespace

void RepeatSavePick::setChoice(RepeatSaveChoice choice) {
    // Signals only a real change, so setting the same side again causes no repaint.
    if (choice == choice_) return;
    choice_ = choice;
    emit changed();
}

std::string RepeatSaveBody::whenLine(std::optional<std::chrono::system_clock::time_point> savedAt,
                                     std::chrono::system_clock::time_point now) {
    if (!savedAt) return "Already here";
    const double seconds = std::chrono::duration<double>(now - *savedAt).count();
    // Counts full spans of 24 hours, not calendar dates: something saved 20 hours ago is "Today"
    // even if midnight has passed. A time in the future gives a negative count and reads "Today"
    // as well.
    const long long days = static_cast<long long>(std::floor(seconds / 86400));
    if (days < 1) return "Today";
    if (days == 1) return "Yesterday";
    if (days < 30) return std::to_string(days) + " days ago";
    // Rounds to the nearest 30-day month: 44 days give 1 and read "Last month", 45 give 2 and read
    // "2 months ago".
    const long long months = static_cast<long long>(std::floor(static_cast<double>(days) / 30 + 0.5));
    if (months < 2) return "Last month";
    return std::to_string(months) + " months ago";
}

// Shares out the height left by the window among the rows, counted as at least 1 and at most 3.
// The fixed parts of the card come off first, then each row's label and margins.
double RepeatSaveBody::pictureHeight(std::size_t pairs, const WindowRoom& room) {
    const double rows = std::max(1.0, std::min(static_cast<double>(pairs), shownRows));
    const double available = std::max(room.height - 64, 160.0);
    // The card's title, its gap, the message, padding, the buttons and the column's two gaps.
    const double fixed =
        rowGap * (rows - 1) + (TextStyle::dialogTitle.lineHeight + 4 + TextStyle::body.lineHeight + 48 + 36 + 32);
    const double perRow =
        (available - fixed) / rows - (TextStyle::bodyEmphasis.lineHeight + 24 + TextStyle::caption.lineHeight);
    // In a low window the result stops at 72 instead of shrinking further.
    return std::floor(std::max(perRow, 72.0));
}

double RepeatSaveBody::boxHeight(std::size_t pairs, const WindowRoom& room) {
    const double cardWidth = std::min(room.width - 64, 420.0);
    const double sideWidth = (cardWidth - 48 - sideGap) * 0.5;
    // In a room 800 wide the card is 420, a side (420 - 48 - 8) / 2 = 182 and the cap 166 ×
    // 0.9375, floored to 155. As the card never exceeds 420, no box is higher than 155. The cap
    // also beats the minimum of 72: a room 300 wide gives 69. It reaches zero at a width of 152.
    const double widthCap = std::floor((sideWidth - 2 * margin) * 0.9375);
    // A room too narrow for any picture keeps a box of no height rather than a negative one.
    return std::max(0.0, std::min(pictureHeight(pairs, room), widthCap));
}

void RepeatSaveBody::choose(RepeatSavePick& pick, RepeatSaveChoice side) {
    // Returns before the sound, so clicking the side already picked stays silent; the check inside
    // setChoice would come too late for that.
    if (pick.choice() == side) return;
    Sounds::onMain([](Sounds& sounds) { sounds.playSound(Sounds::Sound::toggle, 1.0); });
    pick.setChoice(side);
}

RepeatSaveBody::RepeatSaveBody(std::vector<RepeatSavePair> pairs, std::shared_ptr<RepeatSavePick> pick, QWidget* parent)
    : QWidget(parent), pairs_(std::move(pairs)), pick_(std::move(pick)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tells a layout to ask heightForWidth for the height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A new pick changes only colours and marks, never sizes, so a repaint is enough.
    QObject::connect(pick_.get(), &RepeatSavePick::changed, this, [this] { update(); });
    DialogAccessibility::install();
}

QString RepeatSaveBody::cardLabel(std::size_t row, RepeatSaveChoice side) const {
    // Checked against the shown rows, not the pairs: with 5 pairs, row 3 has data but no card, and
    // its label is empty.
    if (row >= rows()) return {};
    return sideTitle(side) + QStringLiteral(", ") + secondLine(pairs_[row], side);
}

std::size_t RepeatSaveBody::rows() const { return std::min<std::size_t>(pairs_.size(), 3); }

double RepeatSaveBody::box() const { return boxHeight(pairs_.size(), windowRoom(this)); }

// The width is ignored, because the box height comes from the window's room. With a box of 155 a
// card is 155 + 24 + 32 = 211 high, and three rows take 3 × 211 + 16 = 649, plus the line for the
// rest when there are more pairs. No pairs give 0.
int RepeatSaveBody::heightForWidth(int) const {
    const double n = static_cast<double>(rows());
    double h = n * (box() + margin * 3 + labelHeight) + rowGap * std::max(0.0, n - 1);
    if (pairs_.size() >= 4) h += rowGap + lineBox(TextStyle::caption);
    return static_cast<int>(std::ceil(h));
}

QSize RepeatSaveBody::sizeHint() const {
    const int w = std::max(1, width());
    return {w, heightForWidth(w)};
}

QRectF RepeatSaveBody::sideCard(std::size_t row, RepeatSaveChoice side) const {
    // At a width of 372 each card is 182 wide and the new side starts at 190.
    const double cardWidth = std::max(0.0, (width() - sideGap) / 2.0);
    const double cardHeight = box() + margin * 3 + labelHeight;
    const double x = side == RepeatSaveChoice::keep ? 0 : cardWidth + sideGap;
    return {x, static_cast<double>(row) * (cardHeight + rowGap), cardWidth, cardHeight};
}

std::optional<std::pair<std::size_t, RepeatSaveChoice>> RepeatSaveBody::cardAt(QPointF point) const {
    for (std::size_t row = 0; row < rows(); ++row)
        for (auto side : {RepeatSaveChoice::keep, RepeatSaveChoice::replace})
            if (Shapes::continuousRect(sideCard(row, side), 12).contains(point)) return std::pair{row, side};
    return std::nullopt;
}

void RepeatSaveBody::paintCard(QPainter& painter, const QRectF& card, const RepeatSavePair& pair,
                               RepeatSaveChoice side) const {
    const bool picked = pick_->choice() == side;
    const bool saved = side == RepeatSaveChoice::keep;
    const QRectF pictureBox(card.left() + margin, card.top() + margin, std::max(0.0, card.width() - 2 * margin), box());
    // The clip set below must end with the picture, or the label and border would be cut to the
    // picture box; restore lifts it.
    painter.save();
    const QPainterPath clip = Shapes::continuousRect(pictureBox, 6);
    painter.setClipPath(clip);
    painter.fillRect(pictureBox, Colours::gray4.color());
    const std::optional<QImage>& picture = saved ? pair.saved : pair.new_;
    if (picture && !picture->isNull() && pictureBox.height() > 0) {
        // Fits the whole picture inside the box, enlarging small ones too: 400 × 200 in a box of
        // 166 × 155 becomes 166 × 83, centred.
        QSizeF fitted = QSizeF(picture->size()).scaled(pictureBox.size(), Qt::KeepAspectRatio);
        const QRectF target(pictureBox.center().x() - fitted.width() / 2, pictureBox.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *picture);
    } else {
        Icon{pair.kindIcon, 16, true}.paint(painter, pictureBox, Colours::secondaryInk.color());
    }
    painter.restore();

    const double labelTop = pictureBox.bottom() + margin;
    const QRectF markBox(card.left() + margin, labelTop + (labelHeight - mark) / 2, mark, mark);
    if (picked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Colours::blue9.color());
        painter.drawEllipse(markBox);
        painter.setBrush(Colours::onFill.color());
        painter.drawEllipse(QRectF(markBox.center().x() - 3, markBox.center().y() - 3, 6, 6));
    } else {
        painter.setPen(QPen(Colours::gray8.color(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Drawn in by half the pen's width, so the ring's outer edge matches the filled disc of a
        // picked card.
        painter.drawEllipse(markBox.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    const double textLeft = markBox.right() + 8;
    const double textWidth = std::max(1.0, card.right() - margin - textLeft);
    const QString title = sideTitle(side);
    const QString second = secondLine(pair, side);
    TextStyle::bodyEmphasis.draw(painter, QRectF(textLeft, labelTop, textWidth, TextStyle::bodyEmphasis.lineHeight),
                                 title, Colours::gray12.color());
    TextStyle::caption.draw(
        painter,
        QRectF(textLeft, labelTop + TextStyle::bodyEmphasis.lineHeight, textWidth, TextStyle::caption.lineHeight),
        second, Colours::gray10.color());

    // The picked mark leaves its dot colour in the brush; without this reset the border path would
    // be filled and cover the card.
    painter.setBrush(Qt::NoBrush);
    if (picked) {
        painter.setPen(QPen(Colours::blue9.color(), 2));
        // Inset and radius both give way by half the pen, 1 here and 0.5 below, so either border's
        // outer edge keeps the radius of 12 that cardAt tests.
        painter.drawPath(Shapes::continuousRect(card.adjusted(1, 1, -1, -1), 11));
    } else {
        painter.setPen(QPen(Colours::divider.color(), 1));
        painter.drawPath(Shapes::continuousRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    }
}

void RepeatSaveBody::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t row = 0; row < rows(); ++row) {
        for (auto side : {RepeatSaveChoice::keep, RepeatSaveChoice::replace})
            paintCard(painter, sideCard(row, side), pairs_[row], side);
        // Every row's cards tell where they are, a later row's over an earlier one's: one pick answers
        // for every row, so a click check may click any of them.
        if (Dialogs::spotPart) {
            Dialogs::spotPart(this, "repeat-saved", sideCard(row, RepeatSaveChoice::keep));
            Dialogs::spotPart(this, "repeat-new", sideCard(row, RepeatSaveChoice::replace));
        }
    }
    if (pairs_.size() >= 4) {
        // With 4 pairs or more rows() is 3, so this is the last card's bottom; heightForWidth has
        // set aside the same gap and line.
        const double top = sideCard(rows() - 1, RepeatSaveChoice::keep).bottom() + rowGap;
        // The count in digits of equal width.
        TextStyle::caption.drawWithEqualDigits(painter, QPointF(0, top), moreLine(pairs_.size()),
                                               Colours::gray11.color());
    }
}

void RepeatSaveBody::mousePressEvent(QMouseEvent* event) {
    const auto hit = cardAt(event->position());
    // Only the side is remembered, not the row: as one pick answers for every row, a press on one
    // saved card and a release on another still counts. A press between cards stores nothing.
    pressed_ = hit ? std::optional(hit->second) : std::nullopt;
    event->accept();
}

void RepeatSaveBody::mouseReleaseEvent(QMouseEvent* event) {
    const auto hit = cardAt(event->position());
    const auto pressed = pressed_;
    // Cleared at every release, whether or not it picks, so a later release cannot reuse an old
    // press.
    pressed_.reset();
    event->accept();
    if (hit && pressed && hit->second == *pressed) choose(*pick_, hit->second);
}

} // namespace roza
