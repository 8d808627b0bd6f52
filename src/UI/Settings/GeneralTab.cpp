/*
 * Lays out the general settings as sections of cards and ties each control to the settings model.
 * A control writes its choice into the model, and the model's changed signal runs refresh, which
 * pushes the stored values back into the pickers and repaints the switches. What the session
 * offers, such as a tray or a view of other apps' drags, decides some texts and whether the tray
 * switch works. The file also draws the small pictures for the theme and notice choices, and holds
 * the sounds card with its volume saver.
 */
#include "UI/Settings/GeneralTab.h"

#include "desktop/Permissions.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/dialogs/RozaSwitch.h"
#include "kit/Kit.h"
#include "kit/KitTimers.h"
#include "kit/Sounds.h"
#include "UI/Drag/DropStyleClip.h"
#include "UI/Settings/ChoiceControls.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace roza {

namespace {

constexpr double kSectionGap = 28;

// A missing value and one that is not text both give an empty string, which the callers below turn
// into their default choice.
std::string textPref(const SettingsModel& settings, const PrefKey& key) {
    const JSONValue value = settings.prefs().value(key);
    const auto* text = value.stringValue();
    return text ? *text : std::string();
}

// The switch keeps no state of its own here: it asks the model and writes to it through these two
// functions. The guarded pointer makes it read off and ignore clicks once the model is gone.
RozaSwitch* flagSwitch(SettingsModel& settings, const FlagKey& key, const QString& label) {
    QPointer<SettingsModel> held(&settings);
    return new RozaSwitch({[held, key] { return held && held->flag(key); },
                           [held, key](bool on) {
                               if (held) held->set(key, JSONValue::boolean(on));
                           }},
                          label);
}

SettingsRow* row(SettingsModel& settings, const QString& title, const QString& sub, const char* anchor, bool first,
                 QWidget* control, bool stacked = false, bool topAligned = false) {
    SettingsRow::Options options;
    options.sub = sub;
    options.anchor = anchor;
    options.first = first;
    options.stacked = stacked;
    options.topAligned = topAligned;
    return new SettingsRow(&settings, title, options, control);
}

QWidget* section(const QString& title, const IconDrawing& icon, SettingsCard* card,
                 std::optional<QString> sub = std::nullopt) {
    return new SettingsSection(title, &icon, std::move(sub), card);
}

bool dark() { return Appearances::current() == Appearance::dark; }

} // namespace

// Goes round from the lower left, up, across and down, using each corner point as the control
// point of its curve. Radii are held to half of the shorter side: in a box 20 wide and 10 high, a
// top radius of 8 becomes 5. A radius of 0 shrinks the curve to a point and leaves a square
// corner.
QPainterPath unevenRoundedRectangle(const QRectF& rect, double top, double bottom) {
    const double w = rect.width();
    const double h = rect.height();
    const double rt = std::min({top, w / 2, h / 2});
    const double rb = std::min({bottom, w / 2, h / 2});
    QPainterPath path;
    path.moveTo(rect.left(), rect.bottom() - rb);
    path.lineTo(rect.left(), rect.top() + rt);
    path.quadTo(rect.topLeft(), QPointF(rect.left() + rt, rect.top()));
    path.lineTo(rect.right() - rt, rect.top());
    path.quadTo(rect.topRight(), QPointF(rect.right(), rect.top() + rt));
    path.lineTo(rect.right(), rect.bottom() - rb);
    path.quadTo(rect.bottomRight(), QPointF(rect.right() - rb, rect.bottom()));
    path.lineTo(rect.left() + rb, rect.bottom());
    path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - rb));
    path.closeSubpath();
    return path;
}

