#include "UI/Settings/ChoiceControls.h"

#include "design/Colours.h"
#include "design/Shapes.h"
#include "design/TextStyle.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace roza {

bool choiceIsPick(const std::string& id, const std::string& selected) { return id != selected; }

namespace {
constexpr double kSpacing = 16;
constexpr double kCaptionGap = 10;
constexpr double kRingRoom = 4;
} // namespace

PictureChoice::PictureChoice(std::vector<ChoiceOption> options, std::string selected,
                             std::function<void(const std::string&)> pick, QSizeF size, Picture picture, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), selected_(std::move(selected)), pick_(std::move(pick)), size_(size),
      picture_(std::move(picture)) {
    setMouseTracking(true);
    setFixedSize(sizeHint());
}

void PictureChoice::setSelected(const std::string& selected) {
    selected_ = selected;
    update();
}

QRectF PictureChoice::pictureRect(int index) const {
    return QRectF(kRingRoom + index * (size_.width() + kSpacing), kRingRoom, size_.width(), size_.height());
}

QSize PictureChoice::sizeHint() const {
    const double count = double(options_.size());
    const double width = count * size_.width() + std::max(0.0, count - 1) * kSpacing + 2 * kRingRoom;
    const double height = size_.height() + kCaptionGap + TextStyle::caption.lineHeight + 2 * kRingRoom;
    return {int(std::ceil(width)), int(std::ceil(height))};
}

std::optional<int> PictureChoice::tileAt(const QPointF& point) const {
    for (int i = 0; i < int(options_.size()); ++i) {
        QRectF tile = pictureRect(i);
        tile.setHeight(size_.height() + kCaptionGap + TextStyle::caption.lineHeight);
        if (tile.contains(point)) return i;
    }
    return std::nullopt;
}

void PictureChoice::clickAt(const QPointF& point) {
    const auto index = tileAt(point);
    if (!index) return;
    const std::string& id = options_[std::size_t(*index)].id;
    if (choiceIsPick(id, selected_)) pick_(id);
}

void PictureChoice::mouseMoveEvent(QMouseEvent* event) {
    const auto index = tileAt(event->position());
    std::optional<std::string> hover;
    if (index) hover = options_[std::size_t(*index)].id;
    if (hover != hover_) {
        hover_ = hover;
        update();
    }
}

void PictureChoice::leaveEvent(QEvent*) {
    hover_.reset();
    update();
}

void PictureChoice::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) clickAt(event->position());
}

void PictureChoice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < int(options_.size()); ++i) {
        const ChoiceOption& option = options_[std::size_t(i)];
        const QRectF frame = pictureRect(i);
        const bool chosen = option.id == selected_;
        const bool hovered = hover_ == option.id;
        painter.save();
        painter.setClipPath(Shapes::continuousRect(frame, 8));
        if (picture_) picture_(painter, frame, option.id);
        painter.restore();
        // The border lies just outside the picture.
        painter.setPen(QPen(Colours::border.color(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Shapes::continuousRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5));
        if (chosen || hovered) {
            painter.setPen(QPen((chosen ? Colours::primary : Colours::gray7).color(), 2));
            painter.drawPath(Shapes::continuousRect(frame.adjusted(-3, -3, 3, 3), 11));
        }
        TextStyle caption = TextStyle::caption;
        caption.weight = chosen ? TextStyle::Weight::semibold : TextStyle::Weight::regular;
        painter.setFont(caption.font());
        painter.setPen((chosen ? Colours::blue11 : Colours::gray11).color());
        painter.drawText(QRectF(frame.left(), frame.bottom() + kCaptionGap, frame.width(), caption.lineHeight),
                         Qt::AlignCenter, QString::fromStdString(option.title));
    }
}

} // namespace roza
