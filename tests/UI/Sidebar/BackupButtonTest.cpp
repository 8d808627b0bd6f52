#include "UI/Sidebar/BackupButton.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Spring.h"
#include "kit/design/TextStyle.h"
#include "kit/Kit.h"
#include "kit/MainWindowSlot.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/Sounds.h"
#include "kit/Tooltips.h"
#include "model/CloudBackupState.h"
#include "platform/Places.h"
#include "prefs/Prefs.h"
#include "UI/Settings/SyncSettingsState.h"
#include "UI/Sidebar/CloudLoop.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include "kit/design/Illustration.h"
#include "support/KitClock.h"
#include "support/QtApp.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace roza {
namespace {

using Need = BackupButton::Need;

// The button beside a sync state of its own showing a sample, over a backup state with no place and
// no nudge (a fresh preferences file).
class BackupButtonSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        folder = Places::temporary() / ("roza-backup-button-" + uuidString());
        CloudBackupState::shared().ownPrefs = Prefs::open(folder / "prefs.json");
    }
    void TearDown() override {
        CloudBackupState::shared().ownPrefs.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // The sidebar's button near the foot of a shown window standing for the main one.
    static BackupButton* buttonIn(QWidget& window) {
        window.resize(400, 600);
        MainWindowSlot::set(&window);
        auto* button = new BackupButton(&window);
        button->move(20, 540);
        window.show();
        return button;
    }
    std::vector<QString> titles(const std::vector<MenuEntry>& entries) {
        std::vector<QString> found;
        for (const MenuEntry& entry : entries) {
            if (const auto* item = std::get_if<MenuItem>(&entry.value)) found.push_back(item->title);
            if (const auto* custom = std::get_if<MenuEntry::Custom>(&entry.value)) found.push_back(custom->id);
        }
        return found;
    }

    Environment::Override offered{"ROZA_SYNC", "1"};
    std::filesystem::path folder;
    SyncSettingsState sync;
};

TEST_F(BackupButtonSyncTest, SyncOnShowsItsNeedAndOffLeavesTheBackupAlone) {
    CloudBackupState& backup = CloudBackupState::shared();
    const std::optional<Need> alone = BackupButton::backupNeed(backup);
    const struct {
        const char* sample;
        std::optional<Need> shown;
    } cases[] = {
        {"chosen", alone},             // sync off: the backup's need alone
        {"uploading", Need::backedUp}, // moving, its words in sync
        {"synced", Need::backedUp},
        {"sending", Need::running},
        {"closed", Need::waiting},
        {"full", Need::failed},
    };
    for (const auto& c : cases) {
        sync.showSample(c.sample);
        EXPECT_EQ(BackupButton::shownNeed(backup, sync), c.shown) << c.sample;
    }
    sync.showSample("synced");
    const std::string spoken = BackupButton::spokenWords(backup, BackupButton::shownNeed(backup, sync), &sync);
    EXPECT_TRUE(spoken.starts_with(sync.words().title + ", ")) << spoken;
    if (!alone) {
        EXPECT_TRUE(spoken.ends_with(", Backup is off")) << spoken;
    }
}

// The button comes with a need and goes without one by a fade of 0.08 s, gone once it has faded, and
// its hover look eases in over the same time, where both had snapped.
TEST_F(BackupButtonSyncTest, TheButtonFadesInAndOutAndItsHoverEases) {
    FrameClock::useVirtual(100);
    CloudBackupState& backup = CloudBackupState::shared();
    ASSERT_FALSE(BackupButton::backupNeed(backup));
    BackupButton button(nullptr);
    EXPECT_TRUE(button.isHidden()) << "nothing to say: absent";
    std::filesystem::create_directories(folder / "Backups");
    backup.setPlace(folder / "Backups", CloudBackup::Keep::latest);
    ASSERT_TRUE(button.shown());
    EXPECT_FALSE(button.isHidden());
    EXPECT_EQ(button.presenceFraction(), 0);
    FrameClock::advance(0.04);
    EXPECT_GT(button.presenceFraction(), 0.5);
    FrameClock::advance(0.04);
    EXPECT_EQ(button.presenceFraction(), 1);

    QEnterEvent enter(QPointF(15, 15), QPointF(15, 15), QPointF(15, 15));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.litFraction(), 0);
    FrameClock::advance(0.04);
    EXPECT_GT(button.litFraction(), 0.5);
    EXPECT_LT(button.litFraction(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);

    backup.setPlace(std::nullopt, CloudBackup::Keep::latest);
    EXPECT_FALSE(button.isHidden()) << "it fades out first";
    FrameClock::advance(0.04);
    EXPECT_GT(button.presenceFraction(), 0);
    EXPECT_TRUE(spinUntil(
        [&] {
            FrameClock::advance(0.01);
            return button.isHidden();
        },
        60000));
    FrameClock::useReal();
    // The tooltip the pointer asked for goes on the real clock, as the tests after this one read it.
    Tooltips::shared().hide();
}

