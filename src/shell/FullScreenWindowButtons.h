#pragma once

// The window's own title-bar buttons while it is in full screen, where the desktop shows no title
// bar: leave full screen and close, drawn as the desktop's title-bar buttons are (flat round
// buttons with a symbol) and on its side and in its order, as its button layout says (GNOME's
// "button-layout"; close at the right where the desktop tells none). They stand in the bar that
// comes down from the screen's top edge (FullScreenTopBar).

#include <QAbstractButton>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace roza {

class FullScreenWindowButtons : public QWidget {
    Q_OBJECT
public:
    enum class Button { leaveFullScreen, close };
    static constexpr int buttonSize = 24;
    static constexpr int gap = 6;

    // The buttons in the order they stand, and whether they stand at the leading (left) end.
    struct Order {
        bool leading = false;
        std::vector<Button> buttons{Button::leaveFullScreen, Button::close};
        friend bool operator==(const Order&, const Order&) = default;
    };
    // The order for a GNOME button layout ("appmenu:minimize,maximize,close"): the side of the
    // colon close is on; leave full screen where maximize stands, else beside close on the inner
    // side. A layout without close, or none, gives close at the right.
    static Order orderFor(const std::optional<std::string>& layout);
    // What a button does, as the full-screen check names it: "leave full screen", "close".
    static const char* actionName(Button button);
    // The buttons' size together, in a row `gap` apart.
    static QSize groupSize(std::size_t count = 2);

    explicit FullScreenWindowButtons(QWidget* parent = nullptr);

    // The desktop's order, as it last said it (DesktopSettings::readTitleBarsAhead).
    static Order desktopOrder();
    void setOrder(Order order);
    const Order& order() const { return order_; }
    // The button that does `button`'s work.
    QAbstractButton* button(Button button) const;
    // Where the button at `index` of the order stands in the group.
    QRect buttonFrame(std::size_t index) const;

    QSize sizeHint() const override { return groupSize(order_.buttons.size()); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    void arrange();

    Order order_;
    QAbstractButton* leave_;
    QAbstractButton* close_;
};

} // namespace roza
