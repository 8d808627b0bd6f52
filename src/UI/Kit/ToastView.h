#pragma once

// The views of a toast stack: a column of dark frosted cards at the bottom centre of the surface that
// hosts it, each with its tone badge, its text and at most one button, and a small pill for notices.

#include "UI/Kit/Toasts.h"

#include <QWidget>

#include <map>

namespace roza {

// The measures of one card, from the width it is offered.
struct ToastCardLayout {
    static constexpr double minWidth = 240;
    static constexpr double maxWidth = 420;
    static constexpr double minHeight = 48;
    static constexpr double pillHeight = 40;

    // A card is as narrow as its content allows, held between 240 and 420 and the offer.
    static double width(double offered, double ideal);
    static double leading(bool badge) { return badge ? 12 : 16; }
    static double trailing(bool button) { return button ? 10 : 16; }
};

class ToastView : public QWidget {
public:
    // Covers `host` and draws `toasts` at its bottom centre.
    ToastView(Toasts& toasts, QWidget* host);

    // The frames of the cards, newest last (checks).
    std::vector<QRect> cardFrames() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(const std::optional<Toasts::Motion>& motion);
    void place();
    Toasts& toasts_;
    std::map<std::string, QWidget*> cards_;
};

} // namespace roza
