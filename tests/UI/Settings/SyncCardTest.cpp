#include "support/KitClock.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/menu/MenuController.h"
#include "platform/Places.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"
#include "UI/Settings/ProgressBarView.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsMenuButton.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SyncCard.h"
#include "UI/Settings/SyncSettingsState.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace roza {
namespace {

// A sync card over the shared state filled with a sample, in a settings model of a throw-away prefs file.
class SyncCardTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        folder = Places::temporary() / ("roza-sync-card-" + uuidString());
        prefs = Prefs::open(folder / "prefs.json");
        model = std::make_unique<SettingsModel>(prefs, Channel::current(), nullptr);
        model->effects = {};
    }
    void TearDown() override {
        MenuController::shared().closeAll(false);
        card.reset();
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        KitClockTest::TearDown();
    }
    SyncCard& cardFor(const std::string& sample) {
        SyncSettingsState::shared().showSample(sample);
        card = std::make_unique<SyncCard>(*model, SyncSettingsState::shared());
        card->resize(576, 600);
        return *card;
    }
    static std::vector<QString> titles(const SyncCard& shown) {
        std::vector<QString> found;
        for (const SyncCard::Shown& row : shown.shown()) found.push_back(row.title);
        return found;
    }

    std::filesystem::path folder;
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<SyncCard> card;
};

const QString kThisComputer = QString::fromStdString(SyncSettingsState::shared().thisMac());
const QString kAir = QStringLiteral("MacBook Air");
const QString kPro = QStringLiteral("Oskel\u2019s MacBook Pro");

TEST_F(SyncCardTest, RowsFollowThePhase) {
    const QString add = QStringLiteral("Add my existing library");
    const QString leave = QStringLiteral("Leave sync");
    const struct {
        const char* sample;
        std::vector<QString> rows;
        std::vector<QString> buttons;
    } cases[] = {
        {"nonsense", {"Sync this library with", "Join a synced library"}, {"Off", "Join"}},
        {"chosen", {"Sync this library with", "Join a synced library"}, {"Nextcloud", "Turn on sync", "Join"}},
        {"uploading", {"Uploading to Nextcloud"}, {"Pause"}},
        {"downloading", {"Downloading from Nextcloud"}, {"Pause"}},
        {"alone", {"In sync", kThisComputer, add, leave}, {"Pause", "Add", "Leave"}},
        {"synced", {"In sync", kThisComputer, kAir, kPro, add, leave}, {"Pause", "Add", "Leave"}},
    };
    for (const auto& c : cases) {
        SyncCard& shown = cardFor(c.sample);
        std::vector<QString> rows = titles(shown);
        // The status title comes from the shared status words; only its place is checked here.
        if (c.rows.size() > 2 && !rows.empty()) rows[0] = c.rows[0];
        EXPECT_EQ(rows, c.rows) << c.sample;
        EXPECT_EQ(shown.buttonTitles(), c.buttons) << c.sample;
    }
}

TEST_F(SyncCardTest, LinesOfTheComputersAndTheOffRow) {
    SyncCard& off = cardFor("nonsense");
    EXPECT_EQ(off.shown()[0].line, QStringLiteral("Off. This library is only on this computer."));
    SyncCard& chosen = cardFor("chosen");
    EXPECT_TRUE(chosen.shown()[0].line.startsWith(QStringLiteral("Uploads 10")));
    EXPECT_TRUE(chosen.shown()[0].line.endsWith(QStringLiteral(", 7.1 GB, to Nextcloud.")));

    SyncCard& synced = cardFor("synced");
    const std::vector<SyncMacRow*> macs = synced.macRows();
    ASSERT_EQ(macs.size(), 3u);
    EXPECT_TRUE(macs[0]->thisMac());
    EXPECT_EQ(macs[0]->line(), QStringLiteral("Syncs with Nextcloud"));
    EXPECT_EQ(macs[0]->menuButton(), nullptr);
    EXPECT_EQ(macs[1]->line(), QStringLiteral("Last here 2 minutes ago"));
    EXPECT_EQ(macs[2]->line(), QStringLiteral("Last here 5 days ago"));
    ASSERT_NE(macs[2]->menuButton(), nullptr);
    EXPECT_EQ(macs[2]->menuButton()->accessibleName(), QStringLiteral("Actions for ") + kPro);
    // The "more" glyph stands alone, centred, in the quieter ink of secondary marks.
    EXPECT_EQ(macs[2]->menuButton()->glyph(), &IconDrawing::more());

    SyncCard& closed = cardFor("closed");
    EXPECT_EQ(closed.macRows()[0]->line(), QStringLiteral("Syncs with Syncthing \u00B7 Studio"));
}

