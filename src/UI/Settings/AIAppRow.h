#pragma once

// One of the four AI apps Roza sets up itself, in the AI apps card: its tile, name and what is known
// of it (on this computer, Roza's entry in its settings, heard from, last asked), the one control that
// fits (Get, Off, the status mark with Remove, Copy command, Connect), and under an app that is set up
// but has not asked yet a box with a first question to try. The card ticks it every 2 seconds; each
// tick reads the app's settings and the memory afresh. Connecting asks first; the settings file is
// written off the main thread. A change raises the card's revision, which makes every row again.

#include "bridge/AIAppSetup.h"
#include "UI/Settings/plain/AIAppStatus.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace roza {

class ScreenText;
class SettingsModel;
class SettingsRow;

// "Waiting for first use" beside a grey ring.
class SettingsWaiting : public QWidget {
public:
    explicit SettingsWaiting(QString text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

class AIAppRow : public QWidget {
public:
    AIAppRow(SettingsModel& settings, AIAppSetup::App app, bool first, std::function<void()> raiseRevision,
             QWidget* parent = nullptr);

    // Reads everything again at `now` (seconds since 1970).
    void refresh(double now);
    const AIAppStatus& status() const { return status_; }
    SettingsRow* row() const { return row_; }
    bool working() const { return working_; }
    // Whether the box of what to ask the app is under the row.
    bool showsTryIt() const;
    // The titles of the control's buttons and texts as shown (checks).
    QStringList controlTexts() const;

    void openDownloadPage();
    void connectApp();
    void remove();
    void copyCommand();
    void copyQuestion();

private:
    void rebuildControl();
    void makeTryIt();
    QString name() const;

    SettingsModel& settings_;
    AIAppSetup::App app_;
    std::function<void()> raiseRevision_;
    AIAppStatus status_;
    bool working_ = false;
    SettingsRow* row_ = nullptr;
    QWidget* control_ = nullptr;
    QWidget* tryIt_ = nullptr;
    std::string shownControl_;
};

} // namespace roza
