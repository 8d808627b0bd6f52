#pragma once

// A settings row that stands for one kind of long library job. While no job of its kind runs it is
// its title, sub line and control (the control disabled while any job runs); while one runs it is
// the title over a bar of the job's share with Cancel ("Stopping…" once asked) and a status line
// redrawn every second. A merge shows in the move row.

#include "UI/Settings/plain/LibraryJob.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>

namespace roza {

class ElidedText;
class LibrarySettingsState;
class ProgressBarView;
class SettingsButton;
class SettingsModel;
class SettingsRow;
struct ColourToken;

class JobRow : public QWidget {
public:
    struct Options {
        QString title;
        QString sub;
        const ColourToken* subColour = nullptr;
        std::string anchor;
        bool first = false;
    };
    JobRow(SettingsModel* settings, LibrarySettingsState& library, LibraryJobKind kind, Options options,
           QWidget* control, QWidget* parent = nullptr);

    // The job this row shows, if any.
    std::optional<LibraryJob> shownJob() const;
    void setSub(const QString& sub, const ColourToken* colour);
    void setTitle(const QString& title);
    bool running() const;
    QString statusLine() const;
    QString stopTitle() const;
    QAbstractButton* stopButton() const;
    QWidget* control() const { return control_; }

private:
    void follow();
    void tick();
    void buildIdle();

    QPointer<SettingsModel> settings_;
    LibrarySettingsState& library_;
    LibraryJobKind kind_;
    Options options_;
    QWidget* control_;
    SettingsRow* idle_ = nullptr;
    SettingsRow* running_ = nullptr;
    ProgressBarView* bar_ = nullptr;
    SettingsButton* stop_ = nullptr;
    ElidedText* status_ = nullptr;
    QTimer clock_;
};

} // namespace roza
