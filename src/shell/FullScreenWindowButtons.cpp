#include "shell/FullScreenWindowButtons.h"

#include "desktop/DesktopSettings.h"
#include "kit/design/Colours.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <sstream>

namespace roza {

namespace {

// One title-bar button: a flat circle that fills as the pointer comes over it and darker while
// pressed, with its symbol drawn in the middle.
class TitleBarButton : public QAbstractButton {
public:
    TitleBarButton(FullScreenWindowButtons::Button role, QWidget* parent) : QAbstractButton(parent), role_(role) {
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus); // the keys stay with the page: F11 and Escape leave full screen
        const QString name = role == FullScreenWindowButtons::Button::close ? "Close" : "Exit Full Screen";
        setAccessibleName(name);
        setToolTip(name);
        setFixedSize(FullScreenWindowButtons::buttonSize, FullScreenWindowButtons::buttonSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColourToken& fill =
            isDown() ? Colours::fillPressed : (underMouse() ? Colours::fillHover : Colours::fillRest);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill.color());
        painter.drawEllipse(QRectF(rect()));
        QPen pen(Colours::foreground.color(), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QPointF c = QRectF(rect()).center();
        if (role_ == FullScreenWindowButtons::Button::close) {
            const double r = 4;
            painter.drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
            painter.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
            return;
        }
        // Restore: a window in front of another, as the desktop's own "leave full screen" shows.
        painter.drawRect(QRectF(c.x() - 4.5, c.y() - 2, 6.5, 6.5));
        QPainterPath behind;
        behind.moveTo(c.x() - 2, c.y() - 2);
        behind.lineTo(c.x() - 2, c.y() - 4.5);
        behind.lineTo(c.x() + 4.5, c.y() - 4.5);
        behind.lineTo(c.x() + 4.5, c.y() + 2);
        behind.lineTo(c.x() + 2, c.y() + 2);
        painter.drawPath(behind);
    }

private:
    FullScreenWindowButtons::Button role_;
};

// The names of one side of a GNOME button layout, in order ("minimize,maximize,close").
std::vector<std::string> namesOf(const std::string& side) {
    std::vector<std::string> names;
    std::stringstream words(side);
    for (std::string name; std::getline(words, name, ',');) {
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

} // namespace

FullScreenWindowButtons::Order FullScreenWindowButtons::orderFor(const std::optional<std::string>& layout) {
    Order order; // close at the right, leave full screen before it
    if (!layout) return order;
    const auto colon = layout->find(':');
    const std::vector<std::vector<std::string>> sides{namesOf(layout->substr(0, colon)),
                                                      colon == std::string::npos ? std::vector<std::string>{}
                                                                                 : namesOf(layout->substr(colon + 1))};
    for (std::size_t at = 0; at < sides.size(); ++at) {
        const std::vector<std::string>& names = sides[at];
        const auto close = std::find(names.begin(), names.end(), "close");
        if (close == names.end()) continue;
        order.leading = at == 0;
        const auto maximize = std::find(names.begin(), names.end(), "maximize");
        const bool leaveFirst =
            maximize != names.end() ? maximize < close : !order.leading; // else on close's inner side
        order.buttons = leaveFirst ? std::vector<Button>{Button::leaveFullScreen, Button::close}
                                   : std::vector<Button>{Button::close, Button::leaveFullScreen};
        return order;
    }
    return order;
}

const char* FullScreenWindowButtons::actionName(Button button) {
    return button == Button::close ? "close" : "leave full screen";
}

QSize FullScreenWindowButtons::groupSize(std::size_t count) {
    const int n = int(count);
    return {n == 0 ? 0 : n * buttonSize + (n - 1) * gap, buttonSize};
}

const FullScreenWindowButtons::Order& FullScreenWindowButtons::desktopOrder() {
    static const Order order = orderFor(DesktopSettings::titleBarButtonLayout());
    return order;
}

FullScreenWindowButtons::FullScreenWindowButtons(QWidget* parent)
    : QWidget(parent), leave_(new TitleBarButton(Button::leaveFullScreen, this)),
      close_(new TitleBarButton(Button::close, this)) {
    setAccessibleName("Window buttons");
    connect(leave_, &QAbstractButton::clicked, this, [this] { window()->showNormal(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { window()->close(); });
    arrange();
}

void FullScreenWindowButtons::setOrder(Order order) {
    if (order == order_) return;
    order_ = std::move(order);
    arrange();
    updateGeometry();
}

QAbstractButton* FullScreenWindowButtons::button(Button which) const {
    return which == Button::close ? close_ : leave_;
}

QRect FullScreenWindowButtons::buttonFrame(std::size_t index) const {
    const int y = (height() - buttonSize) / 2;
    return {int(index) * (buttonSize + gap), std::max(0, y), buttonSize, buttonSize};
}

void FullScreenWindowButtons::arrange() {
    for (std::size_t at = 0; at < order_.buttons.size(); ++at) button(order_.buttons[at])->setGeometry(buttonFrame(at));
}

} // namespace roza
