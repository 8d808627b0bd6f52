/*
 * Keeps one tray icon and the menu it opens. update is the way in: it makes or removes the icon as
 * the preference says and builds the menu anew; a click then goes to openMenu, which places the
 * menu by the icon, gives it the desktop's light or dark colours and shows it. The rows are
 * ordinary actions that StatusMenuStyle measures and draws itself. The icon, the menu and the
 * remembered values belong to the main thread; the table of row pictures is shared with a pool
 * thread and has a lock.
 */
#include "app/StatusItem.h"

#include "kit/Kit.h"

#include "app/CommandTarget.h"
#include "app/MainMenu.h"
#include "base/JSONValue.h"
#include "base/ThreadPool.h"
#include "desktop/DesktopAppearance.h"
#include "desktop/Permissions.h"
#include "kit/design/Colours.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace roza::StatusItem {

namespace {

// Main thread only.
QSystemTrayIcon* item = nullptr;
// Owned here and never handed to the tray icon, so that openMenu can set its place and colours
// before it shows.
std::unique_ptr<QMenu> statusMenu;
std::string lastName;
std::string lastVersion;
// From the icon's middle to the right edge of its screen, as statusItemFrame last measured it. It
// is kept when the icon goes away.
std::optional<double> distanceFromRight;

// The menu's row pictures as the pool read them ahead of the menu, by name. The lock is held only to
// look one up or to add one, never while a file is read.
struct MenuIconsRead {
    std::mutex lock;
    // Goes from false to true once and is not set back, so the folder is read ahead at most once
    // in a run.
    bool asked = false;
    // Images and not pixmaps, because a QPixmap belongs to the GUI thread while a QImage may be
    // loaded on any thread.
    std::map<std::string, QImage, std::less<>> images;
};

MenuIconsRead& menuIconsRead() {
    static auto* read = new MenuIconsRead; // outlives a read still on the pool at exit
    return *read;
}

constexpr const char* kRowColour = "roza.status.colour";
constexpr const char* kRowStyled = "roza.status.styled";

// The tray menu's rows: the picture in the row's text colour, the title on the baseline of a 26-point
// line and the keys at the trailing end; separators, the card and the lit row's fill are the desktop
// style's own.
class StatusMenuStyle : public QProxyStyle {
public:
    // With a picture 18 wide, the titles begin at 8 + 18 + 8 = 34 from the row's left edge,
    // whether or not the row has a picture.
    static constexpr double pictureLeft = 8;
    static constexpr double textLeft = pictureLeft + rowPictureSide + 8;
    // The least space between title and keys. Rows narrower than the menu get more, since the keys
    // are placed from the right edge.
    static constexpr double keysGap = 24;
    static constexpr double trailing = 12;

