#pragma once

// A control declares its tooltip with an anchor: the anchor watches the pointer over the control
// and asks the tooltip service to show and take down the one tooltip, telling it where the control
// is and how much room there is. It never takes a click or a drag from the control.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace roza {

class Tooltips;

class TooltipAnchor : public QObject {
public:
    // Attaches an anchor to `control` (which owns it); `service` is the one tooltip service unless a
    // check gives its own.
    TooltipAnchor(QWidget* control, std::optional<QString> text, std::optional<QString> shortcut,
                  Tooltips* service = nullptr);
    ~TooltipAnchor() override;

    // A new description. An empty or absent text lets the tooltip go; an open tooltip keeps its
    // text until it is next shown.
    void update(std::optional<QString> text, std::optional<QString> shortcut);

    // "tip-" and a number of this anchor's own.
    const std::string& owner() const { return owner_; }
    const std::optional<QString>& text() const { return text_; }

    // The control's rectangle on the screen; none when it is gone, hidden or a menu owns the pointer.
    std::optional<QRectF> anchorRect() const;
    // The room the bubble stays in: the visible part of the control's screen met with its window, as
    // the menus reckon it.
    QRectF room() const;

    // While a menu is open only anchors inside menu cards show tooltips. The menus tell the anchors
    // through these.
    struct MenuGate {
        std::function<bool()> menuOpen;
        std::function<bool(const QWidget*)> inMenuPanel;
    };
    static MenuGate& menuGate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hoverBegan();
    // Watches the control's window for its state changes while the pointer rests on the control.
    void watchWindow(QWidget* window);
    // The pointer left: the tooltip goes and the window is watched no more.
    void leave();
    bool blockedByMenu() const;
    Tooltips& service() const;

    QPointer<QWidget> control_;
    QPointer<QWidget> window_;
    std::optional<QString> text_;
    std::optional<QString> shortcut_;
    std::string owner_;
    Tooltips* service_;
};

} // namespace roza
