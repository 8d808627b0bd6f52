#include "app/StatusItem.h"

#include "kit/Kit.h"

#include "app/CommandTarget.h"
#include "app/MainMenu.h"
#include "base/JSONValue.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace roza::StatusItem {

namespace {

// Main thread only.
QSystemTrayIcon* item = nullptr;
std::unique_ptr<QMenu> statusMenu;
std::string lastName;
std::string lastVersion;
std::optional<double> distanceFromRight;

void addCommandRow(QMenu* menu, const std::string& title, Command command, const std::string& icon,
                   const std::optional<std::string>& keys) {
    QAction* row = menu->addAction(menuIcon(icon), QString::fromStdString(title));
    row->setData(QString::fromUtf8(command.rawValue().data(), static_cast<qsizetype>(command.rawValue().size())));
    QObject::connect(row, &QAction::triggered, &CommandTarget::shared(), &CommandTarget::run);
    if (keys)
        if (auto parsed = Accelerator::parse(*keys))
            MainMenu::setKeyEquivalent(row, parsed->character, parsed->modifiers);
}

std::optional<std::string> hotkeyShown(const Prefs& prefs, std::string_view name) {
    if (!prefs.hotkeyIsOn(name)) return std::nullopt;
    return prefs.hotkeyText(name);
}

void openMenu() {
    if (!statusMenu || !item) return;
    const QRect icon = item->geometry();
    const QSize size = statusMenu->sizeHint();
    QPoint at = QCursor::pos();
    if (icon.isValid()) {
        QScreen* screen = QGuiApplication::screenAt(icon.center());
        const QRect visible = screen ? screen->availableGeometry() : QRect();
        const int x = visible.isValid() ? menuX(icon.center().x(), size.width(), visible.left(), visible.right() + 1)
                                        : icon.center().x() - size.width() / 2;
        // Under an icon at the top of the screen, else above one at the bottom.
        const int y = (visible.isValid() && icon.center().y() > visible.center().y()) ? icon.top() - size.height()
                                                                                      : icon.bottom() + 1;
        at = QPoint(x, y);
    }
    statusMenu->popup(at);
}

} // namespace

std::string resourceFolder() { return Kit::resourceFolder(); }

std::optional<QRect> statusItemFrame() {
    if (!item || !item->isVisible()) return std::nullopt;
    const QRect icon = item->geometry();
    if (icon.isEmpty()) return std::nullopt;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        if (!frame.contains(icon)) continue;
        distanceFromRight = double(frame.x() + frame.width()) - (icon.x() + icon.width() / 2.0);
        return icon;
    }
    return std::nullopt;
}

std::optional<double> rememberedDistance() { return distanceFromRight; }

QIcon applicationIcon() {
    const std::filesystem::path file = std::filesystem::path(resourceFolder()) / "Icons" / "roza.svg";
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) return QIcon(QString::fromStdString(file.string()));
    return QIcon::fromTheme(ROZA_BUNDLE_ID);
}

QIcon menuIcon(const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(resourceFolder()) / "menu" / (name + ".png");
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return QIcon();
    QIcon icon(QString::fromStdString(file.string()));
    icon.setIsMask(true); // tinted by the menu's text colour, like a template picture
    return icon;
}

QMenu* makeMenu(const Prefs& prefs, const std::string& name, const std::string& version) {
    auto* menu = new QMenu();
    addCommandRow(menu, "New capture", Command::captureArea, "new-capture", hotkeyShown(prefs, "captureArea"));
    addCommandRow(menu, "Screenshot", Command::captureScreen, "screenshot", hotkeyShown(prefs, "captureScreen"));
    addCommandRow(menu, "Link", Command::saveLink, "link", std::nullopt);
    addCommandRow(menu, "Media", Command::importMedia, "media", std::string("Command+O"));
    menu->addSeparator();
    addCommandRow(menu, "Open Roza", Command::openApp, "open", std::nullopt);
    addCommandRow(menu, "Settings", Command::settings, "settings", std::string("Command+,"));
    addCommandRow(menu, "Quit Roza", Command::quit, "quit", std::string("Command+Q"));
    menu->addSeparator();
    QAction* versionRow = menu->addAction(menuIcon("version"), QString::fromStdString(name + " v" + version));
    versionRow->setEnabled(false); // drawn in the disabled text colour by the menu's style
    return menu;
}

void update(const Prefs& prefs, const std::string& name, const std::string& version) {
    lastName = name;
    lastVersion = version;
    if (!prefs.flag(PrefKeys::menuBarIcon)) {
        if (item) {
            item->hide();
            delete item;
            item = nullptr;
        }
        statusMenu.reset();
        return;
    }
    if (!item) {
        item = new QSystemTrayIcon(QCoreApplication::instance());
        // The program's own icon: the tray template is a shape the system tints on the Mac, no tray here
        // tints it, and no program can learn its panel's colour (a dark bar over a light desktop is
        // common), so a template drawn in one colour could vanish against the panel.
        item->setIcon(applicationIcon());
        item->setToolTip(QString::fromStdString(name));
        QObject::connect(item, &QSystemTrayIcon::activated, item, [](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) openMenu();
        });
    }
    statusMenu.reset(makeMenu(prefs, name, version));
    if (QSystemTrayIcon::isSystemTrayAvailable()) item->show();
}

bool isShown() { return item && item->isVisible(); }
const std::string& rememberedName() { return lastName; }
const std::string& rememberedVersion() { return lastVersion; }

int menuX(int iconMiddle, int menuWidth, int screenLeft, int screenRight) {
    int x = iconMiddle - menuWidth / 2;
    x = std::min(x, screenRight - menuWidth - 8);
    return std::max(x, screenLeft + 8);
}

} // namespace roza::StatusItem
