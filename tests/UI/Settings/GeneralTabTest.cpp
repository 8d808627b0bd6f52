#include "UI/Settings/SettingsPaneFixture.h"

#include "base/Digest.h"
#include "kit/design/Colours.h"
#include "kit/dialogs/RozaSwitch.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "support/DrawnWhole.h"
#include "support/PretendSession.h"
#include "support/QtApp.h"
#include "UI/Drag/DropStyleClip.h"
#include "UI/Drag/LoopingVideo.h"
#include "UI/Settings/ChoiceControls.h"
#include "UI/Settings/GeneralTab.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace roza {
namespace {

class GeneralTabTest : public SettingsPaneFixture {
protected:
    std::unique_ptr<GeneralTab> pane() { return std::make_unique<GeneralTab>(*model); }
};

// Each notification shape's tile shows the program's own notice in its shape and look, from the
// pictures beside the program: the notice's near-black body hanging over the screen's background of
// that look, never the flat grey of a missing picture.
TEST(NoticePreview, EachShapeShowsItsNoticeInEachLook) {
    qtApp();
    for (const char* shape : {"notch", "glass"}) {
        for (const Appearance look : {Appearance::light, Appearance::dark}) {
            const std::string name = std::string(shape) + (look == Appearance::dark ? " dark" : " light");
            QImage tile(96, 64, QImage::Format_ARGB32_Premultiplied);
            tile.fill(Qt::transparent);
            {
                QPainter painter(&tile);
                paintNoticePreview(painter, QRectF(0, 0, 96, 64), shape, look == Appearance::dark);
            }
            int darkest = 255;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 96; ++x) darkest = std::min(darkest, qGray(tile.pixel(x, y)));
            EXPECT_LT(darkest, 40) << name << ": no notice at the top";
            const int ground = qGray(tile.pixel(48, 60));
            EXPECT_NEAR(ground, qGray(Colours::background.color(look).rgb()), 4) << name;
        }
    }
}

TEST_F(GeneralTabTest, ValuesOfTheWrongKindShowTheirFallbacksAndWriteNothing) {
    prefs->set(PrefKeys::theme, JSONValue::string("Dark"));
    prefs->set(PrefKeys::shakeSensitivity, JSONValue::string("HIGH"));
    prefs->set(PrefKeys::dropStyle, JSONValue::integer(2));
    prefs->set(PrefKeys::notchShape, JSONValue::string("box"));
    prefs->set(PrefKeys::menuBarIcon, JSONValue::string("yes"));
    prefs->set(PrefKeys::openAtLogin, JSONValue::integer(1));
    prefs->set(PrefKeys::interfaceSoundLevel, JSONValue::string("loud"));
    const JSONObject before = Prefs::fileContent(prefs->url());
    auto tab = pane();
    EXPECT_EQ(tab->chosenTheme(), "system");
    EXPECT_EQ(tab->chosenSensitivity(), "low");
    EXPECT_EQ(tab->chosenDropStyle(), "tab");
    EXPECT_EQ(tab->chosenNoticeShape(), "notch");
    EXPECT_TRUE(model->flag(PrefKeys::menuBarIcon)); // the default, not the text
    EXPECT_FALSE(model->flag(PrefKeys::openAtLogin));
    EXPECT_DOUBLE_EQ(tab->soundsCard()->saver().level(), 0.78);
    EXPECT_TRUE(Prefs::fileContent(prefs->url()) == before);
    EXPECT_EQ(model->revision(), 0);
}

TEST_F(GeneralTabTest, TheDropTilesFollowTheMenuBarIconAndTheDropSwitch) {
    prefs->set(PrefKeys::dropStyle, JSONValue::string("box"));
    auto tab = pane();
    EXPECT_TRUE(tab->dropStyleLive());
    EXPECT_EQ(tab->dropSub(), "Drag anything to the spot that opens at the top of the screen");
    QAccessibleInterface* tiles = QAccessible::queryAccessibleInterface(tab->dropStyleTiles());
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->childCount(), 2);
    model->set(PrefKeys::menuBarIcon, JSONValue::boolean(false));
    EXPECT_FALSE(tab->dropStyleLive());
    EXPECT_EQ(tab->chosenDropStyle(), "box"); // still shown while dimmed
    // Dimmed, the tiles are out of a screen reader's way.
    EXPECT_TRUE(tiles->state().invisible);
    EXPECT_EQ(tiles->childCount(), 0);
    EXPECT_EQ(tab->dropSub(), "Needs the tray icon, under Tray and startup");
    model->set(PrefKeys::menuBarIcon, JSONValue::boolean(true));
    model->set(PrefKeys::menuBarDrop, JSONValue::boolean(false));
    EXPECT_FALSE(tab->dropStyleLive());
    EXPECT_EQ(tab->dropSub(), "Drag anything to the spot that opens at the top of the screen");
}

