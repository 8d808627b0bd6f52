#include "support/KitClock.h"

#include "support/AccessibleWalk.h"
#include "support/ScaledPicture.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "bridge/AIAccess.h"
#include "kit/design/IconDrawing.h"
#include "kit/design/Shapes.h"
#include "kit/menu/MenuController.h"
#include "kit/Toasts.h"
#include "platform/Places.h"
#include "platform/SecretStore.h"
#include "prefs/Prefs.h"
#include "UI/Settings/AddLibraryRow.h"
#include "UI/Settings/AIAccessCard.h"
#include "UI/Settings/AIAppRow.h"
#include "UI/Settings/AIAppsCard.h"
#include "UI/Settings/AITab.h"
#include "UI/Settings/FoldRow.h"
#include "UI/Settings/plain/ChatSettingsState.h"
#include "UI/Settings/ServiceRow.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SettingsMenuButton.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SettingsWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

namespace roza {
namespace {

// The AI pane over throw-away preferences, keys and home folder.
class AITabTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
        std::filesystem::create_directories(folder / "home");
        prefs = Prefs::open(folder / "prefs.json");
        model = std::make_unique<SettingsModel>(prefs, Channel::current(), nullptr);
        model->effects = {};
        model->readPermissions = [](std::function<void(MacPermissions::States)>) {};
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override {
        // The keyring's worker has done what the pane gave it (the queue runs in order) before its
        // files go.
        auto drained = std::make_shared<std::atomic<bool>>(false);
        SecretStore::runAside([drained] { MainActor::post([drained] { *drained = true; }); });
        EXPECT_TRUE(spinUntil([&drained] { return drained->load(); }));
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        KitClockTest::TearDown();
    }
    std::string lastToast() const {
        const auto toast = model->toasts().latest();
        return toast ? toast->text : "<none>";
    }

    std::filesystem::path folder = Places::temporary() / ("roza-ai-tab-" + uuidString());
    Environment::Override secrets{"ROZA_SECRETS_FILE", (folder / "secrets.json").string()};
    Environment::Override home{"HOME", (folder / "home").string()};
    Environment::Override dataDirs{"XDG_DATA_DIRS", (folder / "share").string()};
    Environment::Override dataHome{"XDG_DATA_HOME", (folder / "data").string()};
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<SettingsModel> model;
};

TEST_F(AITabTest, theServicesListShowsChatGPTAndClaudeWithMoreServicesClosed) {
    AITab tab(*model);
    ASSERT_EQ(tab.serviceRows().size(), 2u);
    EXPECT_EQ(tab.serviceRows()[0]->id(), "chatgpt");
    EXPECT_TRUE(tab.serviceRows()[0]->row()->first());
    EXPECT_FALSE(tab.serviceRows()[1]->row()->first());
    EXPECT_EQ(tab.serviceRows()[0]->buttonTitles(), (QStringList{"Get a key", "Paste key"}));
    // A screen reader hears each button by its title; the row's name says whose key it is.
    QStringList heard;
    for (ServiceRow* row : tab.serviceRows())
        for (QAbstractButton* button : row->findChildren<QAbstractButton*>())
            if (button->text() == "Get a key" || button->text() == "Paste key")
                heard << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    EXPECT_EQ(heard, (QStringList{"Get a key", "Paste key", "Get a key", "Paste key"}));
    ASSERT_TRUE(tab.moreFold());
    EXPECT_FALSE(tab.moreFold()->isOpen());
    // A screen reader hears the fold's title and detail, then whether it is open, as its value.
    const auto heardValue = [&tab] {
        return QAccessible::queryAccessibleInterface(tab.moreFold()->button())->text(QAccessible::Value);
    };
    EXPECT_EQ(heardValue(), "Closed");
    tab.moreFold()->button()->click();
    EXPECT_TRUE(model->chat().moreOpen());
    ASSERT_EQ(tab.serviceRows().size(), 4u);
    EXPECT_EQ(tab.serviceRows()[3]->id(), "openrouter");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tab.moreFold()->button())->text(QAccessible::Name),
              "More services: Gemini, OpenRouter");
    EXPECT_EQ(heardValue(), "Open");
    EXPECT_EQ(tab.moreFold()->button()->accessibleDescription(), "Open"); // what AT-SPI carries
    EXPECT_EQ(QAccessible::queryAccessibleInterface(tab.moreFold()->button())->role(), QAccessible::Button);
}

