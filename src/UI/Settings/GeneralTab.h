#pragma once

// The General pane: Theme, Tray and startup, Shelf, Notifications, GIFs and videos, Sounds.
// Every control shows its preference as it stands and changes it through the settings model, which
// applies the side effects; the pane reads everything again whenever the model's revision moves.
// Also the pictures of two of its choices (the theme's miniature windows, the save notice's shapes)
// and the Sounds card with its deferred volume save.

#include "UI/Settings/plain/SettingsTab.h"
#include "UI/Settings/plain/SoundLevelSave.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace roza {

class PictureChoice;
class DropStyleSamples;
class RozaSwitch;
class SettingsModel;
class SettingsRow;
class SettingsSegmented;
class VolumeSlider;

// A rectangle whose two top corners are rounded by `top` and two bottom ones by `bottom` (each at
// most half the width and height), the corners quadratic curves about the rectangle's own corners.
QPainterPath unevenRoundedRectangle(const QRectF& rect, double top, double bottom);
// The theme tile's miniature window: light, dark, or light on the left half and dark on the right.
void paintThemePreview(QPainter& painter, const QRectF& rect, SettingsTheme theme);
// The save notice picture "settings-notice/notice-<shape>-<light|dark>.png", stretched; a grey
// fill when the picture is not there.
void paintNoticePreview(QPainter& painter, const QRectF& rect, const std::string& shape, bool dark);

class SoundsCard : public QWidget {
public:
    explicit SoundsCard(SettingsModel& settings, QWidget* parent = nullptr);
    SoundLevelSave& saver() { return saver_; }
    VolumeSlider* slider() const { return slider_; }
    RozaSwitch* soundsSwitch() const { return switch_; }
    void refresh();

private:
    SettingsModel& settings_;
    SoundLevelSave saver_;
    RozaSwitch* switch_ = nullptr;
    VolumeSlider* slider_ = nullptr;
};

class GeneralTab : public QWidget {
public:
    explicit GeneralTab(SettingsModel& settings, QWidget* parent = nullptr);

    // What the Shelf and Notifications sections say under their headings on Wayland, and nothing
    // elsewhere.
    static constexpr std::string_view kShelfOnWayland =
        "The shelf and the drop spot follow drags from other apps on X11 only: a Wayland session lets no app "
        "watch the pointer.";
    static constexpr std::string_view kNoticesOnWayland =
        "A Wayland session lets no app place its windows: notifications hang from the top of Roza's window.";
    static std::optional<QString> shelfSub();
    static std::optional<QString> noticesSub();
    // What the tray row says: where the desktop shows no tray, that none shows and what a close does.
    static QString traySub();

    // What the pane shows now (checks).
    std::string chosenTheme() const;
    std::string chosenSensitivity() const;
    std::string chosenDropStyle() const;
    std::string chosenNoticeShape() const;
    bool dropStyleLive() const { return dropLive_; }
    QWidget* dropStyleTiles() const;
    DropStyleSamples* dropSamples() const { return dropSamples_; }
    QString dropSub() const;
    SoundsCard* soundsCard() const { return sounds_; }
    PictureChoice* themeChoice() const { return theme_; }

private:
    void refresh();

    SettingsModel& settings_;
    PictureChoice* theme_ = nullptr;
    SettingsSegmented* sensitivity_ = nullptr;
    PictureChoice* dropStyle_ = nullptr;
    DropStyleSamples* dropSamples_ = nullptr; // the drop style picker's moving samples
    PictureChoice* notice_ = nullptr;
    SettingsRow* dropRow_ = nullptr;
    SoundsCard* sounds_ = nullptr;
    bool dropLive_ = true;
};

} // namespace roza