void paintThemePreview(QPainter& painter, const QRectF& rect, SettingsTheme theme) {
    // Draws one small window at fixed offsets meant for a tile of 96 by 64: the strip covers x 6
    // to 26 and the pane x 34 to 90, both from y 8 down to the bottom edge.
    const auto window = [&](bool darkWindow) {
        const ColourToken& base = darkWindow ? Colours::themeDarkBase : Colours::themeLightBase;
        const ColourToken& strip = darkWindow ? Colours::themeDarkStrip : Colours::themeLightStrip;
        const ColourToken& pane = darkWindow ? Colours::themeDarkSquare : Colours::themeLightSquare;
        // The light value is read for the dark tokens too, so each picture keeps its colours
        // whatever appearance the app has now.
        painter.fillRect(rect, base.light().qcolor());
        const QPointF origin = rect.topLeft();
        painter.fillPath(unevenRoundedRectangle(QRectF(origin + QPointF(6, 8), QSizeF(20, 56)), 4, 0),
                         strip.light().qcolor());
        painter.fillPath(unevenRoundedRectangle(QRectF(origin + QPointF(34, 8), QSizeF(56, 56)), 4, 0),
                         pane.light().qcolor());
    };
    // The clip set below would otherwise stay on the painter and cut off whatever the caller draws
    // next.
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    if (theme == SettingsTheme::system) {
        // "System" paints the light window whole and the dark one over it, clipped to the right 48
        // points. In a tile 96 wide the halves meet at x 48, so the strip stays light and the pane
        // is split, light from 34 to 48 and dark from 48 to 90.
        window(false);
        painter.setClipRect(QRectF(rect.right() - 48, rect.top(), 48, rect.height()), Qt::IntersectClip);
        window(true);
    } else {
        window(theme == SettingsTheme::dark);
    }
    painter.restore();
}

void paintNoticePreview(QPainter& painter, const QRectF& rect, const std::string& shape, bool darkLook) {
    static std::map<std::string, QImage> loaded; // read once per picture; a missing one stays null
    // The look is part of the name and so of the cache key: shape "glass" in the dark gives
    // "settings-notice/notice-glass-dark.png", kept apart from the light picture.
    const std::string name = "settings-notice/notice-" + shape + "-" + (darkLook ? "dark" : "light") + ".png";
    auto found = loaded.find(name);
    if (found == loaded.end()) {
        const QString path = QString::fromStdString(Kit::resourceFolder() + "/" + name);
        // A null image is stored as well, so a missing file is not looked up again at every paint;
        // it also means a file added later is not picked up while the program runs.
        found = loaded.emplace(name, QFile::exists(path) ? QImage(path) : QImage()).first;
    }
    if (found->second.isNull()) {
        // Without a picture the tile is a plain grey area, so the choice can still be seen and
        // picked.
        painter.fillRect(rect, Colours::gray5.color());
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, found->second);
    painter.restore();
}

// --- the sounds card -------------------------------------------------------------------------------

SoundsCard::SoundsCard(SettingsModel& settings, QWidget* parent)
    : QWidget(parent), settings_(settings),
      saver_({
          [](double level) { Sounds::onMain([level](Sounds& sounds) { sounds.level = level; }); },
          // A save pending when the card goes runs as it goes, so these ask the model, not the card.
          [held = QPointer<SettingsModel>(&settings)] { return held && held->flag(PrefKeys::interfaceSounds); },
          [] { Sounds::onMain([](Sounds& sounds) { sounds.playSound(Sounds::Sound::droplet, 1.0); }); },
          [held = QPointer<SettingsModel>(&settings)](double level) {
              // The level reaches the model only here; dragging the slider goes through the saver
              // first.
              if (held) held->set(PrefKeys::interfaceSoundLevel, JSONValue::number(level));
          },
          [](double seconds, std::function<void()> work) { KitTimers::after(seconds, std::move(work)); },
      }) {
    // A separate guarded pointer, because the switch's functions may be asked after the model is
    // gone.
    QPointer<SettingsModel> held(&settings);
    switch_ = new RozaSwitch({[held] { return held && held->flag(PrefKeys::interfaceSounds); },
                              [held](bool on) {
                                  Sounds::onMain([on](Sounds& sounds) {
                                      // Set before the cue is asked for, so the cue is played
                                      // under the new setting. Turning sounds off plays nothing.
                                      sounds.enabled = on;
                                      if (on) sounds.playSound(Sounds::Sound::success, 0.5);
                                  });
                                  if (held) held->set(PrefKeys::interfaceSounds, JSONValue::boolean(on));
                              }},
                             "Sounds");
    // Has to come before the slider is made, because the slider starts from the level the saver
    // holds.
    saver_.load(SoundLevelSave::shownLevel(settings.prefs().value(PrefKeys::interfaceSoundLevel)));
    slider_ = new VolumeSlider(saver_.level(), [this](double level) { saver_.changed(level); });

    auto* card = new SettingsCard;
    card->addRow(
        row(settings, "Sounds", "Soft cues when you save, import, or flip a switch", "interfaceSounds", true, switch_));
    SettingsRow::Options volume;
    volume.anchor = "volume";
    card->addRow(new SettingsRow(&settings, "Volume", volume, slider_));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(card);
    refresh();
}