// Opening a fold rebuilds the services card; the old card's rows watch the chat state, so they must go
// with the pane, not linger for a later turn of the loop after the settings model has gone.
TEST_F(AITabTest, theRowsOfARebuiltCardGoWithThePane) {
    const auto serviceRowsAlive = [] {
        int count = 0;
        for (QWidget* widget : QApplication::allWidgets()) count += dynamic_cast<ServiceRow*>(widget) ? 1 : 0;
        return count;
    };
    {
        AITab tab(*model);
        tab.moreFold()->button()->click();
        ASSERT_EQ(tab.serviceRows().size(), 4u);
    }
    EXPECT_EQ(serviceRowsAlive(), 0);
}

TEST_F(AITabTest, revealingARowInAFoldOpensItsFold) {
    AITab tab(*model);
    model->reveal("gemini", false);
    EXPECT_TRUE(model->chat().moreOpen());
    EXPECT_EQ(tab.serviceRows().size(), 4u);
    model->reveal("aiApp-codex", false);
    EXPECT_FALSE(model->chat().othersOpen());
    model->reveal("aiAppsNewKey", false);
    EXPECT_TRUE(model->chat().othersOpen());
    ASSERT_EQ(tab.appsCard()->foldRows().size(), 3u);
    EXPECT_EQ(tab.appsCard()->foldRows()[1]->identity(), "aiAppsKey");
}

TEST_F(AITabTest, aSavedServiceShowsAddedUseAndTheMoreButtonWhileABusyPaneDisablesEveryRow) {
    ASSERT_TRUE(std::holds_alternative<JSONValue>(model->chat().engine().saveService(
        "claude", ChatSettingsState::defaultBase("claude"), "claude-sonnet-5", std::nullopt, false)));
    model->chat().refresh();
    AITab tab(*model);
    ServiceRow* claude = tab.serviceRows()[1];
    EXPECT_EQ(claude->buttonTitles(), (QStringList{"Use"}));
    const auto named = [](QWidget* inside, const QString& name) -> SettingsButton* {
        for (auto* button : inside->findChildren<SettingsButton*>())
            if (button->accessibleName() == name) return button;
        return nullptr;
    };
    EXPECT_TRUE(named(claude, "More for Claude"));
    EXPECT_FALSE(named(tab.serviceRows()[0], "More for ChatGPT")) << "a service not saved has no menu";
    model->chat().openModel("claude");
    EXPECT_FALSE(claude->editor()->isHidden());
    SettingsButton* save = named(claude->editor(), "Save");
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->isEnabled());
    model->chat().setModelDraft(" \t ");
    EXPECT_FALSE(save->isEnabled()) << "a model of only spaces cannot be saved";
    model->chat().closeModelEditor();
    EXPECT_EQ(claude->editor(), nullptr);
    // A closed editor is out of the tree a screen reader reads, not only hidden in it.
    EXPECT_FALSE(AccessibleWalk::holdsNamed(claude, "Save"));
    EXPECT_FALSE(AccessibleWalk::holdsNamed(claude, "Cancel"));
    model->chat().openModel("claude");
    EXPECT_TRUE(AccessibleWalk::holdsNamed(claude, "Save"));
}