TEST_F(SyncCardTest, AProblemOffersItsActionInPlaceOfPause) {
    for (const char* sample : {"closed", "gone", "holding", "paused"}) {
        SyncCard& shown = cardFor(sample);
        const SyncStatusWords words = SyncSettingsState::shared().words();
        ASSERT_TRUE(words.actionTitle) << sample;
        EXPECT_EQ(shown.buttonTitles().front(), QString::fromStdString(*words.actionTitle)) << sample;
    }
}

TEST_F(SyncCardTest, PickingAPlaceOffersTurningSyncOn) {
    SyncCard& shown = cardFor("nonsense");
    // A screen reader hears the place button by its label and the place it shows as its value.
    const auto placeButton = [&]() -> SettingsMenuButton* {
        for (SettingsMenuButton* button : shown.findChildren<SettingsMenuButton*>())
            if (button->isVisibleTo(&shown) && button->accessibleName() == "Sync this library with") return button;
        return nullptr;
    };
    const auto heard = [&](QAccessible::Text kind) {
        return QAccessible::queryAccessibleInterface(placeButton())->text(kind);
    };
    ASSERT_NE(placeButton(), nullptr);
    EXPECT_EQ(heard(QAccessible::Name), "Sync this library with");
    EXPECT_EQ(heard(QAccessible::Value), "Off");
    std::vector<MenuEntry> places = SyncSettingsState::shared().placesMenu();
    // Off, the Nextcloud folder, Syncthing's and the picked one, then Choose a folder….
    ASSERT_EQ(places.size(), 6u);
    std::vector<QString> offered;
    for (std::size_t at = 1; at < 4; ++at) offered.push_back(std::get<MenuItem>(places[at].value).title);
    EXPECT_EQ(offered, (std::vector<QString>{"Nextcloud", QStringLiteral("Syncthing \u00B7 Studio"), "Shared refs"}));
    EXPECT_EQ(places[4].kind(), MenuEntry::Case::separator);
    EXPECT_EQ(std::get<MenuItem>(places[5].value).title, QStringLiteral("Choose a folder\u2026"));
    auto& picked = std::get<MenuItem>(places[3].value);
    picked.action();
    EXPECT_EQ(shown.buttonTitles(), (std::vector<QString>{picked.title, QStringLiteral("Turn on sync"), "Join"}));
    EXPECT_TRUE(shown.shown()[0].line.endsWith(QStringLiteral(", to Shared refs.")));
    EXPECT_EQ(heard(QAccessible::Value), "Shared refs");
    std::get<MenuItem>(SyncSettingsState::shared().placesMenu()[0].value).action();
    EXPECT_EQ(SyncSettingsState::shared().cloud(), std::nullopt);
}

// The progress bar of an upload or a download takes the row's width, the Pause button beside it at
// the row's end, whatever its line says.
TEST_F(SyncCardTest, TheProgressBarTakesTheRowsWholeWidth) {
    for (const char* sample : {"uploading", "downloading"}) {
        SyncCard& shown = cardFor(sample);
        shown.show();
        QCoreApplication::sendPostedEvents();
        ProgressBarView* bar = nullptr;
        // The bar has no meta-object of its own: it is told by its C++ type.
        for (QWidget* view : shown.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<ProgressBarView*>(view); found && found->isVisibleTo(&shown)) bar = found;
        SettingsButton* pause = nullptr;
        for (SettingsButton* button : shown.findChildren<SettingsButton*>())
            if (button->isVisibleTo(&shown) && button->text() == "Pause") pause = button;
        ASSERT_TRUE(bar && pause) << sample;
        const QRect barFrame(bar->mapTo(&shown, QPoint(0, 0)), bar->size());
        const QRect pauseFrame(pause->mapTo(&shown, QPoint(0, 0)), pause->size());
        EXPECT_EQ(barFrame.left(), 16) << sample;
        EXPECT_EQ(pauseFrame.left(), barFrame.right() + 1 + 8) << sample;
        EXPECT_EQ(pauseFrame.right(), shown.width() - 16 - 1) << sample;
    }
}