TEST_F(BackupButtonSyncTest, TheCardPutsSyncFirstThenTheBackupItsActionsAndSettings) {
    CloudBackupState& backup = CloudBackupState::shared();
    sync.showSample("synced");
    EXPECT_EQ(titles(BackupButton::syncAndBackupEntries(sync, backup, {})),
              (std::vector<QString>{"sync-status", "backup-status", "Turn on backup", "Sync and backup settings"}));
    sync.showSample("paused");
    const SyncStatusWords words = sync.words();
    ASSERT_TRUE(words.actionTitle);
    EXPECT_EQ(titles(BackupButton::syncAndBackupEntries(sync, backup, {})),
              (std::vector<QString>{"sync-status", "backup-status", QString::fromStdString(*words.actionTitle),
                                    "Turn on backup", "Sync and backup settings"}));
}

// With the backup alone in the card: its status block, then "Backup" with its small switch, which
// turns backup off when on and on when off, then Backup settings.
TEST_F(BackupButtonSyncTest, TheBackupCardsBackupRowSwitchesBackupOffAndOn) {
    // The switch's sound is heard here, not played.
    std::vector<Sounds::Sound> sounds;
    auto output = std::exchange(Sounds::shared().output, [&](Sounds::Sound sound, float) { sounds.push_back(sound); });
    std::vector<std::string> chosen;
    BackupButton::Actions actions;
    actions.turnOn = [&] { chosen.push_back("on"); };
    actions.turnOff = [&] { chosen.push_back("off"); };
    actions.settings = [&] { chosen.push_back("settings"); };
    const auto backupRow = [](const std::vector<MenuEntry>& entries) -> const MenuItem* {
        for (const MenuEntry& entry : entries)
            if (const auto* item = std::get_if<MenuItem>(&entry.value); item && item->title == "Backup") return item;
        return nullptr;
    };
    for (const Need need : {Need::backedUp, Need::waiting, Need::running, Need::failed}) {
        const std::vector<MenuEntry> entries = BackupButton::backupMenu(need, actions);
        EXPECT_EQ(titles(entries), (std::vector<QString>{"backup-status", "Backup", "Backup settings"}));
        EXPECT_TRUE(std::holds_alternative<MenuEntry::Separator>(entries[1].value));
        const MenuItem* row = backupRow(entries);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->trailing) << "the switch at its end";
        EXPECT_TRUE(row->isEnabled);
        row->action();
    }
    EXPECT_EQ(chosen, (std::vector<std::string>(4, "off")));
    chosen.clear();
    const std::vector<MenuEntry> off = BackupButton::backupMenu(Need::off, actions);
    EXPECT_EQ(titles(off), (std::vector<QString>{"Backup", "Backup settings"}));
    EXPECT_TRUE(std::holds_alternative<MenuEntry::Separator>(off[1].value));
    ASSERT_TRUE(backupRow(off));
    backupRow(off)->action();
    EXPECT_EQ(chosen, (std::vector<std::string>{"on"}));
    EXPECT_EQ(sounds, std::vector<Sounds::Sound>(5, Sounds::Sound::toggle)) << "the switch's sound, each time";
    // The sync card's "Turn on backup" is no switch: it turns backup on (here it asks for a folder,
    // and none is given) and plays nothing.
    sounds.clear();
    bool asked = false;
    auto panel = std::exchange(CloudBackupState::folderPanel(), [&](QWidget*, FolderPanel::Chosen chosen) {
        asked = true;
        chosen(std::nullopt);
    });
    BackupButton::backupRow(Need::off, false, false, BackupButton::stateActions()).action();
    EXPECT_TRUE(spinUntil([&] { return asked; }));
    CloudBackupState::folderPanel() = std::move(panel);
    EXPECT_TRUE(sounds.empty());
    Sounds::shared().output = std::move(output);
}