TEST_F(AITabTest, theAccessMenuShowsTheLevelAndWritesBothKeys) {
    auto entries = aiAccessMenu(*model);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].item()->isOn) << "no key stored reads as Off";
    EXPECT_EQ(entries[2].item()->title, "Look and save");
    entries[2].item()->action();
    ASSERT_TRUE(spinUntil([this] { return prefs->value(PrefKeys::aiAccess) == JSONValue::boolean(true); }))
        << "written once the keyring has answered";
    EXPECT_EQ(prefs->value(PrefKeys::aiAccessSave), JSONValue::boolean(true));
    EXPECT_TRUE(AIAccess::mcpKey(false)) << "a key exists before any app is let in";
    const auto key = AIAccess::mcpKey(false);
    aiAccessMenu(*model)[0].item()->action();
    EXPECT_EQ(prefs->value(PrefKeys::aiAccess), JSONValue::boolean(false));
    EXPECT_EQ(prefs->value(PrefKeys::aiAccessSave), JSONValue::boolean(false));
    EXPECT_EQ(AIAccess::mcpKey(false), key) << "Off leaves the key";
    AIAccessCard card(*model);
    EXPECT_EQ(card.menuButton()->text(), "Off");
}

// The access menu is a card inside the window: opened from a button at the window's right edge it
// stays whole inside the window.
TEST_F(AITabTest, theAccessMenuStaysInsideTheWindow) {
    QWidget window;
    window.resize(520, 400);
    window.move(40, 40);
    model->setWindow(&window);
    AIAccessCard card(*model);
    card.setParent(&window);
    card.resize(card.sizeHint().width(), card.sizeHint().height());
    card.move(window.width() - card.width(), window.height() - card.height());
    window.show();
    card.menuButton()->click();
    ASSERT_TRUE(MenuController::shared().isOpen());
    const QRectF frame = MenuController::shared().levels().front()->cardFrame;
    const QRectF inside(QPointF(window.mapToGlobal(QPoint(0, 0))), QSizeF(window.size()));
    EXPECT_TRUE(inside.contains(frame)) << "card " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                        << frame.height();
    MenuController::shared().closeAll(false);
    model->setWindow(nullptr);
}

TEST_F(AITabTest, copiesSayWhenAccessIsOffAndNeverWriteTheLevel) {
    prefs->set(PrefKeys::aiAccess, JSONValue::string("yes"));
    copyForApps(*model, "http://127.0.0.1:1/mcp", "Address copied");
    EXPECT_EQ(lastToast(), "Address copied. AI apps are Off, so choose Look for it to work.");
    EXPECT_EQ(prefs->value(PrefKeys::aiAccess), JSONValue::string("yes")) << "a copy turns nothing on";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://127.0.0.1:1/mcp");
    prefs->set(PrefKeys::aiAccess, JSONValue::boolean(true));
    copyForApps(*model, "setup", "Setup copied");
    EXPECT_EQ(lastToast(), "Setup copied");
    copyForApps(*model, "", "Key copied");
    EXPECT_EQ(lastToast(), "Couldn't copy");
    EXPECT_EQ(model->toasts().latest()->actionTitle, std::optional<std::string>("Got it"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(AITabTest, aCopiedKeyAsksManagersToSkipItAndLeavesTheClipboardAfterAMinute) {
    copyForApps(*model, "roza_secret", "Key copied", CopiedText::secret);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data(kPasswordManagerHint), QByteArray("secret"));
    KitTimers::advance(59);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "roza_secret");
    KitTimers::advance(2);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());

    copyForApps(*model, "roza_secret", "Key copied", CopiedText::secret);
    QGuiApplication::clipboard()->setText("something of mine");
    KitTimers::advance(61);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "something of mine") << "only the key itself is cleared";
}

