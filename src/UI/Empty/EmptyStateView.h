#pragma once

// What the window shows where there is nothing to show: `EmptyStateView` draws one empty screen (its
// picture, title, line and its one button, or a row of buttons its caller gives), in the normal form
// of the grid and the board canvas or the compact form of the chat rail; `NotHereNote` and
// `MissingFileNote` are the full viewer's notes for a file that is not on this computer yet, or is
// gone. `emptyScreenFor` is the screen of the window's place. Main thread only.

#include "platform/FileHere.h"
#include "UI/Empty/plain/EmptyScreen.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QAbstractButton;

namespace roza {

class AppModel;
class IllustrationView;
class ScreenText;

// The screen of the model's place: its route, typed words and view.
const EmptyScreen& emptyScreenFor(const AppModel& model);

// The illustration a screen names, or the search picture when the table has none of that name.
const class Illustration& emptyArt(const std::string& art);

class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kIllustration = 64, kCompactIllustration = 40;

    // `buttons`, when given, is drawn in place of the screen's own button (and taken as a child).
    EmptyStateView(EmptyScreen screen, bool compact = false, QWidget* buttons = nullptr,
                   std::function<void()> action = {}, QWidget* parent = nullptr);

    // Shows another screen in place (the grid follows the search and the filters).
    void setScreen(const EmptyScreen& screen);
    const EmptyScreen& screen() const { return screen_; }
    bool compact() const { return compact_; }
    // What the screen's own button runs.
    std::function<void()> action;

    IllustrationView* illustration() const { return art_; }
    ScreenText* titleText() const { return title_; }
    ScreenText* lineText() const { return line_; }
    // The screen's own button; none when the screen has none or the caller gave its own row.
    QAbstractButton* button() const { return button_; }
    QWidget* buttons() const { return buttons_; }

    // The width of `characters` digits "0" of the body text: the most the line takes.
    static double lineWidth(int characters);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildButton();
    void layoutState();
    double contentHeight(double lineFrame) const;

    EmptyScreen screen_;
    bool compact_;
    IllustrationView* art_;
    ScreenText* title_;
    ScreenText* line_;
    QAbstractButton* button_ = nullptr;
    QWidget* buttons_;
};

// The note for a file that is not here yet: "Not here yet", the line of where it stands, and "Try
// again" once the viewer gave up waiting. It takes its ideal size; the viewer places it.
class FileNote : public QWidget {
    Q_OBJECT
public:
    IllustrationView* illustration() const { return art_; }
    ScreenText* titleText() const { return title_; }
    ScreenText* lineText() const { return line_; }
    QAbstractButton* tryAgainButton() const { return tryAgain_; }

    QSize sizeHint() const override;

protected:
    FileNote(const QString& title, const QString& line, std::function<void()> tryAgain, QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutNote();

    IllustrationView* art_;
    ScreenText* title_;
    ScreenText* line_;
    QAbstractButton* tryAgain_ = nullptr;
};

class NotHereNote : public FileNote {
    Q_OBJECT
public:
    NotHereNote(FileHere::State state, std::optional<std::string> cloud, bool failed, std::function<void()> tryAgain,
                QWidget* parent = nullptr);
};

class MissingFileNote : public FileNote {
    Q_OBJECT
public:
    explicit MissingFileNote(QWidget* parent = nullptr);
};

} // namespace roza