// Every clickable row of the two cards acts: the backup's own card gives its switch and Backup
// settings for every status; the card while sync is in play gives both status rows, the status's
// action and Sync and backup settings.
TEST_F(BackupButtonSyncTest, EveryClickableRowOfTheCardsActs) {
    auto output = std::exchange(Sounds::shared().output, [](Sounds::Sound, float) {});
    std::vector<std::string> clicks;
    BackupButton::Actions logging;
    logging.turnOn = [&] { clicks.push_back("on"); };
    logging.backUpNow = [&] { clicks.push_back("now"); };
    logging.stop = [&] { clicks.push_back("stop"); };
    logging.settings = [&] { clicks.push_back("settings"); };
    logging.turnOff = [&] { clicks.push_back("off"); };
    const auto clickAll = [](const std::vector<MenuEntry>& entries) {
        for (const MenuEntry& entry : entries)
            if (const MenuItem* item = entry.item(); item && item->isEnabled) item->action();
    };
    const std::vector<Need> needs{Need::off, Need::backedUp, Need::waiting, Need::running, Need::failed};
    for (const Need need : needs) clickAll(BackupButton::backupMenu(need, logging));
    EXPECT_EQ(clicks, (std::vector<std::string>{"on", "settings", "off", "settings", "off", "settings", "off",
                                                "settings", "off", "settings"}));

    clicks.clear();
    SyncStatusWords syncWords;
    syncWords.mark = SyncStatusWords::Mark::inSync;
    syncWords.title = "In sync";
    const std::vector<QString> actions{"Turn on backup", "Back up now", "Back up now", "Stop backup", "Back up now"};
    for (std::size_t at = 0; at < needs.size(); ++at) {
        const std::vector<MenuEntry> entries =
            BackupButton::syncAndBackupCard({syncWords,
                                             needs[at],
                                             std::nullopt,
                                             std::nullopt,
                                             BackupButton::backupRow(needs[at], false, false, logging),
                                             {},
                                             logging.settings});
        EXPECT_EQ(titles(entries),
                  (std::vector<QString>{"sync-status", "backup-status", actions[at], "Sync and backup settings"}))
            << at;
        clickAll(entries);
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"on", "settings", "now", "settings", "now", "settings", "stop",
                                                "settings", "now", "settings"}));
    Sounds::shared().output = std::move(output);
}