TEST_F(AITabTest, theAppRowsShowWhatIsOnThisComputer) {
    std::filesystem::create_directories(folder / "home" / ".cursor");
    prefs->set(PrefKeys::aiAccess, JSONValue::boolean(true));
    AIAppsCard card(*model, model->chat());
    ASSERT_EQ(card.rows().size(), 4u);
    AIAppRow* cursor = card.rows()[1];
    EXPECT_EQ(cursor->row()->identity(), "aiApp-cursor");
    EXPECT_EQ(cursor->controlTexts(), (QStringList{"Connect"}));
    EXPECT_EQ(card.rows()[2]->controlTexts(), (QStringList{"Get Claude Code"}));
    EXPECT_FALSE(card.fold()->isOpen());
    EXPECT_TRUE(card.foldRows().empty());
    prefs->set(PrefKeys::aiAccess, JSONValue::boolean(false));
    card.tick(1'800'000'000);
    EXPECT_EQ(card.rows()[1]->controlTexts(), (QStringList{"Off"}));
}

// The box of what to ask first shows under an app that holds Roza's entry and has asked nothing yet,
// and is in the tree a screen reader walks only while it shows: its Copy is not kept there hidden.
TEST_F(AITabTest, theTryItBoxIsInTheTreeOnlyWhileItShows) {
    const std::filesystem::path entry = AIAppSetup::settingsPath(AIAppSetup::App::cursor, folder / "home");
    std::filesystem::create_directories(entry.parent_path());
    writeReplacing(entry, R"({"mcpServers":{")" + AIAppSetup::serverName() + R"(":{"command":"roza"}}})");
    prefs->set(PrefKeys::aiAccess, JSONValue::boolean(true));
    AIAppsCard card(*model, model->chat());
    ASSERT_EQ(card.rows().size(), 4u);
    EXPECT_TRUE(card.rows()[1]->showsTryIt());
    EXPECT_TRUE(AccessibleWalk::holdsNamed(card.rows()[1], "Copy"));
    for (const std::size_t other : {0u, 2u, 3u}) {
        EXPECT_FALSE(card.rows()[other]->showsTryIt()) << other;
        EXPECT_FALSE(AccessibleWalk::holdsNamed(card.rows()[other], "Copy")) << other;
    }
    prefs->set(PrefKeys::aiAccess, JSONValue::boolean(false));
    card.tick(1'800'000'000);
    EXPECT_FALSE(card.rows()[1]->showsTryIt());
    EXPECT_FALSE(AccessibleWalk::holdsNamed(card.rows()[1], "Copy")) << "the box that went is out of the tree";
}

// Notes every widget shown as a window of its own while it lives.
class ShownWindows : public QObject {
public:
    ShownWindows() { qApp->installEventFilter(this); }
    ~ShownWindows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) ++count;
        return false;
    }
};

TEST_F(AITabTest, anotherAppSeenShowsInTheCardWithoutAWindowOfItsOwn) {
    AIAccess::shared().noteSeen("windsurf", wallSeconds());
    ShownWindows shown;
    AIAppsCard card(*model, model->chat());
    EXPECT_EQ(shown.count, 0);
}