// The slider takes input only while sounds are on. Its level is not touched here, so a change
// elsewhere in the settings does not move it.
void SoundsCard::refresh() {
    slider_->setEnabled(settings_.flag(PrefKeys::interfaceSounds));
    switch_->update();
}

// --- the pane --------------------------------------------------------------------------------------

GeneralTab::GeneralTab(SettingsModel& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(int(kSectionGap));
    // Shared by the pickers' callbacks below, which do nothing once the model is gone.
    QPointer<SettingsModel> held(&settings);

    // Theme.
    theme_ = new PictureChoice(
        {{"light", "Light"}, {"dark", "Dark"}, {"system", "System"}}, chosenTheme(),
        [held](const std::string& id) {
            // An id that names no theme falls back to light; the preview below does the same, so
            // picture and choice agree.
            if (held) held->setTheme(SettingsThemes::fromRaw(id).value_or(SettingsTheme::light));
        },
        QSizeF(96, 64),
        [](QPainter& painter, const QRectF& rect, const std::string& id) {
            paintThemePreview(painter, rect, SettingsThemes::fromRaw(id).value_or(SettingsTheme::light));
        });
    auto* themeCard = new SettingsCard;
    themeCard->addRow(row(settings, "Appearance", QStringLiteral("Light, dark, or follow the desktop"), "appearance",
                          true, theme_, true));
    stack->addWidget(section("Theme", IconDrawing::paints(), themeCard));

    // Tray and startup.
    auto* menuCard = new SettingsCard;
    // A desktop without a tray shows no icon whatever the switch says: it reads off there, and cannot
    // be turned on; the setting stays for a desktop that has one.
    auto* traySwitch = Permissions::session().tray
                           ? flagSwitch(settings, PrefKeys::menuBarIcon, "Show icon in the tray")
                           : new RozaSwitch({[] { return false; }, [](bool) {}}, "Show icon in the tray");
    // With no tray the switch is disabled as well as reading off, and its write function is empty,
    // so the stored setting cannot change from here.
    traySwitch->setEnabled(Permissions::session().tray);
    menuCard->addRow(row(settings, "Show icon in the tray", traySub(), "menuBarIcon", true, traySwitch));
    menuCard->addRow(row(settings, "Open at login", QStringLiteral("Start Roza when you log in to this computer"),
                         "openAtLogin", false, flagSwitch(settings, PrefKeys::openAtLogin, "Open at login")));
    stack->addWidget(section("Tray and startup", IconDrawing::mac(), menuCard));

    // Shelf.
    sensitivity_ = new SettingsSegmented({{"low", "Low"}, {"high", "High"}}, chosenSensitivity(), "Shake sensitivity",
                                         [held](const std::string& id) {
                                             if (held) held->set(PrefKeys::shakeSensitivity, JSONValue::string(id));
                                         });
    // Made before the samples, because those take this widget in their constructor. The paint
    // function therefore looks up dropSamples_ at each call and draws nothing while it is null.
    dropStyle_ = new PictureChoice(
        {{"tab", "Tab"}, {"box", "Box"}}, chosenDropStyle(),
        [held](const std::string& id) {
            if (held) held->set(PrefKeys::dropStyle, JSONValue::string(id));
        },
        QSizeF(168, 108),
        [this](QPainter& painter, const QRectF& rect, const std::string& id) {
            if (dropSamples_) dropSamples_->paint(painter, rect, id);
        });
    dropSamples_ = new DropStyleSamples(dropStyle_);
    auto* shelfCard = new SettingsCard;
    shelfCard->addRow(row(settings, "Shake to open the shelf", "Shake the pointer while dragging files", "shakeShelf",
                          true, flagSwitch(settings, PrefKeys::shakeShelf, "Shake to open the shelf")));
    shelfCard->addRow(
        row(settings, "Shake sensitivity", "How hard you need to shake", "shakeSensitivity", false, sensitivity_));
    shelfCard->addRow(row(settings, "Open with Shift", "Hold Shift while dragging files", "shelfModifier", false,
                          flagSwitch(settings, PrefKeys::shelfModifier, "Open with Shift")));
    // Kept in a member because its second line depends on the tray icon's setting and refresh
    // rewrites it.
    dropRow_ = row(settings, "Drop at the top of the screen", dropSub(), "menuBarDrop", false,
                   flagSwitch(settings, PrefKeys::menuBarDrop, "Drop at the top of the screen"));
    shelfCard->addRow(dropRow_);
    shelfCard->addRow(
        row(settings, "Drop style", "How the drop spot looks", "dropStyle", false, dropStyle_, false, true));
    stack->addWidget(section("Shelf", IconDrawing::box(), shelfCard, shelfSub()));

    // Notifications.
    notice_ = new PictureChoice(
        {{"notch", "Top edge"}, {"glass", "Floating glass"}}, chosenNoticeShape(),
        [held](const std::string& id) {
            if (held) held->set(PrefKeys::notchShape, JSONValue::string(id));
        },
        QSizeF(96, 64),
        [](QPainter& painter, const QRectF& rect, const std::string& id) {
            // The look is asked for at each paint, so the pictures change with the appearance
            // without rebuilding the picker.
            paintNoticePreview(painter, rect, id, dark());
        });
    auto* noticeCard = new SettingsCard;
    // Where the notices hang from the window, the rows say so, as the section's note does.
    const bool inWindow = Permissions::session().desktopPlacesWindows;
    noticeCard->addRow(row(settings, "Save notifications",
                           inWindow ? "A short notification at the top of Roza's window"
                                    : "A short notification at the top of the screen",
                           "notchAlerts", true, flagSwitch(settings, PrefKeys::notchAlerts, "Save notifications")));
    noticeCard->addRow(
        row(settings, "Notification shape",
            inWindow ? "How a save shows at the top of Roza's window" : "How a save shows at the top of the screen",
            "notchShape", false, notice_, false, true));
    stack->addWidget(section("Notifications", IconDrawing::bell(), noticeCard, noticesSub()));

    // GIFs and videos.
    auto* playCard = new SettingsCard;
    playCard->addRow(row(settings, "Play on their own", "When off, they play only under the pointer", "autoplayMedia",
                         true, flagSwitch(settings, PrefKeys::autoplayMedia, "Play GIFs and videos on their own")));
    stack->addWidget(section("GIFs and videos", IconDrawing::film(), playCard));

    // Sounds.
    sounds_ = new SoundsCard(settings);
    // Built directly because the section helper takes a SettingsCard, while SoundsCard is a plain
    // widget that wraps one.
    stack->addWidget(new SettingsSection(QString("Sounds"), &IconDrawing::volume(), std::nullopt, sounds_));
    // Takes up the spare height, so the sections stay together at the top instead of spreading
    // out.
    stack->addStretch(1);

    // The refresh that follows the connection sets the parts the constructor left open, such as
    // the dimming of the drop style.
    connect(&settings, &SettingsModel::changed, this, &GeneralTab::refresh);
    refresh();
}

