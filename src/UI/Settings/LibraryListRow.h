#pragma once

// One library of the settings' library list: its name with the badges that apply ("Main", "In use",
// "Missing"), a quiet line saying where its folder lives (the full path as the tooltip), and the
// "more" button that opens the library's actions menu under itself.

#include "UI/Settings/plain/LibraryJob.h"

#include <QPointer>
#include <QWidget>

namespace roza {

class ElidedText;
class LibrarySettingsState;
class SettingsButton;
class SettingsModel;

class LibraryListRow : public QWidget {
public:
    LibraryListRow(SettingsModel* settings, LibrarySettingsState& library, LibraryChoice choice, bool first, bool only,
                   bool main, QWidget* parent = nullptr);

    const LibraryChoice& choice() const { return choice_; }
    bool first() const { return first_; }
    QString placeLine() const;
    QStringList badgeTexts() const;
    SettingsButton* actionsButton() const { return actions_; }
    bool menuOpen() const { return open_; }
    // What the actions button does.
    void openMenu();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<SettingsModel> settings_;
    LibrarySettingsState& library_;
    LibraryChoice choice_;
    bool first_;
    bool only_;
    ElidedText* place_ = nullptr;
    QStringList badges_;
    SettingsButton* actions_ = nullptr;
    bool open_ = false;
};

} // namespace roza
