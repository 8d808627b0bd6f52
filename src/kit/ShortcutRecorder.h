#pragma once

// The control that shows one global shortcut's keys and records a new combination from the
// keyboard, and the line under it that says why a combination was refused.

#include "kit/design/TextStyle.h"
#include "kit/Fade.h"
#include "kit/KeyMonitors.h"
#include "kit/ShortcutsState.h"

#include <QMetaObject>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

class ShortcutRecorder : public QWidget {
public:
    // `name` is what a screen reader calls it ("Capture Area"), before " shortcut".
    ShortcutRecorder(std::string id, std::string name, ShortcutsState& state, QWidget* parent = nullptr);
    ~ShortcutRecorder() override;

    const std::string& id() const { return id_; }
    bool listening() const { return monitor_.has_value(); }
    bool hovered() const { return hover_; }

    // A click on the control: starts recording, or cancels it.
    void tap();
    void clearTapped();
    // A key press while recording; true when it was taken (every key is, while this one records).
    bool handleKey(const QKeyEvent& event);

    // The label read out and the value shown to assistive technologies.
    QString accessibleLabel() const;
    QString accessibleValue() const;
    // Where the clear button sits, and whether it shows.
    QRectF clearButtonRect() const;
    bool clearButtonShown() const;

    QSize sizeHint() const override { return {120, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void startRecording();
    void stopListening();
    void stateChanged();
    bool recordingHere() const { return state_.recording() == id_; }

    std::string id_;
    std::string name_;
    ShortcutsState& state_;
    bool hover_ = false;
    std::optional<KeyMonitors::Token> monitor_;
    std::vector<QMetaObject::Connection> leave_;
    QWidget* clear_ = nullptr; // the clear button, with its tooltip
};

class ShortcutNoteLine : public QWidget {
public:
    ShortcutNoteLine(std::string id, ShortcutsState& state, TextStyle text, QWidget* parent = nullptr);
    // The line shown now: the refusal note; else, while this shortcut records on a desktop without
    // global hot keys, that fact; else nothing.
    std::optional<std::string> line() const;
    // How much of the line shows now: it fades in and out over 0.08 s on the glide.
    double opacity() const;
    // Whether the line takes room: while it has a line, and while the line that went fades out.
    bool takesRoom() const;
    // Told when `takesRoom` may have changed: a host that gives the line room only while it takes
    // some shows and hides it from here.
    std::function<void()> roomChanged;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();

    std::string id_;
    ShortcutsState& state_;
    TextStyle text_;
    std::optional<std::string> shown_; // the text drawn, kept while it fades out
    WidgetFade opacity_{this};
};

} // namespace roza