// A saved row's more button shows the "more" glyph alone: 16 points in the middle of its 28-point
// square, in the secondary ink, not pulled towards the leading side as a titled label's glyph is.
TEST_F(AITabTest, theMoreButtonsGlyphStandsInTheMiddleInTheSecondaryInk) {
    ASSERT_TRUE(std::holds_alternative<JSONValue>(model->chat().engine().saveService(
        "claude", ChatSettingsState::defaultBase("claude"), "claude-sonnet-5", std::nullopt, false)));
    model->chat().refresh();
    AITab tab(*model);
    SettingsButton* more = nullptr;
    for (auto* button : tab.serviceRows()[1]->findChildren<SettingsButton*>())
        if (button->accessibleName() == "More for Claude") more = button;
    ASSERT_TRUE(more);
    more->resize(more->sizeHint());
    ASSERT_EQ(more->size(), QSize(28, 28));
    QImage drawn(more->size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    more->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QImage expected(more->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing);
        Icon{IconDrawing::more(), 16, true}.paint(painter, QRectF(6, 6, 16, 16), Colours::secondaryInk.color());
    }
    int apart = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
            apart = std::max({apart, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    EXPECT_LE(apart, 2);
}

// The tile behind a service's logo has continuous corners: beside its corners, away from the logo,
// the painted tile matches a fill of continuous corners and not one of circular corners.
TEST_F(AITabTest, theProviderTileHasContinuousCorners) {
    constexpr int scale = 8;
    const auto picture = [](const std::function<void(QPainter&)>& paint) {
        return test::scaledPicture(QSize(28, 28), scale, paint);
    };
    ProviderTile tile("openrouter", false);
    const QImage shown =
        picture([&tile](QPainter& painter) { tile.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren); });
    const QRectF frame(0, 0, 28, 28);
    const QImage continuous =
        picture([&](QPainter& painter) { painter.fillPath(Shapes::continuousRect(frame, 8), Qt::black); });
    QPainterPath round;
    round.addRoundedRect(frame, 8, 8);
    const QImage circular = picture([&](QPainter& painter) { painter.fillPath(round, Qt::black); });
    // The fill may be see-through: a shape's coverage is scaled by the alpha of the tile's plain edge.
    const int full = qAlpha(shown.pixel(14 * scale, 1 * scale));
    ASSERT_GT(full, 0);
    const auto apart = [&](const QImage& shape) {
        double sum = 0;
        for (int x = 0; x < 14 * scale; ++x)
            for (int y = 0; y < 14 * scale; ++y)
                if (x < 6 * scale || y < 6 * scale) // the logo stands in the middle, 6 points in
                    sum += std::abs(qAlpha(shown.pixel(x, y)) - qAlpha(shape.pixel(x, y)) * full / 255.0);
        return sum;
    };
    const double fromContinuous = apart(continuous), fromCircular = apart(circular);
    EXPECT_LT(fromContinuous * 4, fromCircular) << fromContinuous << " against " << fromCircular;
}

// Each other client's line is one element to a screen reader: its mark, name and state words are
// heard together in the line's name, not one by one.
TEST_F(AITabTest, anotherClientsLineIsReadAsOneElement) {
    AIAccess::shared().noteSeen("Windsurf", wallSeconds() - 600);
    AIAccess::shared().noteSeen("Zed", wallSeconds());
    AIAppsCard card(*model, model->chat());
    card.show(); // what is on screen is what a reader finds
    AIAppsList* list = nullptr;
    for (QWidget* child : card.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<AIAppsList*>(child)) list = found;
    ASSERT_TRUE(list);
    std::vector<QWidget*> lines;
    for (QWidget* child : list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->accessibleName().isEmpty()) lines.push_back(child);
    ASSERT_EQ(lines.size(), 2u);
    QStringList heard;
    for (QWidget* line : lines) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(line);
        ASSERT_TRUE(element);
        EXPECT_EQ(element->role(), QAccessible::StaticText);
        EXPECT_FALSE(element->state().invisible);
        EXPECT_GT(element->childCount(), 0);
        heard << element->text(QAccessible::Name);
        for (int i = 0; i < element->childCount(); ++i)
            EXPECT_TRUE(element->child(i)->state().invisible)
                << element->child(i)->text(QAccessible::Name).toStdString();
    }
    ASSERT_EQ(heard.size(), 2);
    EXPECT_TRUE(heard.contains("Zed, Working")) << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.filter("Windsurf, Used ").size() == 1) << heard.join(" | ").toStdString();
}