std::string GeneralTab::chosenTheme() const { return std::string(SettingsThemes::rawValue(settings_.theme())); }

// Only an exact "high" counts. A missing, empty or unknown value shows as "low", so the control
// has a valid segment selected whatever is stored. The drop style and the notice shape are read
// the same way, falling back to "tab" and "notch".
std::string GeneralTab::chosenSensitivity() const {
    return textPref(settings_, PrefKeys::shakeSensitivity) == "high" ? "high" : "low";
}

std::string GeneralTab::chosenDropStyle() const {
    return textPref(settings_, PrefKeys::dropStyle) == "box" ? "box" : "tab";
}

std::string GeneralTab::chosenNoticeShape() const {
    return textPref(settings_, PrefKeys::notchShape) == "glass" ? "glass" : "notch";
}

std::optional<QString> GeneralTab::shelfSub() {
    // The shelf and the drop spot come up over other apps' drags, which only X11 lets a program watch.
    if (Permissions::session().watchesOtherApps) return std::nullopt;
    // Built from pointer and length, since a view of text does not promise a closing zero.
    return QString::fromUtf8(kShelfOnWayland.data(), qsizetype(kShelfOnWayland.size()));
}

std::optional<QString> GeneralTab::noticesSub() {
    // Where the desktop places windows itself, the notice lives inside the main window.
    if (!Permissions::session().desktopPlacesWindows) return std::nullopt;
    return QString::fromUtf8(kNoticesOnWayland.data(), qsizetype(kNoticesOnWayland.size()));
}