TEST_F(GeneralTabTest, PickingATileStoresItsWordOnce) {
    auto tab = pane();
    std::optional<std::optional<Appearance>> applied;
    model->effects.setAppearance = [&applied](std::optional<Appearance> own) { applied = own; };
    tab->themeChoice()->clickAt(tab->themeChoice()->pictureRect(0).center());
    EXPECT_EQ(prefs->text(PrefKeys::theme), "light");
    ASSERT_TRUE(applied);
    EXPECT_EQ(*applied, Appearance::light);
    const auto revision = model->revision();
    tab->themeChoice()->clickAt(tab->themeChoice()->pictureRect(0).center()); // the chosen tile
    EXPECT_EQ(model->revision(), revision);
}

// The drop style picker plays each style's movie while the pane shows.
TEST_F(GeneralTabTest, TheDropStylePickerPlaysBothClips) {
    auto tab = pane();
    ASSERT_TRUE(tab->dropSamples());
    ASSERT_TRUE(tab->dropSamples()->video("tab"));
    ASSERT_TRUE(tab->dropSamples()->video("box"));
    tab->show();
    EXPECT_TRUE(spinUntil([&] { return tab->dropSamples()->video("box")->playing(); }));
    EXPECT_TRUE(tab->dropSamples()->video("tab")->playing());
    tab->hide();
    EXPECT_TRUE(spinUntil([&] { return !tab->dropSamples()->video("box")->playing(); }));
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// What the pane says is this computer's: the tray, the drop spot at the top of the screen, the notice
// that hangs from the top edge; never the menu bar or the Mac.
TEST_F(GeneralTabTest, ThePaneSpeaksOfTheTrayAndTheTopOfTheScreen) {
    auto tab = pane();
    QStringList texts;
    for (QWidget* child : tab->findChildren<QWidget*>()) {
        if (auto* row = dynamic_cast<SettingsRow*>(child)) texts << row->title() << row->sub().value_or(QString());
        if (auto* choice = dynamic_cast<PictureChoice*>(child))
            for (const ChoiceOption& option : choice->options()) texts << QString::fromStdString(option.title);
        texts << child->accessibleName();
    }
    for (const char* expected :
         {"Show icon in the tray", "Tray and startup", "Drop at the top of the screen", "Top edge",
          "Light, dark, or follow the desktop", "Start Roza when you log in to this computer"})
        EXPECT_TRUE(texts.contains(expected) || texts.join("\n").contains(expected)) << expected;
    for (const QString& text : texts)
        for (const char* word : {"menu bar", "Menu bar", "Mac", "iCloud", "Finder"})
            EXPECT_FALSE(text.contains(word)) << text.toStdString();
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// Every note and row of the pane is drawn whole at the window's own size, on Wayland (the shelf's and
// the notices' notes under their headings) as on X11: each text's drawn lines hold all its words.
TEST_F(GeneralTabTest, EveryNoteAndRowOfThePaneIsDrawnWhole) {
    for (const bool wayland : {true, false}) {
        SCOPED_TRACE(wayland ? "Wayland" : "X11");
        PretendSession session(wayland);
        SettingsWindow window(prefs);
        window.settings().effects = {};
        window.settings().readPermissions = [](std::function<void(MacPermissions::States)>) {};
        window.settings().setTab(SettingsTab::general);
        window.resize(760, 620);
        window.show();
        ASSERT_TRUE(
            spinUntil([&] { return window.pane() && window.pane()->isVisible() && window.pane()->height() > 0; }));
        // The layouts' requests, posted as the window showed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const auto shows = [&](std::string_view line) {
            for (const ScreenText* text : window.pane()->findChildren<ScreenText*>())
                if (text->isVisibleTo(window.pane()) && text->text().toStdString() == line) return true;
            return false;
        };
        EXPECT_EQ(shows(GeneralTab::kShelfOnWayland), wayland);
        EXPECT_EQ(shows(GeneralTab::kNoticesOnWayland), wayland);
        EXPECT_EQ(textsNotDrawnWhole(*window.pane()), std::vector<std::string>{});
        window.hide();
    }
}

// On Wayland the notice rows say what the section's note says, that notices hang from Roza's window,
// and the drop row that the spot at the top of the screen comes on X11.
TEST_F(GeneralTabTest, OnWaylandTheRowsSayWhereNoticesAndTheDropSpotAre) {
    PretendSession session(true);
    auto tab = pane();
    const auto shows = [&](std::string_view line) {
        for (const ScreenText* text : tab->findChildren<ScreenText*>())
            if (text->text().toStdString() == line) return true;
        return false;
    };
    EXPECT_TRUE(shows("A short notification at the top of Roza's window"));
    EXPECT_TRUE(shows("How a save shows at the top of Roza's window"));
    EXPECT_FALSE(shows("A short notification at the top of the screen"));
    EXPECT_EQ(tab->dropSub(), "On X11, drag anything to the spot that opens at the top of the screen");
}

// Where the desktop shows no tray (GNOME's), the tray row does not promise one: it says none shows
// and that closing the window quits, and its switch reads off and cannot be turned on, whatever the
// setting holds; where a tray shows, it keeps Roza there and the switch reads the setting.
TEST_F(GeneralTabTest, TheTrayRowSaysWhatIsTrueWhereNoTrayShows) {
    struct Seen {
        std::string sub;
        bool on = false, enabled = false;
    };
    const auto tray = [&](bool wayland) {
        PretendSession session(wayland); // a Wayland session shows no tray here, an X11 one does
        auto tab = pane();
        for (QWidget* child : tab->findChildren<QWidget*>())
            if (auto* row = dynamic_cast<SettingsRow*>(child); row && row->title() == "Show icon in the tray") {
                auto* control = row->findChild<RozaSwitch*>();
                return Seen{row->sub().value_or(QString()).toStdString(), control && control->isOn(),
                            control && control->isEnabled()};
            }
        return Seen{"no tray row"};
    };
    ASSERT_TRUE(model->flag(PrefKeys::menuBarIcon)); // on, as it starts
    const Seen none = tray(true);
    EXPECT_EQ(none.sub, "This desktop shows no tray, so closing the window quits Roza");
    EXPECT_FALSE(none.on) << "the switch reads on where no tray shows";
    EXPECT_FALSE(none.enabled);
    EXPECT_TRUE(model->flag(PrefKeys::menuBarIcon)) << "the setting itself changed";
    const Seen shown = tray(false);
    EXPECT_EQ(shown.sub, "Keep Roza in the desktop's tray while running");
    EXPECT_TRUE(shown.on);
    EXPECT_TRUE(shown.enabled);
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// The picture tiles stand where the rows put them: the theme's under the title, at its left edge; the
// drop style's and the notification shape's ending at the row's right inset.
TEST_F(GeneralTabTest, ThePictureTilesLineUpWithTheirRows) {
    auto tab = pane();
    tab->resize(600, 1600);
    tab->show();
    QCoreApplication::processEvents();
    int seen = 0;
    for (QWidget* child : tab->findChildren<QWidget*>()) {
        auto* choice = dynamic_cast<PictureChoice*>(child);
        if (!choice) continue;
        SettingsRow* row = nullptr;
        for (QWidget* up = choice->parentWidget(); up && !row; up = up->parentWidget())
            row = dynamic_cast<SettingsRow*>(up);
        ASSERT_NE(row, nullptr);
        ++seen;
        const int count = int(choice->options().size());
        const QPoint first = choice->mapTo(row, choice->pictureRect(0).topLeft().toPoint());
        const QPoint last = choice->mapTo(row, choice->pictureRect(count - 1).topRight().toPoint());
        if (choice == tab->themeChoice()) {
            EXPECT_EQ(first.x(), 16);
        } else {
            EXPECT_EQ(last.x(), row->width() - 16) << row->title().toStdString();
        }
        // The frame holds the tiles and nothing more.
        EXPECT_EQ(choice->pictureRect(0).topLeft(), QPointF(0, 0));
        EXPECT_EQ(choice->partRect(count - 1).right(), choice->width());
    }
    EXPECT_EQ(seen, 3);
}

} // namespace
} // namespace roza
