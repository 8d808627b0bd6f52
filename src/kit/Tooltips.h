#pragma once

// The window's own tooltips: a small dark bubble with help text and, when the control has one, a
// keycap with its shortcut. At most one tooltip exists at a time; `Tooltips` owns it: who asked for
// it, the hover timer, the panel that shows it, when it last closed and the event monitor that takes
// it down. The panel is a layer of the in-window overlay stack, above the menu cards.
//
// Rectangles given to and made by the service are in screen coordinates with the origin at the top
// left and y growing downwards (the menus' coordinates; Qt's global coordinates).

#include "kit/design/Spring.h"

#include "kit/HugWidth.h"
#include "kit/KitTimers.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QTimer;

namespace roza {

// The bubble alone: measures and draws the help text and the optional keycap.
class TooltipBubble {
public:
    TooltipBubble(QString text, std::optional<QString> shortcut);

    static constexpr double maxWidth = 320;
    static constexpr double cornerRadius = 6;
    static constexpr double keycapSide = 20;

    // The fitting size: as wide as the content, at most 320 points, the text wrapped to fit.
    QSizeF size() const;
    // Paints the bubble with its top-left corner at `origin`. A still picture draws the frost flat.
    // Its frost blurs what `source` shows under `rectInSource` (none: the material alone).
    void paint(QPainter& painter, QPointF origin, bool still, QWidget* source = nullptr,
               const QRectF& rectInSource = {}) const;

    double leadingPadding() const { return shortcut_ ? 12 : 6; }
    double trailingPadding() const { return shortcut_ ? 2 : 6; }
    QSizeF keycapSize() const;

private:
    double textIdealWidth() const;
    double textHeight(double width) const;

    QString text_;
    std::optional<QString> shortcut_;
};

// The bubble as a view of its own fitting size, drawn at rest (the developer sheet's stills).
class TooltipBubbleView : public QWidget {
public:
    TooltipBubbleView(QString text, std::optional<QString> shortcut, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TooltipBubble bubble_;
};

// What one panel shows; `shown` becomes true once, to reveal the bubble.
struct TooltipModel {
    QString text;
    std::optional<QString> shortcut;
    bool shown = false;
};

// The layer that shows the one tooltip: a child of the window it points into, raised over every
// other layer, taking no clicks. It extends 24 points beyond the bubble on every side.
class TooltipPanel : public QWidget {
public:
    static constexpr int margin = 24;

    TooltipPanel(TooltipModel model, QWidget* window);

    const TooltipModel& model() const { return model_; }
    // The bubble's rectangle in screen coordinates.
    QRectF bubbleFrame() const;
    // Sets the panel so that the bubble fills `bubble` (screen coordinates, rounded outwards).
    void setBubbleFrame(const QRectF& bubble);

    // Changes the texts in place; the bubble keeps its top-left corner and is not placed again.
    void update(const QString& text, const std::optional<QString>& shortcut);
    // Sets `shown`, growing the bubble from 0.96 and fading it in over 0.08 s when animated.
    void reveal(bool animated);
    // The bubble's scale and opacity now.
    double revealed() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TooltipModel model_;
    MotionValue appear_{0};
    QTimer* tick_;
};

class Tooltips {
public:
    using AnchorFunction = std::function<std::optional<QRectF>()>;
    using RoomFunction = std::function<QRectF()>;

    Tooltips();
    ~Tooltips();
    Tooltips(const Tooltips&) = delete;
    Tooltips& operator=(const Tooltips&) = delete;

    static Tooltips& shared();

    // Asks for a tooltip. `anchor` gives the control's rectangle (none: nothing to point at any more)
    // and `room` the rectangle the bubble must stay inside; both are asked only when the tooltip is
    // about to come up. `window` is the window whose overlay shows it.
    void show(const std::string& owner, const QString& text, const std::optional<QString>& shortcut,
              AnchorFunction anchor, RoomFunction room, QWidget* window);
    // Takes the tooltip down at once, pending or shown.
    void hide();
    // The owner no longer wants a tooltip: forgets its suppression and hides the tooltip it holds.
    void leave(const std::string& owner);

    // Quick when less than this has passed since a shown tooltip was taken down.
    static constexpr double quickWindow = 0.4;
    static constexpr double delay = 0.5;

    // The state, for checks.
    const std::optional<std::string>& owner() const { return owner_; }
    const std::optional<std::string>& suppressed() const { return suppressed_; }
    bool pending() const { return timer_.pending(); }
    bool monitoring() const { return monitor_ != nullptr; }
    TooltipPanel* panel() const { return panel_; }
    double closedAt() const { return closedAt_; }

    // Whether any mouse button is held now (the application's buttons; checks replace it).
    std::function<bool()> buttonsHeld;
    // Whether Roza is the active program now (checks replace it): the pointer is followed only then.
    std::function<bool()> applicationActive;

private:
    class Monitor;
    void showNow(const std::string& owner, const QString& text, const std::optional<QString>& shortcut,
                 const AnchorFunction& anchor, const RoomFunction& room, QPointer<QWidget> window, bool quick);
    void hideOnEvent();

    std::optional<std::string> owner_;
    KitTimers::Handle timer_;
    QPointer<TooltipPanel> panel_;
    double closedAt_;
    std::unique_ptr<Monitor> monitor_;
    std::optional<std::string> suppressed_;
    std::shared_ptr<bool> alive_;
    QMetaObject::Connection stateWatch_;
};

} // namespace roza