    // The size the menu suggests is left aside for a row and the width is added up from the same
    // parts drawControl draws. With an 18 wide picture, a title of 80.4 and keys of 30, it is 34 +
    // 80.4 + 12 + 24 + 30 = 180.4, rounded up to 181 so that the last fraction is not cut off. A
    // change to the drawing has to be made here too.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const QFontMetricsF metrics(item->font);
        const auto [title, keys] = parts(item->text);
        double width = textLeft + metrics.horizontalAdvance(title) + trailing;
        if (!keys.isEmpty()) width += keysGap + metrics.horizontalAdvance(keys);
        return {int(std::ceil(width)), int(rowLineHeight)};
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator)
            return QProxyStyle::drawControl(element, option, painter, widget);
        // The row's plate (the lit row's fill) is the style's; the picture and the words are drawn here.
        QStyleOptionMenuItem plate = *item;
        // Text and icon are emptied on the copy, or the desktop's style would draw them as well,
        // under the ones drawn below.
        plate.text.clear();
        plate.icon = QIcon();
        QProxyStyle::drawControl(element, &plate, painter, widget);
        const bool enabled = item->state & State_Enabled;
        // A greyed row does not count as lit even when it is the selected one, so it keeps its
        // greyed ink.
        const bool lit = enabled && (item->state & State_Selected);
        QColor ink = lit       ? item->palette.color(QPalette::HighlightedText)
                     : enabled ? item->palette.color(QPalette::Active, QPalette::Text)
                               : item->palette.color(QPalette::Disabled, QPalette::Text);
        // The style option does not say which action it stands for, so the action is found by its
        // rectangle in the menu. A colour set with styleRow then replaces the palette's, for a
        // greyed row too; a lit row skips this and keeps the highlight's text colour, to be
        // readable on the fill.
        if (const auto* menu = qobject_cast<const QMenu*>(widget); menu && !lit)
            for (const QAction* action : menu->actions())
                if (menu->actionGeometry(const_cast<QAction*>(action)) == item->rect)
                    if (auto colour = rowColour(*action)) ink = *colour;
        const QRectF row = item->rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!item->icon.isNull()) {
            // The picture is asked for in the device's own pixels: a side of 18 at a ratio of 2 is
            // 36 pixels.
            const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPixmap shape = item->icon.pixmap(QSize(rowPictureSide, rowPictureSide), scale);
            QImage tinted = shape.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            {
                // This painter has to end, at the closing brace, before the image is drawn onto
                // the row.
                QPainter tint(&tinted);
                // SourceIn keeps the picture's transparency and takes the colour from the fill, so
                // a half transparent edge becomes half transparent ink. It needs an image with an
                // alpha channel, hence the conversion above.
                tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
                tint.fillRect(tinted.rect(), ink);
            }
            // Centred in the line: with a line of 26 and a side of 18, 4 points stay free above
            // and below.
            const QRectF box(row.left() + pictureLeft, row.top() + (rowLineHeight - rowPictureSide) / 2, rowPictureSide,
                             rowPictureSide);
            painter->drawImage(box, tinted);
        }
        painter->setFont(item->font);
        painter->setPen(ink);
        const QFontMetricsF metrics(item->font);
        const double baseline = rowBaseline(row.top(), metrics.descent());
        const auto [title, keys] = parts(item->text);
        painter->drawText(QPointF(row.left() + textLeft, baseline), title);
        // Starting from the right edge and taking off the keys' own width makes the keys of all
        // rows end at the same place.
        if (!keys.isEmpty())
            painter->drawText(QPointF(row.right() + 1 - trailing - metrics.horizontalAdvance(keys), baseline), keys);
        painter->restore();
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) return rowPictureSide;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    // A row's text is its title and, after a tab, the keys of its shortcut.
    static std::pair<QString, QString> parts(const QString& text) {
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        // Without a tab the keys are empty, and both callers then leave out the gap as well.
        if (tab < 0) return {text, QString()};
        return {text.left(tab), text.mid(tab + 1)};
    }
};

// All command rows go to the same slot; what sets one apart from another is the command's raw
// value kept as the action's data. Key text that cannot be parsed leaves the row without a
// shortcut, and the row still works.
void addCommandRow(QMenu* menu, const std::string& title, Command command, const std::string& icon,
                   const std::optional<std::string>& keys) {
    QAction* row = menu->addAction(menuIcon(icon), QString::fromStdString(title));
    styleRow(*row, std::nullopt);
    row->setData(QString::fromUtf8(command.rawValue().data(), static_cast<qsizetype>(command.rawValue().size())));
    QObject::connect(row, &QAction::triggered, &CommandTarget::shared(), &CommandTarget::run);
    if (keys)
        if (auto parsed = Accelerator::parse(*keys))
            MainMenu::setKeyEquivalent(row, parsed->character, parsed->modifiers);
}

// A key kept for a session that registers none is not shown: it would promise a press that does nothing.
std::optional<std::string> hotkeyShown(const Prefs& prefs, std::string_view name, bool keysReachOtherApps) {
    // Both have to hold: keys that reach other programs in this session, and the hotkey switched
    // on in the preferences.
    if (!keysReachOtherApps || !prefs.hotkeyIsOn(name)) return std::nullopt;
    return prefs.hotkeyText(name);
}