// A long place title is cut at its end on a button of bounded width, whole in its tooltip and for a
// screen reader, and leaves the row's title its room.
TEST_F(SyncCardTest, ALongPlaceTitleIsCutShort) {
    SyncCard& shown = cardFor("chosen");
    const std::string account = "studio.archive.of.many.things@a-long-company-name.example.com";
    SyncSettingsState::shared().setCloud(SyncCloud::googleDrive(account));
    shown.show();
    QCoreApplication::sendPostedEvents();
    SettingsMenuButton* place = nullptr;
    for (SettingsMenuButton* button : shown.findChildren<SettingsMenuButton*>())
        if (button->isVisibleTo(&shown) && button->accessibleName() == "Sync this library with") place = button;
    ASSERT_NE(place, nullptr);
    const QString whole = QString::fromStdString("Google Drive \u00B7 " + account);
    EXPECT_EQ(place->text(), whole);
    EXPECT_LE(place->width(), 200);
    EXPECT_TRUE(place->shownTitle().endsWith(QStringLiteral("\u2026"))) << place->shownTitle().toStdString();
    EXPECT_EQ(place->toolTip(), whole);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(place)->text(QAccessible::Value), whole);
    EXPECT_EQ(shown.buttonTitles(), (std::vector<QString>{whole, "Turn on sync", "Join"}));
}

TEST_F(SyncCardTest, AComputersMenuOpensUnderItsButtonRightEdgesAligned) {
    SyncCard& shown = cardFor("synced");
    shown.show();
    spinFor(50);
    SyncMacRow* row = shown.macRows()[1];
    ASSERT_TRUE(row->openMenu());
    MenuController& menus = MenuController::shared();
    ASSERT_FALSE(menus.levels().empty());
    const QRectF menu = menus.levels().front()->cardFrame;
    const QRectF button(QPointF(row->menuButton()->mapToGlobal(QPoint(0, 0))), QSizeF(row->menuButton()->size()));
    // Below the button with a 6-point gap, unless the screen's room pushed it above; right edges lined up
    // unless the screen's edge, 12 points in, pushes it left.
    EXPECT_TRUE(menu.top() == button.bottom() + 6 || menu.bottom() + 6 == button.top())
        << menu.top() << " " << button.bottom();
    const QRectF room = QRectF(QGuiApplication::primaryScreen()->availableGeometry()).adjusted(12, 12, -12, -12);
    EXPECT_EQ(menu.right(), std::min(button.right(), room.right())) << menu.right() << " " << button.right();
    const auto& forget = std::get<MenuItem>(menus.levels().front()->entries().front().value);
    EXPECT_EQ(forget.title, QStringLiteral("Forget this computer"));
    EXPECT_EQ(forget.role, MenuItem::Role::destructive);
}

TEST_F(SyncCardTest, AFolderPickedToJoinFromHoldingLibrariesOpensTheJoinMenuAgain) {
    SyncCard& shown = cardFor("chosen");
    shown.show();
    spinFor(50);
    ASSERT_TRUE(shown.joinButton());
    emit SyncSettingsState::shared().joinableFound();
    MenuController& menus = MenuController::shared();
    ASSERT_FALSE(menus.levels().empty());
    const auto& first = menus.levels().front()->entries().front().value;
    ASSERT_TRUE(std::holds_alternative<MenuEntry::Header>(first));
    EXPECT_EQ(std::get<MenuEntry::Header>(first).text, QStringLiteral("Syncthing \u00B7 Studio"));
    // Already open, the menu is not opened a second time.
    emit SyncSettingsState::shared().joinableFound();
    EXPECT_EQ(menus.levels().size(), 1u);
}

// A card that follows the state from one sample to another shows what a card made for the second
// shows; while the set of rows stays, it keeps its rows and updates their texts.
TEST_F(SyncCardTest, FollowingTheStateShowsWhatAFreshCardShows) {
    std::vector<std::string> samples = SyncRules::sampleNames();
    samples.push_back("nonsense");
    SyncSettingsState& sync = SyncSettingsState::shared();
    for (const std::string& from : samples) {
        for (const std::string& to : samples) {
            SyncCard& following = cardFor(from);
            const int made = following.layouts();
            const std::vector<SyncMacRow*> macs = following.macRows();
            sync.showSample(to);
            SyncCard fresh(*model, sync);
            EXPECT_EQ(following.shown(), fresh.shown()) << from << " to " << to;
            EXPECT_EQ(following.buttonTitles(), fresh.buttonTitles()) << from << " to " << to;
            if (following.layouts() == made) {
                EXPECT_EQ(following.macRows(), macs) << from << " to " << to;
            }
        }
    }
    // Same rows, other texts: kept. Another set of rows: made anew.
    SyncCard& card = cardFor("synced");
    const int made = card.layouts();
    sync.showSample("sending");
    EXPECT_EQ(card.layouts(), made);
    sync.showSample("closed");
    EXPECT_EQ(card.layouts(), made + 1);
    sync.showSample("uploading");
    sync.showSample("downloading");
    EXPECT_EQ(card.layouts(), made + 2);
    EXPECT_EQ(titles(card).front(), QStringLiteral("Downloading from Nextcloud"));
}

