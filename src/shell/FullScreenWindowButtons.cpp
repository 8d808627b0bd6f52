/*
 * Turns the desktop's button layout text into a side and an order, and places the two buttons by
 * it. The parsing in orderFor needs no widget, and desktopOrder feeds it the desktop's setting. A
 * changed order passed to setOrder is stored and laid out at once, each button at the place of its
 * index.
 */
#include "shell/FullScreenWindowButtons.h"

#include "desktop/DesktopSettings.h"
#include "kit/TitleBarButton.h"

#include <algorithm>
#include <sstream>

namespace roza {

namespace {

// The names of one side of a GNOME button layout, in order ("minimize,maximize,close").
std::vector<std::string> namesOf(const std::string& side) {
    std::vector<std::string> names;
    std::stringstream words(side);
    for (std::string name; std::getline(words, name, ',');) {
        // Spaces go wherever they stand in a name, and empty names, as in "a,,b", are skipped.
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
    // Without a colon, substr(0, npos) takes the whole text as the left side, so a plain "close"
    // puts the buttons at the leading end.
    const std::vector<std::vector<std::string>> sides{namesOf(layout->substr(0, colon)),
                                                      colon == std::string::npos ? std::vector<std::string>{}
                                                                                 : namesOf(layout->substr(colon + 1))};
    // The left side is searched first, so it wins if both sides name close.
    for (std::size_t at = 0; at < sides.size(); ++at) {
        const std::vector<std::string>& names = sides[at];
        const auto close = std::find(names.begin(), names.end(), "close");
        if (close == names.end()) continue;
        order.leading = at == 0;
        const auto maximize = std::find(names.begin(), names.end(), "maximize");
        // For "appmenu:minimize,maximize,close" close is on the right and maximize comes before
        // it, so leave full screen stands first. For "close:" there is no maximize and the side is
        // leading, so close stands first. A maximize on the other side of the colon is not looked
        // at.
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
    // Two buttons take 2 * 24 + 6 = 54; none is a case of its own, as the formula would give -6.
    return {n == 0 ? 0 : n * buttonSize + (n - 1) * gap, buttonSize};
}

FullScreenWindowButtons::Order FullScreenWindowButtons::desktopOrder() {
    return orderFor(DesktopSettings::titleBarButtonLayout());
}

FullScreenWindowButtons::FullScreenWindowButtons(QWidget* parent)
    : QWidget(parent), leave_(new TitleBarButton(TitleBarButton::Role::leaveFullScreen, buttonSize, this)),
      close_(new TitleBarButton(TitleBarButton::Role::close, buttonSize, this)) {
    setAccessibleName("Window buttons");
    connect(leave_, &QAbstractButton::clicked, this, [this] { window()->showNormal(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { window()->close(); });
    arrange();
}

void FullScreenWindowButtons::setOrder(Order order) {
    if (order == order_) return;
    order_ = std::move(order);
    arrange();
    // The size hint follows the number of buttons in the order, so a parent layout has to ask for
    // it again.
    updateGeometry();
}

QAbstractButton* FullScreenWindowButtons::button(Button which) const {
    return which == Button::close ? close_ : leave_;
}

QRect FullScreenWindowButtons::buttonFrame(std::size_t index) const {
    const int y = (height() - buttonSize) / 2;
    // In a group lower than a button y would be negative; the button then starts at the top edge.
    // Index 1 stands at x = 30.
    return {int(index) * (buttonSize + gap), std::max(0, y), buttonSize, buttonSize};
}

void FullScreenWindowButtons::arrange() {
    for (std::size_t at = 0; at < order_.buttons.size(); ++at) button(order_.buttons[at])->setGeometry(buttonFrame(at));
}

} // namespace roza