void openMenu() {
    if (!statusMenu || !item) return;
    const QRect icon = item->geometry();
    // The size is asked for before the menu shows, because the place depends on it: a menu above
    // the icon starts its own height higher up.
    const QSize size = statusMenu->sizeHint();
    QPoint at = QCursor::pos();
    // A tray may not tell where its icon is; the menu then opens at the pointer, which has just
    // clicked the icon.
    if (icon.isValid()) {
        QScreen* screen = QGuiApplication::screenAt(icon.center());
        const QRect visible = screen ? screen->availableGeometry() : QRect();
        // QRect's right() is the last column inside, so 1 is added to get the edge: a screen from
        // 0 with a width of 1920 has right() 1919.
        const int x = visible.isValid() ? menuX(icon.center().x(), size.width(), visible.left(), visible.right() + 1)
                                        : icon.center().x() - size.width() / 2;
        at = QPoint(x, menuY(icon, size.height(), visible));
    }
    // Done at each opening and not when the menu is built, so a desktop that went from light to
    // dark in between is followed.
    prepareToOpen(*statusMenu);
    statusMenu->popup(at);
}

} // namespace

std::string resourceFolder() { return Kit::resourceFolder(); }

// Besides returning the frame, a successful call stores the distance for rememberedDistance. An
// icon that is hidden, has an empty frame or does not lie wholly on one screen gives nothing and
// leaves the stored distance as it was.
std::optional<QRect> statusItemFrame() {
    if (!item || !item->isVisible()) return std::nullopt;
    const QRect icon = item->geometry();
    if (icon.isEmpty()) return std::nullopt;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect frame = screen->geometry();
        if (!frame.contains(icon)) continue;
        // For a screen from 0 to 1920 and an icon at 1800 that is 24 wide, the middle is 1812 and
        // the distance 108.
        distanceFromRight = double(frame.x() + frame.width()) - (icon.x() + icon.width() / 2.0);
        return icon;
    }
    return std::nullopt;
}

std::optional<double> rememberedDistance() { return distanceFromRight; }

QIcon applicationIcon() {
    const std::filesystem::path file = std::filesystem::path(resourceFolder()) / "Icons" / "roza.svg";
    // The overload with an error code reports a missing or unreadable path as false and does not
    // throw; the icon then comes from the desktop's theme.
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) return QIcon(QString::fromStdString(file.string()));
    return QIcon::fromTheme(ROZA_BUNDLE_ID);
}

void readMenuIconsAhead() {
    MenuIconsRead& read = menuIconsRead();
    {
        // Testing and setting the flag under one hold of the lock keeps two callers from both
        // starting a read.
        const std::lock_guard held(read.lock);
        if (read.asked) return;
        read.asked = true;
    }
    const std::filesystem::path folder = std::filesystem::path(resourceFolder()) / "menu";
    ThreadPool::utility().async([folder, &read] {
        std::error_code error;
        // A missing folder sets the error and the loop does not run. increment(error) is used
        // because ++ would throw. A failure halfway keeps the pictures already added, and menuIcon
        // loads the others from their files.
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().extension() != ".png") continue;
            QImage image(QString::fromStdString(entry->path().string()));
            if (image.isNull()) continue;
            // Taken after the file is decoded, so menuIcon on the main thread waits no longer than
            // one insertion takes.
            const std::lock_guard held(read.lock);
            // The key is the file name without its ending: "new-capture.png" is found as
            // "new-capture", the name addCommandRow passes to menuIcon.
            read.images.emplace(entry->path().stem().string(), std::move(image));
        }
    });
}

