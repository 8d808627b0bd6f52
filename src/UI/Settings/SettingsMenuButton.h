#pragma once

// The settings button that opens one of the program's drawn menus under itself: the shown value, an
// optional glyph before it and the menu arrow after it. The menu's right edge lines up with the
// button's, 6 points below it (above when there is more room there); the click that closes the menu
// on the button does not open it again. The button looks pressed while its menu is open.

#include "kit/menu/MenuEntry.h"
#include "UI/Settings/SettingsControls.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

namespace roza {

class SettingsModel;

class SettingsMenuButton : public SettingsButton {
    Q_OBJECT

public:
    using Entries = std::function<std::vector<MenuEntry>()>;
    SettingsMenuButton(SettingsModel* settings, QString title, const IconDrawing* icon, QString label, Kind kind,
                       Entries entries, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    bool menuOpen() const { return open_; }
    // What a click does: asks for the entries and opens them.
    void openMenu();

    // Opens entries under a control of the settings window (or the active window), its right edge on
    // the control's; nothing when the entries are empty or the click is the one that just closed a
    // menu there. Whether a menu is open afterwards.
    static bool openUnder(std::vector<MenuEntry> entries, QWidget* control, SettingsModel* settings);
    // The same under a rectangle of a view that draws its controls itself.
    static bool openUnder(std::vector<MenuEntry> entries, QWidget* view, const QRectF& inView, SettingsModel* settings);
    // Calls `closed` once no menu is open any more, checking every 0.1 s.
    static void watchUntilClosed(QObject* owner, std::function<void()> closed);

    QSize sizeHint() const override;
    // Narrower than its title, the button cuts the title at its end ("…") and shows it whole as its
    // tooltip; the menu arrow and the glyph always show.
    QSize minimumSizeHint() const override;
    // The title as drawn at the button's width.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // The width of all but the title: the insets, the glyph and the menu arrow.
    double chromeWidth() const;

    QPointer<SettingsModel> settings_;
    const IconDrawing* leadingIcon_;
    Kind kind_;
    Entries entries_;
    bool open_ = false;
};

} // namespace roza
