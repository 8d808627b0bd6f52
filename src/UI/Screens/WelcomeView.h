#pragma once

// The whole welcome over the window: the stage backdrop, the view of the current step and a strip
// along the top that still drags the window. Every action goes through the WelcomeState.

#include "UI/Screens/plain/WelcomeState.h"

#include "kit/design/Spring.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace roza {

class ShortcutsState;
class WindowDragArea;

// One step's view; `refresh` redraws it from the state after a change that kept the step.
class WelcomeStep : public QWidget {
public:
    using QWidget::QWidget;
    virtual void refresh() {}
    // The part of the step that its own paint covers fully (the backdrop need not be drawn there).
    virtual QRect opaqueArea() const { return {}; }
};

class WelcomeView : public QWidget {
    Q_OBJECT
public:
    WelcomeView(WelcomeState& state, ShortcutsState& shortcuts, QWidget* parent = nullptr);
    ~WelcomeView() override;

    WelcomeState& state() const { return state_; }
    WelcomeStep* stepView() const { return step_; }
    // The step that gives way, while it leaves; how far the change of step has come, 0 to 1.
    WelcomeStep* leavingView() const { return leaving_; }
    double stepChange() const;
    // Builds the view of the state's step again (after a step change) or refreshes it.
    void stateChanged(bool animatedStep);
    // The welcome is over: the view fades out over `leaveSeconds` on the closing curve (at once in
    // still pictures), taking no clicks or keys, then deletes itself. `kept` (what the view draws
    // from: its state and shortcuts) is let go only once the view and its parts are gone.
    void leave(std::shared_ptr<void> kept);
    static constexpr double leaveSeconds = 0.14;

    // The texts and addresses of the hello step's lines.
    static const char* noticeLine();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void buildStep(bool animated);
    void place();
    // The coming and the going step as the change stands; at rest the effects go and so does the old step.
    void lookOfChange();

    WelcomeState& state_;
    ShortcutsState& shortcuts_;
    WelcomeStep* step_ = nullptr;
    QPointer<WelcomeStep> leaving_;
    bool leavingHello_ = false;
    bool enteringHello_ = false;
    MotionValue change_{1};
    QTimer changeTick_;
    WelcomeState::Step shown_ = WelcomeState::Step::hello;
    WindowDragArea* drag_;
};

} // namespace roza