// Does not wait for the pool: a picture not yet read ahead is loaded from its file here. The copy
// made under the lock shares the pixels, so it is cheap, and the pixmap is made after the lock is
// let go. A name with no file gives a null icon, and the row is drawn without a picture.
QIcon menuIcon(const std::string& name) {
    std::optional<QImage> ahead;
    {
        MenuIconsRead& read = menuIconsRead();
        const std::lock_guard held(read.lock);
        if (const auto found = read.images.find(name); found != read.images.end()) ahead = found->second;
    }
    QIcon icon;
    if (ahead) {
        icon = QIcon(QPixmap::fromImage(*ahead));
    } else {
        const std::filesystem::path file = std::filesystem::path(resourceFolder()) / "menu" / (name + ".png");
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) return QIcon();
        // 36 pixels square: 18 points at twice the size, drawn smaller where a screen has fewer pixels.
        icon = QIcon(QString::fromStdString(file.string()));
    }
    icon.setIsMask(true); // a shape, drawn in the row's text colour
    return icon;
}

// Measured up from the bottom of the line: for a row at 0, a line of 26 and a descent of 5, the
// baseline is at 21 less rowBaselineOffset.
double rowBaseline(double rowTop, double descent) { return rowTop + rowLineHeight - descent - rowBaselineOffset; }

void styleRow(QAction& row, const std::optional<QColor>& colour) {
    row.setProperty(kRowStyled, true);
    // Setting an invalid QVariant removes a dynamic property, so calling this without a colour
    // also takes away one set earlier, and rowColour then returns nothing.
    row.setProperty(kRowColour, colour ? QVariant(*colour) : QVariant());
}

std::optional<QColor> rowColour(const QAction& row) {
    const QVariant colour = row.property(kRowColour);
    if (!colour.isValid()) return std::nullopt;
    return colour.value<QColor>();
}

Appearance macAppearance() { return macAppearanceIsDark() ? Appearance::dark : Appearance::light; }

void applyAppearance(QMenu& menu, Appearance appearance) {
    // The colours below are asked for without naming a look, so this has to stand before the first
    // of them and live until the palette is filled.
    const DrawingAppearance scope(appearance);
    QPalette palette = menu.palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, Colours::popover.color());
        palette.setColor(group, QPalette::Base, Colours::popover.color());
        palette.setColor(group, QPalette::Button, Colours::popover.color());
        palette.setColor(group, QPalette::WindowText, Colours::textPrimary.color());
        palette.setColor(group, QPalette::Text, Colours::textPrimary.color());
        palette.setColor(group, QPalette::ButtonText, Colours::textPrimary.color());
        palette.setColor(group, QPalette::Highlight, Colours::blue9.color());
        palette.setColor(group, QPalette::HighlightedText, Colours::onFill.color());
        palette.setColor(group, QPalette::Mid, Colours::border.color());
    }
    // The greyed row (the version) in the text colour of a control that is off.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Colours::textSecondary.color());
    // These two follow the loop because it sets the same roles for the Disabled group and would
    // overwrite them. StatusMenuStyle takes a greyed row's ink from Disabled Text.
    palette.setColor(QPalette::Disabled, QPalette::Text, Colours::textSecondary.color());
    menu.setPalette(palette);
    menu.update();
}

// The tray's menu is the desktop's, beside its panel: it takes the desktop's light or dark look, not
// the theme chosen for Roza's windows.
void prepareToOpen(QMenu& menu) { applyAppearance(menu, macAppearance()); }