QString GeneralTab::traySub() {
    // A desktop without a tray (GNOME's, unless an extension adds one) shows no icon, whatever the
    // switch says, and a closed window has nothing to come back from: it quits.
    if (!Permissions::session().tray) return "This desktop shows no tray, so closing the window quits Roza";
    // Reached only when the session has a tray; the switch above it then works as a normal
    // setting.
    return "Keep Roza in the desktop's tray while running";
}

QWidget* GeneralTab::dropStyleTiles() const { return dropStyle_; }

// The tray icon is checked first, so with the icon off the row asks for it even where other apps'
// drags cannot be seen. The text depends on a setting, which is why refresh asks for it again.
QString GeneralTab::dropSub() const {
    // The tray icon takes no drops here: a drag brings up the drop spot at the top of the screen, while the
    // icon is shown.
    if (!settings_.flag(PrefKeys::menuBarIcon)) return "Needs the tray icon, under Tray and startup";
    // Where other apps' drags are not seen, the spot never comes: the row says where it does.
    return Permissions::session().watchesOtherApps
               ? "Drag anything to the spot that opens at the top of the screen"
               : "On X11, drag anything to the spot that opens at the top of the screen";
}

// Runs on each change of the model, whichever setting it was, and reads everything anew instead of
// tracking what changed.
void GeneralTab::refresh() {
    theme_->setSelected(chosenTheme());
    sensitivity_->setSelected(chosenSensitivity());
    dropStyle_->setSelected(chosenDropStyle());
    notice_->setSelected(chosenNoticeShape());
    dropRow_->setSub(dropSub());
    // The drop spot needs both its own switch and the tray icon; with either off, its style has
    // nothing to act on.
    dropLive_ = settings_.flag(PrefKeys::menuBarDrop) && settings_.flag(PrefKeys::menuBarIcon);
    // The picker is dimmed and lets mouse clicks pass through it, but stays in place with its
    // choice visible.
    dropStyle_->setOpacity(dropLive_ ? 1 : 0.45);
    dropStyle_->setAttribute(Qt::WA_TransparentForMouseEvents, !dropLive_);
    // The switches read the model when they paint, so a repaint is enough. The search goes through
    // all levels of children and so reaches the switch in the sounds card too.
    for (auto* control : findChildren<RozaSwitch*>()) control->update();
    sounds_->refresh();
}

} // namespace roza