// A set of rows shown before comes back as it was kept, hidden meanwhile, with the state's texts; the
// card holds only the last few sets.
TEST_F(SyncCardTest, ASetOfRowsShownBeforeIsShownAgainAndOnlyTheLastFewAreKept) {
    SyncSettingsState& sync = SyncSettingsState::shared();
    SyncCard& card = cardFor("synced");
    card.show();
    const std::vector<SyncMacRow*> macs = card.macRows();
    sync.showSample("off");
    EXPECT_EQ(card.setsMade(), 2);
    EXPECT_TRUE(card.macRows().empty()) << "the hidden set is not what the card shows";
    for (SyncMacRow* row : macs) EXPECT_FALSE(row->isVisible());
    sync.showSample("sending");
    EXPECT_EQ(card.setsMade(), 2) << "synced and sending share their rows";
    EXPECT_EQ(card.macRows(), macs);
    for (SyncMacRow* row : macs) EXPECT_TRUE(row->isVisible());
    SyncCard fresh(*model, sync);
    EXPECT_EQ(card.shown(), fresh.shown());
    EXPECT_EQ(card.buttonTitles(), fresh.buttonTitles());

    for (const std::string& sample : SyncRules::sampleNames()) sync.showSample(sample);
    EXPECT_LE(card.keptSets(), SyncCard::kKeptSets + 1);
    const int made = card.setsMade();
    sync.showSample("gone");
    sync.showSample("holding");
    EXPECT_EQ(card.setsMade(), made) << "the last sets shown are kept";
    sync.showSample("chosen");
    EXPECT_EQ(card.setsMade(), made + 1) << "the first shown was let go";
    SyncCard chosen(*model, sync);
    EXPECT_EQ(card.shown(), chosen.shown());
}

// While the card shows, the rows a person can reach in one step are made ahead on an idle turn,
// hidden; the step then shows them as a fresh card shows its rows, and makes none. A card out of
// sight makes nothing ahead.
TEST_F(SyncCardTest, TheRowsOfAPersonsNextStepAreMadeAheadWhileTheCardShows) {
    SyncSettingsState& sync = SyncSettingsState::shared();
    // A transfer's sample keeps the facts of the sample before it: the other computers known then.
    struct Step {
        std::string facts, from, to;
    };
    const Step steps[] = {{"off", "off", "chosen"},        {"off", "chosen", "uploading"},
                          {"alone", "uploading", "alone"}, {"synced", "downloading", "synced"},
                          {"synced", "synced", "paused"},  {"paused", "paused", "synced"}};
    for (const auto& [facts, from, to] : steps) {
        sync.showSample(facts);
        SyncCard& shown = cardFor(from);
        spinFor(20);
        EXPECT_EQ(shown.setsMade(), 1) << from;
        shown.show();
        spinFor(50);
        EXPECT_EQ(shown.setsMade(), 2) << from;
        {
            SyncCard fresh(*model, sync);
            EXPECT_EQ(shown.shown(), fresh.shown()) << from;
            EXPECT_EQ(shown.buttonTitles(), fresh.buttonTitles()) << from;
        }
        sync.showSample(to);
        EXPECT_EQ(shown.setsMade(), 2) << from << " to " << to;
        SyncCard fresh(*model, sync);
        EXPECT_EQ(shown.shown(), fresh.shown()) << from << " to " << to;
        EXPECT_EQ(shown.buttonTitles(), fresh.buttonTitles()) << from << " to " << to;
        for (SyncMacRow* row : shown.macRows()) EXPECT_TRUE(row->isVisible()) << from << " to " << to;
    }
}

} // namespace
} // namespace roza