// The menu has no parent, so the caller owns it; update puts it in statusMenu. The keys are fixed
// as it is built, so a changed hotkey shows after the next build.
QMenu* makeMenu(const Prefs& prefs, const std::string& name, const std::string& version, bool keysReachOtherApps) {
    auto* menu = new QMenu();
    auto* style = new StatusMenuStyle();
    // setStyle does not take ownership of a style, so the menu is made its parent and deletes it.
    style->setParent(menu);
    menu->setStyle(style);
    addCommandRow(menu, "New capture", Command::captureArea, "new-capture",
                  hotkeyShown(prefs, "captureArea", keysReachOtherApps));
    addCommandRow(menu, "Screenshot", Command::captureScreen, "screenshot",
                  hotkeyShown(prefs, "captureScreen", keysReachOtherApps));
    addCommandRow(menu, "Link", Command::saveLink, "link", std::nullopt);
    // The keys written out here are the menu's own shortcuts and do not go through hotkeyShown, so
    // they show whether or not the session's keys reach other programs.
    addCommandRow(menu, "Media", Command::importMedia, "media", std::string("Command+O"));
    menu->addSeparator();
    addCommandRow(menu, "Open Roza", Command::openApp, "open", std::nullopt);
    addCommandRow(menu, "Settings", Command::settings, "settings", std::string("Command+,"));
    addCommandRow(menu, "Quit Roza", Command::quit, "quit", std::string("Command+Q"));
    menu->addSeparator();
    // This row has no command and is connected to nothing. A name "Roza" and a version "1.2" read
    // "Roza v1.2".
    QAction* versionRow = menu->addAction(menuIcon("version"), QString::fromStdString(name + " v" + version));
    versionRow->setEnabled(false); // drawn in the greyed text colour of the menu's look
    styleRow(*versionRow, std::nullopt);
    return menu;
}

void update(const Prefs& prefs, const std::string& name, const std::string& version) {
    // Remembered before the preference is tested, so both are up to date even when the icon is
    // switched off.
    lastName = name;
    lastVersion = version;
    if (!prefs.flag(PrefKeys::menuBarIcon)) {
        if (item) {
            item->hide();
            delete item;
            // The other functions take a null pointer to mean there is no icon, so it must not be
            // left pointing at the deleted one.
            item = nullptr;
        }
        statusMenu.reset();
        return;
    }
    // An icon that exists is kept through later updates, so it holds its place in the tray; the
    // menu alone is replaced.
    if (!item) {
        item = new QSystemTrayIcon(QCoreApplication::instance());
        // The program's own icon: the tray template is a shape the system tints on the Mac, no tray here
        // tints it, and no program can learn its panel's colour (a dark bar over a light desktop is
        // common), so a template drawn in one colour could vanish against the panel.
        item->setIcon(applicationIcon());
        item->setToolTip(QString::fromStdString(name));
        // A left click and a right click open the same menu; other reasons, such as a middle
        // click, do nothing.
        QObject::connect(item, &QSystemTrayIcon::activated, item, [](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) openMenu();
        });
    }
    statusMenu.reset(makeMenu(prefs, name, version, Permissions::session().keysReachOtherApps));
    // With no tray in the session the icon is made but not shown, and the next update tries again.
    if (QSystemTrayIcon::isSystemTrayAvailable()) item->show();
}

bool isShown() { return item && item->isVisible(); }
const std::string& rememberedName() { return lastName; }
const std::string& rememberedVersion() { return lastVersion; }

// An icon below the middle of the screen has its menu above it, any other below, as it also is
// when the screen is not known. For a screen 1080 high and a menu of 300, an icon at 1050 puts the
// menu at 1050 - 13 - 300 = 737; one at 4 with a height of 24 puts it at 41.
int menuY(const QRect& icon, int menuHeight, const QRect& visible) {
    constexpr int gap = 13;
    if (visible.isValid() && icon.center().y() > visible.center().y()) return icon.y() - gap - menuHeight;
    return icon.y() + icon.height() + gap;
}

int menuX(int iconMiddle, int menuWidth, int screenLeft, int screenRight) {
    int x = iconMiddle - menuWidth / 2;
    // The right edge is applied first and the left last, so a menu too wide for the screen keeps
    // its left side in view. On a screen from 0 to 1920 with a menu of 200, an icon middle of 1900
    // gives 1800, pulled back to 1712; a middle of 30 gives -70, moved to 8.
    x = std::min(x, screenRight - menuWidth - 8);
    return std::max(x, screenLeft + 8);
}

} // namespace roza::StatusItem