// A client's own name can be of any length: a long one ends in an ellipsis, and its state words
// stay whole inside the card.
TEST_F(AITabTest, aLongClientNameEndsInAnEllipsisAndItsStateWordsStayInTheCard) {
    const std::string name = "A very long client name " + std::string(200, 'w');
    const double now = wallSeconds();
    // In a card's layout, as the apps card holds it: what the list needs is what the card needs.
    QWidget card;
    auto* stack = new QVBoxLayout(&card);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* list = new AIAppsList(&card);
    stack->addWidget(list);
    list->refresh({AIAccess::AppState{name, now - 600, std::nullopt, false}}, now);
    card.resize(420, 300);
    card.show();
    ScreenText* shownName = nullptr;
    ScreenText* words = nullptr;
    for (ScreenText* text : list->findChildren<ScreenText*>()) {
        if (text->text() == QString::fromStdString(name)) shownName = text;
        if (text->text().startsWith("Used ")) words = text;
    }
    ASSERT_TRUE(shownName);
    ASSERT_TRUE(words);
    QWidget* line = shownName->parentWidget();
    ASSERT_EQ(words->parentWidget(), line);
    EXPECT_EQ(card.width(), 420) << "the name asks for no more room than the card has";
    EXPECT_LE(line->mapTo(&card, QPoint(line->width(), 0)).x(), 420) << "the line stays in the card";
    EXPECT_LE(words->geometry().right(), line->width()) << "its state words too";
    EXPECT_GE(words->width(), words->sizeHint().width()) << "whole";
    const QStringList drawn = shownName->drawnLines();
    ASSERT_EQ(drawn.size(), 1);
    EXPECT_TRUE(drawn.front().endsWith(QChar(0x2026))) << drawn.front().toStdString();
}

// "Copy key" when no key can be had copies nothing: the clipboard is emptied and "Couldn't copy" is
// said, as for any copy of nothing.
TEST_F(AITabTest, copyKeyWithNoKeyToBeHadEmptiesTheClipboardAndSaysItCouldntCopy) {
    writeReplacing(folder / "blocker", "a file where the keys' folder would be");
    Environment::Override noKeys{"ROZA_SECRETS_FILE", (folder / "blocker" / "secrets.json").string()};
    ASSERT_FALSE(AIAccess::mcpKey(true)) << "no key can be made here";
    QGuiApplication::clipboard()->setText("something of mine");
    AIAppsCard card(*model, model->chat());
    card.copyKey();
    ASSERT_TRUE(spinUntil([this] { return lastToast() == "Couldn't copy"; })) << lastToast();
    EXPECT_EQ(model->toasts().latest()->actionTitle, std::optional<std::string>("Got it"));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST_F(AITabTest, makingANewKeyReplacesTheOldOneAndRebuildsTheCard) {
    AIAppsCard card(*model, model->chat());
    card.makeNewKey();
    ASSERT_TRUE(spinUntil([&card] { return card.revision() == 1; })) << "made aside, told when the keyring answers";
    const auto first = AIAccess::mcpKey(false);
    EXPECT_EQ(lastToast(), "New key made");
    card.makeNewKey();
    ASSERT_TRUE(spinUntil([&card] { return card.revision() == 2; }));
    EXPECT_NE(AIAccess::mcpKey(false), first);
}

TEST_F(AITabTest, whileAKeyIsTestedThePastingRowSaysSoAndEveryRowWaits) {
    AITab tab(*model);
    ChatSettingsState& chat = model->chat();
    std::vector<std::function<void()>> held; // the check waits here
    chat.hooks().background = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
    chat.hooks().readClipboard = [] { return std::optional<std::string>("sk-" + std::string(40, 'k')); };
    chat.pasteKey("chatgpt");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(tab.serviceRows()[0]->buttonTitles(), (QStringList{"Get a key", "Connecting\u2026"}));
    for (ServiceRow* row : tab.serviceRows()) EXPECT_FALSE(row->row()->control()->isEnabled()) << row->id();
    chat.reload(chat.engine().servicesStatus()); // nothing answers: the job still runs
    EXPECT_TRUE(chat.busy());
}

TEST_F(AITabTest, theWindowShowsThePaneAndClosesWithItCleanly) {
    auto window = std::make_unique<SettingsWindow>(prefs);
    window->settings().readPermissions = [](std::function<void(MacPermissions::States)>) {};
    window->settings().setTab(SettingsTab::ai);
    ASSERT_TRUE(dynamic_cast<AITab*>(window->pane()));
    // Made centred on the screen, never left where the desktop first puts a window.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window->geometry().center() - room.center()).manhattanLength(), 2);
    window.reset(); // the rows stop listening before the model's states go
}

} // namespace
} // namespace roza