// While the card is open, each change of the backup state draws it again, so that its status block
// follows the run (its words, its bar) rather than keeping what it first showed.
TEST_F(BackupButtonSyncTest, TheOpenCardIsDrawnAgainAsTheBackupMovesOn) {
    ASSERT_FALSE(Kit::drawsStill()); // read once, before a staged snapshot word is in the environment
    CloudBackupState& backup = CloudBackupState::shared();
    const auto stage = [&](const std::string& mode) {
        Environment::Override snapshot("ROZA_SNAPSHOT", "upload");
        backup.stageUploadForSnapshot(mode);
    };
    stage("waiting");
    ASSERT_EQ(BackupButton::backupNeed(backup), Need::running);
    QWidget window;
    BackupButton* button = buttonIn(window);
    button->openMenu();
    ASSERT_TRUE(MenuController::shared().isOpen());
    const std::shared_ptr<MenuLevel> card = MenuController::shared().levels().front();
    ASSERT_TRUE(card->panel);
    // The button is taken from under the card's foot: drawn again as it changes, it would draw that
    // corner of the card again with it, and the card's bar would then ask for its own frames.
    button->move(320, 20);
    // What of the card is drawn again.
    struct DrawnAgain : QObject {
        QRegion drawn;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) drawn += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } count;
    card->panel->installEventFilter(&count);
    // The middle of the status block, in the card's panel.
    const QPoint block = card->panel->mapFromGlobal(card->rowFrame(0).center().toPoint());
    // The card has come in and drawn itself; nothing else asks it to draw.
    ASSERT_TRUE(spinUntil([&] { return !card->shownMoving(FrameClock::now()); }));
    spinFor(200);
    count.drawn = QRegion();
    stage("full");
    ASSERT_TRUE(MenuController::shared().isOpen()) << "the need is still running: the card stays";
    EXPECT_TRUE(spinUntil([&] { return count.drawn.contains(block); })) << "the card kept what it first drew";
    const auto* hero = std::get_if<MenuEntry::Custom>(&card->entries().front().value);
    ASSERT_TRUE(hero && hero->view);
    const auto words = backup.buttonWords();
    EXPECT_EQ(hero->view->spokenText().toStdString(), words.first + ", " + words.second);
    card->panel->removeEventFilter(&count);
    MenuController::shared().closeAll(false);
    MainWindowSlot::set(nullptr);
    backup.setPlace(std::nullopt, CloudBackup::Keep::latest);
    EXPECT_TRUE(spinUntil([&] { return !backup.isRefreshingPlaces(); }, 60000));
}

// While the cloud takes the copy in, the reader hears the upload, not a backup that has ended.
TEST_F(BackupButtonSyncTest, ARunningButtonSaysWhatTheUploadWaitsFor) {
    CloudBackupState& backup = CloudBackupState::shared();
    EXPECT_EQ(BackupButton::runningWords(backup), "Backing up…");
    for (const auto& [mode, words] : std::vector<std::pair<std::string, std::string>>{
             {"waiting", "Waiting for the sync folder"}, {"full", "The sync folder is full"}}) {
        {
            Environment::Override snapshot("ROZA_SNAPSHOT", "upload");
            backup.stageUploadForSnapshot(mode);
        }
        EXPECT_EQ(BackupButton::runningWords(backup), words) << mode;
        EXPECT_EQ(BackupButton::backupNeed(backup), Need::running) << mode;
    }
    backup.setPlace(std::nullopt, CloudBackup::Keep::latest);
    EXPECT_FALSE(backup.upload());
    // The places the place changes set looking are worked out before the next test holds the clock.
    EXPECT_TRUE(spinUntil([&] { return !backup.isRefreshingPlaces(); }, 60000));
}

// A screen reader reads the card's status blocks as they are drawn, each as the heading over the card's
// rows, and a still's button by the need it shows, not by the shared state behind it (here: no backup
// place at all).
TEST_F(BackupButtonSyncTest, StatusBlocksAndPreviewsSayWhatTheyDraw) {
    const auto spoken = [](const MenuEntry& entry) {
        const auto* custom = std::get_if<MenuEntry::Custom>(&entry.value);
        return custom && custom->view ? custom->view->spokenText() : QString();
    };
    EXPECT_EQ(spoken(BackupButton::hero(Need::backedUp, BackupButton::StatusWords{"Backed up 2 minutes ago", "", {}})),
              "Backed up, 2 minutes ago");
    EXPECT_EQ(spoken(BackupButton::statusRow(
                  "status", Need::running, BackupButton::StatusWords{"Backing up… 42%", "1,092 of 2,600 items", 0.42})),
              "Backing up… 42%, 1,092 of 2,600 items");
    const BackupButton::StatusWords backedUp{"Backed up 2 minutes ago", "12 pictures · 3 MB", {}};
    const MenuLevel card({BackupButton::hero(Need::backedUp, backedUp),
                          BackupButton::statusRow("backup-status", Need::backedUp, backedUp), MenuEntry::separator(),
                          MenuItem(QStringLiteral("Backup settings"))},
                         0, nullptr, 216, 300);
    const std::vector<PaintedPart> parts = MenuPanel::partsOf(card);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].name, "Backed up, 2 minutes ago");
    EXPECT_EQ(parts[1].name, "Backed up 2 minutes ago, 12 pictures · 3 MB");
    for (int block : {0, 1}) EXPECT_EQ(parts[std::size_t(block)].role, QAccessible::Heading) << block;
    EXPECT_EQ(parts[2].role, QAccessible::MenuItem);
    CloudBackupState& backup = CloudBackupState::shared();
    EXPECT_EQ(BackupButton::spokenWords(backup, Need::backedUp, nullptr, true), "Backed up");
    EXPECT_EQ(BackupButton::spokenWords(backup, Need::failed, nullptr, true), "Couldn't back up");
}

