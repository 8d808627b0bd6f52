#pragma once

// The shortcut trainer's card: the stage with the drawn keyboard and the lesson's big keys on top,
// the counter, the lesson's title and its caption line under it, and "See all", "Back" and "Next"
// or "Done" at the bottom, with the round close button in the top corner. The card takes the whole
// room of its sheet and draws the 680-point card in its middle, shrunk to fit a room under 712
// points; it draws its parts itself so that they shrink with it, and follows every change of the
// trainer state in the motion the state gives it (the keyboard's caps in their own wave). Asked to
// see all, it gives way to the keyboard shortcuts card. Main thread only.

#include "kit/design/Appearance.h"
#include "kit/design/Spring.h"
#include "kit/Fade.h"
#include "kit/PaintedParts.h"
#include "UI/Screens/plain/Shortcuts.h"
#include "UI/Screens/plain/Trainer.h"

#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace roza {

class ShortcutsCard;

// A Qt key event as the trainer reads it: a press or release of Shift, Ctrl (Command), Meta (Control) or Alt
// is a change of the modifiers, held with the pressed key added or the released one taken out;
// Return, keypad Enter, Tab, Space and Delete by their Mac key codes, any other key by the character
// of its Qt key (the shifted symbol for punctuation). A shortcut override reads as the press it
// comes before.
TrainerKeyEvent trainerKeyEvent(const QKeyEvent& event);

// Draws the stage of a trainer state: the keyboard, its caps lit and hidden as the state says, and
// the big keys in flight. It keeps the motion of every part and tells when it has come to rest.
class TrainerStagePainter {
public:
    static constexpr double kWidth = 680;

    explicit TrainerStagePainter(const TrainerState& state);

    // Takes a change of the state at `now`.
    void changed(const TrainerState::Change& change, double now);
    // Puts every part where the state has it, at once.
    void settle();
    bool moving(double now) const;
    // Draws the stage at the card's top left, 680 × 298.
    void paint(QPainter& painter, double now) const;

private:
    struct Cap {
        TrainerKeyboard::Cap cap;
        MotionValue shown;
        MotionValue lit;
    };
    struct Hero {
        MotionValue landed{0};
        MotionValue lit{0};
    };
    void rebuildHeroes();
    void relight(const std::optional<TrainerMotion>& motion, double now);
    bool heroOn(std::size_t i) const;
    // A cap at rest or lit, drawn once for the painter's pixel scale and the appearance.
    const QImage& capPicture(std::size_t index, bool lit, const QPainter& on) const;

    const TrainerState& state_;
    std::map<std::string, TrainerRect> spots_;
    std::vector<Cap> caps_;
    std::vector<Hero> heroes_;
    mutable std::map<std::tuple<std::size_t, bool, int, Appearance>, QImage> pictures_;
};

class ShortcutTrainerCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCardWidth = 680, kHeaderHeight = 114, kFooterHeight = 70;
    static constexpr double kCardHeight = TrainerStageLayout::kHeight + kHeaderHeight + kFooterHeight;

    ShortcutTrainerCard(std::shared_ptr<TrainerState> state, std::vector<ShortcutGroup> groups,
                        std::function<void()> close, QWidget* parent = nullptr);
    ~ShortcutTrainerCard() override;

    TrainerState& state() const { return *state_; }
    const std::vector<ShortcutGroup>& groups() const { return groups_; }
    // The full list, while it shows.
    ShortcutsCard* allCard() const { return all_; }

    void seeAll();
    void back();
    void next();

    // min(width / 712, 1).
    static double scaleFor(double roomWidth);
    double scale() const { return scaleFor(width()); }
    // The parts' frames on the card, before the scale.
    struct Parts {
        QRectF card, stage, counter, title, line, all, back, next, close;
    };
    Parts parts() const;
    QString counterText() const;
    QString nextTitle() const;

    QSize sizeHint() const override { return {100000, 100000}; }

    enum class Spot { none, all, back, next, close };
    // How far a footer button's hover look has come, 0 to 1.
    double hoverFraction(Spot spot) const;
    // The card's own drawing space mapped into the widget (its scale and place).
    QTransform cardTransform() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Takes the keyboard on the next turn, once the card is in place and showing.
    void takeFocusSoon();
    Spot hitAt(const QPointF& point) const;
    void setHover(Spot spot);
    // Whether anything drawn is still moving at `now`.
    bool moving(double now) const;
    // What a screen reader finds on the lesson card, in reading order: nothing while the full list
    // stands over it.
    std::vector<PaintedPart> accessibleParts();
    void stateChanged(const TrainerState::Change& change);
    void animate();
    void reportFrames();
    void showAllCard();
    void paintButton(QPainter& painter, const QRectF& rect, const QString& title, int kind, Spot spot) const;

    std::shared_ptr<TrainerState> state_;
    std::vector<ShortcutGroup> groups_;
    std::function<void()> close_;
    TrainerStagePainter stage_;
    MotionValue done_;
    QTimer tick_;
    Spot hover_ = Spot::none, pressed_ = Spot::none;
    // Each button's hover look, easing in and out.
    std::map<Spot, Fade> hoverLook_;
    ShortcutsCard* all_ = nullptr;
};

} // namespace roza