// The card opens right above the button, where its tooltip stands: the pointer coming back over the
// button while the card is up brings no tooltip over the card's rows.
TEST_F(BackupButtonSyncTest, NoTooltipCoversTheOpenCard) {
    CloudBackupState& backup = CloudBackupState::shared();
    std::filesystem::create_directories(folder / "Backups");
    backup.setPlace(folder / "Backups", CloudBackup::Keep::latest);
    QWidget window;
    BackupButton* button = buttonIn(window);
    ASSERT_TRUE(BackupButton::shownNeed(backup, sync)) << "the button shows once backup has a place";
    const QPointF inside(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    ASSERT_TRUE(MenuController::shared().isOpen());
    QEnterEvent enter(inside, inside, button->mapToGlobal(inside));
    QApplication::sendEvent(button, &enter);
    EXPECT_FALSE(Tooltips::shared().owner()) << "a tooltip was asked for over the open card";
    MenuController::shared().closeAll(false);
    QCoreApplication::processEvents();
    QApplication::sendEvent(button, &enter);
    EXPECT_EQ(Tooltips::shared().owner(), std::optional<std::string>("backup-button")) << "closed, it has its tooltip";
    Tooltips::shared().hide();
    MainWindowSlot::set(nullptr);
    backup.setPlace(std::nullopt, CloudBackup::Keep::latest);
}

// The button's face is the kit's raised circle: a 1-point edge all round its frame and the face inside
// it, the edge a step darker while held and the face a step deeper under the pointer and while held.
// A status row's off and failed glyph is the plain cloud (red when failed); the button keeps its arrow.
TEST(BackupButtonFaceTest, AStatusRowSaysOffAndFailedWithThePlainCloud) {
    qtApp();
    const QRectF box(8, 8, 16, 16);
    const QColor ink = Colours::secondaryInk.color();
    const auto drawn = [&](const std::function<void(QPainter&)>& paint) {
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(painter);
        return image;
    };
    const QImage cloud = drawn([&](QPainter& p) { IconDrawing::cloud().draw(p, box, ink, true); });
    const QImage redCloud = drawn([&](QPainter& p) { IconDrawing::cloud().draw(p, box, Colours::red9.color(), true); });
    EXPECT_EQ(drawn([&](QPainter& p) { BackupButton::paintStatusGlyph(p, box, Need::off, ink, 0.5); }), cloud);
    EXPECT_EQ(drawn([&](QPainter& p) { BackupButton::paintStatusGlyph(p, box, Need::failed, ink, 0.5); }), redCloud);
    EXPECT_NE(drawn([&](QPainter& p) { BackupButton::paintGlyph(p, box, Need::off, ink, 0.5); }), cloud);
    EXPECT_EQ(drawn([&](QPainter& p) { BackupButton::paintStatusGlyph(p, box, Need::backedUp, ink, 0.5); }),
              drawn([&](QPainter& p) { BackupButton::paintGlyph(p, box, Need::backedUp, ink, 0.5); }));
}

// A screen reader finds nothing inside the button while it runs: its moving cloud is a drawing.
TEST(BackupButtonFaceTest, TheRunningCloudInsideTheButtonIsNoElementOfItsOwn) {
    qtApp();
    std::unique_ptr<BackupButton> button(BackupButton::looping(0.5));
    button->show();
    ASSERT_TRUE(button->findChild<CloudLoopView*>());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button.get());
    ASSERT_TRUE(element);
    ASSERT_GT(element->childCount(), 0);
    for (int i = 0; i < element->childCount(); ++i) EXPECT_TRUE(element->child(i)->state().invisible) << i;
}

// The running button on screen moves its cloud with the loop view inside it and draws none of its own:
// at every point of the loop, light and dark, it looks like the still button drawn at that phase (no
// more than 1% of pixels with a byte more than 48 apart, at 8 pixels a point).
TEST(BackupButtonFaceTest, TheLoopingButtonLooksLikeItsDrawnRunningCloudThroughTheLoop) {
    qtApp();
    constexpr int scale = 8;
    const auto picture = [](QWidget& button) {
        QImage image(BackupButton::kSide * scale, BackupButton::kSide * scale, QImage::Format_RGBA8888_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const auto fractionApart = [](const QImage& a, const QImage& b) {
        long apart = 0;
        for (int y = 0; y < a.height(); ++y) {
            const uchar* rowA = a.constScanLine(y);
            const uchar* rowB = b.constScanLine(y);
            for (int x = 0; x < 4 * a.width(); x += 4) {
                bool differs = false;
                for (int c = 0; c < 4; ++c) differs = differs || std::abs(int(rowA[x + c]) - int(rowB[x + c])) > 48;
                apart += differs;
            }
        }
        return double(apart) / double(a.width() * a.height());
    };
    for (Appearance appearance : {Appearance::light, Appearance::dark})
        for (double phase : {0.0, 0.2, 0.5, 0.85}) {
            DrawingAppearance drawing(appearance);
            std::unique_ptr<BackupButton> still(BackupButton::preview(Need::running, false, false, phase));
            std::unique_ptr<BackupButton> moving(BackupButton::looping(phase));
            const auto children = moving->findChildren<QWidget*>();
            ASSERT_EQ(children.size(), 1) << phase;
            EXPECT_TRUE(qobject_cast<CloudLoopView*>(children.front())) << phase;
            const QImage drawn = picture(*still);
            const QImage looped = picture(*moving);
            ASSERT_EQ(drawn.size(), looped.size());
            EXPECT_LT(fractionApart(drawn, looped), 0.01)
                << (appearance == Appearance::dark ? "dark" : "light") << " at phase " << phase;
        }
}

// A status row given its words is still: its running cloud stands halfway through its loop and asks
// for no frame. The live row's cloud moves: the widget it is drawn on is asked to draw it again.
TEST(BackupButtonFaceTest, AStillRowHoldsItsRunningCloudAndTheLiveRowMovesIt) {
    qtApp();
    ASSERT_FALSE(Kit::drawsStill());
    const auto rowView = [](std::optional<BackupButton::StatusWords> words) {
        const MenuEntry row = BackupButton::statusRow("backup-status", Need::running, std::move(words), 1, false);
        return std::get<MenuEntry::Custom>(row.value).view;
    };
    const BackupButton::StatusWords still{"Backing up… 42%", "4 of 10 items", 0.42};
    const QColor ink = Colours::secondaryInk.color();
    // The glyph stands 8 points in and 7 down (the row's padding, and a point above the glyph).
    const QRectF glyph(8, 7, 16, 16);
    QImage row(240, 50, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    {
        QPainter painter(&row);
        rowView(still)->paint(painter, QRectF(row.rect()));
    }
    QImage halfway(240, 50, QImage::Format_ARGB32_Premultiplied);
    halfway.fill(Qt::transparent);
    {
        QPainter painter(&halfway);
        BackupButton::paintStatusGlyph(painter, glyph, Need::running, ink, 0.5);
    }
    EXPECT_EQ(row.copy(glyph.toRect()), halfway.copy(glyph.toRect()));

    // A host drawing the row, counting its drawings.
    struct Host : QWidget {
        std::shared_ptr<const MenuView> view;
        int paints = 0;
        void paintEvent(QPaintEvent*) override {
            ++paints;
            QPainter painter(this);
            view->paint(painter, QRectF(rect()));
        }
    };
    const auto settledPaints = [](Host& host) {
        host.resize(240, 50);
        host.show();
        spinUntil([&] { return host.paints > 0; });
        spinFor(200);
        host.paints = 0;
        host.repaint();
        return host.paints;
    };
    Host held;
    held.view = rowView(still);
    EXPECT_EQ(settledPaints(held), 1);
    spinFor(300);
    EXPECT_EQ(held.paints, 1) << "a still row asked for a frame";
    Host live;
    live.view = rowView(std::nullopt);
    settledPaints(live);
    EXPECT_TRUE(spinUntil([&] { return live.paints >= 3; })) << "the live row's cloud stood still";
}

// A press in a corner of the button's square, outside its circle, does not hold it.
TEST(BackupButtonFaceTest, OnlyItsCircleTakesAPress) {
    qtApp();
    std::unique_ptr<BackupButton> button(BackupButton::preview(Need::backedUp, false, false, 0.5));
    const double side = button->width();
    EXPECT_TRUE(button->hits(QPointF(side / 2, side / 2)));
    EXPECT_TRUE(button->hits(QPointF(side / 2, 1)));
    EXPECT_FALSE(button->hits(QPointF(1, 1)));
    EXPECT_FALSE(button->hits(QPointF(side - 1, side - 1)));
}

// A failure's reason may take two lines of its status row; every other detail takes one.
TEST(BackupButtonFaceTest, AFailedStatusRowGivesItsReasonTwoLines) {
    qtApp();
    const BackupButton::StatusWords words{"Couldn't back up",
                                          "Backup needs 12.40 GB free on this computer, and the folder it was "
                                          "going to has no more room for it",
                                          std::nullopt};
    const auto height = [&](Need need, std::optional<int> lines) {
        const MenuEntry row = BackupButton::statusRow("backup-status", need, words, lines, false);
        const auto* custom = std::get_if<MenuEntry::Custom>(&row.value);
        // Laid out in a card at its widest, where the reason still takes two lines.
        return custom ? custom->view->heightAt(300 - 16) : 0.0;
    };
    const double oneLine = height(Need::backedUp, std::nullopt);
    EXPECT_GT(oneLine, 0);
    EXPECT_GT(height(Need::failed, std::nullopt), oneLine);
    EXPECT_EQ(height(Need::failed, 1), oneLine);
    EXPECT_LT(height(Need::failed, std::nullopt), height(Need::failed, 3)) << "two lines, the rest cut";
}

// A card grows to show a status row's title and detail each on one line, up to its widest; a detail
// longer than that takes the row's second line there.
TEST(BackupButtonFaceTest, TheCardGrowsToShowAStatusRowsWordsOnOneLine) {
    qtApp();
    const auto level = [](const std::string& detail) {
        return std::make_unique<MenuLevel>(
            std::vector<MenuEntry>{BackupButton::statusRow(
                "sync-status", Need::waiting, BackupButton::StatusWords{"Google Drive is closed", detail, std::nullopt},
                2, false)},
            0, nullptr, 216, 300);
    };
    const std::string waiting = "10,404 changes are waiting on this computer.";
    const auto card = level(waiting);
    const double words = TextStyle::caption.width(QString::fromStdString(waiting));
    EXPECT_GT(card->width(), 232) << "wider than the card's least";
    EXPECT_LE(card->width(), 300);
    EXPECT_GE(card->width() - 16 - 40, words) << "the detail's one line holds it whole";
    EXPECT_EQ(BackupButton::statusWordsWidth(), 300 - 16 - 40);
    const double oneLine = level("1 change is waiting on this computer.")->kinds().front().height;
    EXPECT_EQ(card->kinds().front().height, oneLine);

    const auto longer = level(waiting + " Open Google Drive to send them to the other computers.");
    EXPECT_EQ(longer->width(), 300);
    EXPECT_GT(longer->kinds().front().height, oneLine) << "the rest goes to the second line";
}

TEST(BackupButtonFaceTest, RestsHoversAndIsHeldAsEveryRaisedControlDoes) {
    qtApp();
    constexpr int scale = 4;
    // The colour 0.5 points inside the frame's top and 4 points in from its left on the middle row.
    const auto colours = [](QWidget& button) {
        QImage picture(button.size() * scale, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        button.render(&picture);
        const int middle = BackupButton::kSide * scale / 2;
        return std::pair{QColor(picture.pixel(middle, scale / 2)), QColor(picture.pixel(4 * scale, middle))};
    };
    const auto near = [](const QColor& seen, const QColor& wanted) {
        return std::abs(seen.red() - wanted.red()) <= 2 && std::abs(seen.green() - wanted.green()) <= 2 &&
               std::abs(seen.blue() - wanted.blue()) <= 2 && seen.alpha() == 255;
    };
    const auto expectFace = [&](QWidget& button, const ColourToken& edge, const ColourToken& face, const char* state) {
        const auto [seenEdge, seenFace] = colours(button);
        EXPECT_TRUE(near(seenEdge, edge.color())) << state << ": edge " << seenEdge.name().toStdString();
        EXPECT_TRUE(near(seenFace, face.color())) << state << ": face " << seenFace.name().toStdString();
    };

    std::unique_ptr<BackupButton> resting(BackupButton::preview(Need::off, false, false, 0.5));
    expectFace(*resting, Colours::glassEdge, Colours::popover, "at rest");
    std::unique_ptr<BackupButton> hovered(BackupButton::preview(Need::off, true, false, 0.5));
    expectFace(*hovered, Colours::glassEdge, Colours::raisedHover, "under the pointer");
    std::unique_ptr<BackupButton> open(BackupButton::preview(Need::off, true, true, 0.5));
    expectFace(*open, Colours::glassEdge, Colours::popover, "with its card open");

    BackupButton held(nullptr, Need::off);
    const QPointF inside(BackupButton::kSide / 2.0, BackupButton::kSide / 2.0);
    QEnterEvent enter(inside, inside, inside);
    QApplication::sendEvent(&held, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&held, &press);
    expectFace(held, Colours::glassStroke, Colours::raisedHover, "held");
    Tooltips::shared().hide();
}
} // namespace
} // namespace roza

namespace roza {
namespace {

using BackupBarEaseTest = KitMotionTest;

// A bar's fill eases to a new fraction over 0.14 s on the glide curve, from where it had got to, where
// it had jumped; under Reduce Motion too, as the bar's look asks no exception for it.
TEST_F(BackupBarEaseTest, TheFillEasesToEachNewFraction) {
    const TimingCurve glide{0.22, 1, 0.36, 1};
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    BackupButton::BarEase bar;
    EXPECT_EQ(bar.at(0.2, painter), 0.2) << "the first fraction stands at once";
    EXPECT_EQ(bar.at(0.6, painter), 0.2);
    FrameClock::advance(0.07);
    EXPECT_NEAR(bar.at(0.6, painter), 0.2 + 0.4 * glide.at(0.5), 1e-9);
    FrameClock::advance(0.07);
    EXPECT_NEAR(bar.at(0.6, painter), 0.6, 1e-9);
    IllustrationView::setReduceMotion(true);
    EXPECT_EQ(bar.at(0.9, painter), 0.6);
    FrameClock::advance(0.07);
    EXPECT_NEAR(bar.at(0.9, painter), 0.6 + 0.3 * glide.at(0.5), 1e-9);
}

} // namespace
} // namespace roza

namespace roza {
namespace {

// A status row's words keep their figures at equal width: a count of ones and a count of eights take
// the same room, so the line does not shift as the count runs.
TEST(BackupButtonFaceTest, AStatusRowsFiguresKeepOneWidth) {
    qtApp();
    const auto inkEnd = [](const std::string& detail) {
        const MenuEntry row = BackupButton::statusRow(
            "backup-status", Need::running, BackupButton::StatusWords{"Backing up… 11%", detail, 0.1}, 1, false);
        const auto* custom = std::get_if<MenuEntry::Custom>(&row.value);
        QImage image(QSize(int(custom->view->idealSize().width()), int(custom->view->idealSize().height())),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            custom->view->paint(painter, QRectF(image.rect()));
        }
        // The rightmost inked column of the detail's band (below the title).
        int right = 0;
        for (int y = 24; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 64) right = std::max(right, x);
        return right;
    };
    EXPECT_NEAR(inkEnd("1,111 of 1,111 items"), inkEnd("8,888 of 8,888 items"), 1);
}

} // namespace
} // namespace roza
