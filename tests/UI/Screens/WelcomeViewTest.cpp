#include "UI/Screens/WelcomeView.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "desktop/Permissions.h"
#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KitOverlay.h"
#include "kit/ScreenKit.h"
#include "kit/ShortcutRecorder.h"
#include "kit/ShortcutsState.h"
#include "kit/TooltipAnchor.h"
#include "support/DrawnWhole.h"
#include "support/PretendSession.h"
#include "support/QtApp.h"
#include "UI/Screens/WelcomePieces.h"
#include "UI/Settings/ChoiceControls.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QGraphicsOpacityEffect>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

QAbstractButton* button(QWidget& view, const QString& title) {
    for (auto* b : view.findChildren<QAbstractButton*>())
        if (b->text() == title && b->isVisible()) return b;
    return nullptr;
}

// The welcome walked by its buttons, as a person clicks through it.
TEST(WelcomeViewTest, EachStepLeadsToTheNextByItsButtons) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-welcome-view-" + uuidString());
    fs::create_directories(folder);
    auto prefs = Prefs::open(folder / "prefs.json");
    auto keys = ShortcutsState::still();
    std::vector<std::string> events;
    WelcomeState state(prefs, (folder / "Roza Library").string(), {},
                       [&](const std::string& event, const JSONObject&) { events.push_back(event); });
    state.still = true;
    int done = 0;
    state.done = [&] { ++done; };
    WelcomeView view(state, *keys);
    state.changed = [&](bool animated) { view.stateChanged(animated); };
    view.resize(1280, 800);
    view.show();
    using Step = WelcomeState::Step;

    ASSERT_TRUE(button(view, "Let's get started"));
    button(view, "Let's get started")->click();
    ASSERT_EQ(state.step(), Step::questions);
    QAbstractButton* go = button(view, "Continue");
    ASSERT_TRUE(go);
    EXPECT_FALSE(go->isEnabled()) << "no answer yet";
    button(view, "Web")->click();
    EXPECT_TRUE(go->isEnabled());
    go->click();
    ASSERT_EQ(state.step(), Step::folder);
    button(view, "Continue")->click();
    ASSERT_EQ(state.step(), Step::shortcuts);
    button(view, "Skip for now")->click();
    ASSERT_EQ(state.step(), Step::dropStyle);
    PictureChoice* choice = nullptr; // a widget class without its own meta-object: found by its C++ type
    for (QWidget* child : view.findChildren<QWidget*>())
        if (auto* found = dynamic_cast<PictureChoice*>(child); found && found->isVisible()) choice = found;
    ASSERT_TRUE(choice);
    choice->clickAt(choice->pictureRect(1).center());
    EXPECT_EQ(state.dropStyle(), "box");
    EXPECT_EQ(choice->selected(), "box");
    button(view, "Continue")->click();
    ASSERT_EQ(state.step(), Step::permissions);
    button(view, "Open Roza")->click();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(events.back(), "Roza.onboarding.completed");
    EXPECT_EQ(prefs->value(PrefKeys::welcomeCompleted), JSONValue::boolean(true));
    fs::remove_all(folder);
}

// The folder step names the folder by its path's last component and shows the path from the home
// folder as "~/…", with the whole path in the kit's tooltip bubble, not the desktop's.
TEST(WelcomeViewTest, TheFolderStepNamesTheFolderAndTellsItsPathInTheKitsTooltip) {
    qtApp();
    const fs::path home = fs::temp_directory_path() / ("roza-welcome-home-" + uuidString());
    fs::create_directories(home);
    Environment::Override homeFolder{"HOME", home.string()};
    const struct {
        std::string path;
        QString name, shown;
    } cases[] = {
        {(home / "Pictures" / "Lib").string(), "Lib", "~/Pictures/Lib"},
        {(home / "Pictures" / "Lib").string() + "/", "Lib", "~/Pictures/Lib/"},
        {"/media/disk/Roza Stuff", "Roza Stuff", "/media/disk/Roza Stuff"},
        {home.string(), QString::fromStdString(home.filename().string()), QString::fromStdString(home.string())},
        {"/", "/", "/"},
    };
    for (const auto& c : cases) {
        auto prefs = Prefs::open(home / "prefs.json");
        auto keys = ShortcutsState::still();
        WelcomeState state(prefs, c.path, {}, [](const std::string&, const JSONObject&) {});
        state.still = true;
        WelcomeView view(state, *keys);
        state.changed = [&](bool animated) { view.stateChanged(animated); };
        view.resize(1280, 800);
        view.show();
        state.start();
        state.skipQuestions();
        ASSERT_EQ(state.step(), WelcomeState::Step::folder);
        QStringList texts;
        for (auto* text : view.findChildren<ScreenText*>())
            if (text->isVisible()) texts << text->text();
        EXPECT_TRUE(texts.contains(c.name)) << c.path << ": " << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(c.shown)) << c.path << ": " << texts.join(" | ").toStdString();
        bool tooltip = false;
        // An anchor's class has no meta-object of its own: found by its C++ type.
        for (QObject* child : view.findChildren<QObject*>())
            if (auto* anchor = dynamic_cast<TooltipAnchor*>(child);
                anchor && anchor->text() == QString::fromStdString(c.path))
                tooltip = true;
        EXPECT_TRUE(tooltip) << "the whole path is the folder box's tooltip: " << c.path;
        for (auto* widget : view.findChildren<QWidget*>())
            EXPECT_TRUE(widget->toolTip().isEmpty()) << "no desktop tooltip: " << widget->toolTip().toStdString();
    }
    fs::remove_all(home);
}

// Back from another app, the shortcuts step has its recorders read the stored keys again (one step
// of the keys' revision, no hot key registered anew); a still run's step leaves them be.
TEST(WelcomeViewTest, TheShortcutsStepRereadsTheKeysWhenRozaIsActiveAgain) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-welcome-keys-" + uuidString());
    fs::create_directories(folder);
    for (const bool still : {false, true}) {
        auto prefs = Prefs::open(folder / "prefs.json");
        ShortcutsState keys(prefs, ShortcutRules::Checks{}, true);
        int registered = 0;
        ShortcutsState::installSystemHooks({[&](Prefs&) { ++registered; }, [] {}, [] {}});
        WelcomeState state(prefs, (folder / "Roza Library").string(), {}, [](const std::string&, const JSONObject&) {});
        state.still = still;
        WelcomeView view(state, keys);
        state.changed = [&](bool animated) { view.stateChanged(animated); };
        view.resize(1280, 800);
        view.show();
        state.setStep(WelcomeState::Step::shortcuts);
        const int before = keys.revision();
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(keys.revision(), still ? before : before + 1) << still;
        EXPECT_EQ(registered, 0) << "nothing is registered anew";
        ShortcutsState::installSystemHooks({});
    }
    fs::remove_all(folder);
}

// A shortcut's note takes room under its row only while it says something: with no note a row is its
// title and its line, and a refused combination shows its note there.
TEST(WelcomeViewTest, AShortcutsNoteTakesRoomOnlyWhileItSaysSomething) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-welcome-notes-" + uuidString());
    fs::create_directories(folder);
    {
        auto prefs = Prefs::open(folder / "prefs.json");
        ShortcutsState keys(prefs, ShortcutRules::Checks{}, false);
        WelcomeState state(prefs, (folder / "Roza Library").string(), {}, [](const std::string&, const JSONObject&) {});
        state.still = true;
        WelcomeView view(state, keys);
        state.changed = [&](bool animated) { view.stateChanged(animated); };
        view.resize(1280, 800);
        view.show();
        state.setStep(WelcomeState::Step::shortcuts);
        std::vector<const ShortcutNoteLine*> notes;
        for (const QWidget* child : view.findChildren<QWidget*>())
            if (const auto* note = dynamic_cast<const ShortcutNoteLine*>(child)) notes.push_back(note);
        ASSERT_EQ(notes.size(), 4);
        for (const auto* note : notes) EXPECT_FALSE(note->isVisibleTo(&view)) << "no note, no room";
        ASSERT_TRUE(keys.set("captureArea", "Control+Alt+A"));
        EXPECT_FALSE(keys.set("captureScreen", "Control+Alt+A"));
        int shown = 0;
        for (const auto* note : notes) {
            EXPECT_EQ(note->isVisibleTo(&view), note->line().has_value());
            if (note->isVisibleTo(&view)) ++shown;
        }
        // Where no key reaches other apps (offscreen here), the key set says so under it too.
        EXPECT_EQ(shown, Permissions::session().keysReachOtherApps ? 1 : 2) << "the refused shortcut's note alone";
    }
    fs::remove_all(folder);
}

// The shortcuts step's buttons stand where their faces are: "Skip for now" and Continue 16 apart,
// Continue 40 high, the card's face inside the room of its shadow.
TEST(WelcomeViewTest, TheShortcutsStepsButtonsStand16Apart) {
    qtApp();
    const fs::path folder = fs::temp_directory_path() / ("roza-welcome-buttons-" + uuidString());
    fs::create_directories(folder);
    {
        auto prefs = Prefs::open(folder / "prefs.json");
        auto keys = ShortcutsState::still();
        WelcomeState state(prefs, (folder / "Roza Library").string(), {}, [](const std::string&, const JSONObject&) {});
        state.still = true;
        WelcomeView view(state, *keys);
        state.changed = [&](bool animated) { view.stateChanged(animated); };
        view.resize(1280, 800);
        view.show();
        state.setStep(WelcomeState::Step::shortcuts);
        QCoreApplication::processEvents();
        QAbstractButton* skip = button(view, "Skip for now");
        QAbstractButton* go = button(view, "Continue");
        ASSERT_TRUE(skip && go);
        EXPECT_EQ(go->height(), 40);
        EXPECT_EQ(go->x() - (skip->geometry().right() + 1), 16);
        const WelcomeCard* card = nullptr;
        for (const QWidget* child : view.findChildren<QWidget*>())
            if ((card = dynamic_cast<const WelcomeCard*>(child)) && card->isVisibleTo(&view)) break;
        ASSERT_TRUE(card);
        EXPECT_EQ(card->face()->geometry(), card->rect().adjusted(64, 64, -64, -64)) << "the card within its shadow";
    }
    fs::remove_all(folder);
}

// A glyph beside the welcome's words is a mark: a screen reader passes over it.
TEST(WelcomeViewTest, ItsGlyphMarksAreNotReadOut) {
    qtApp();
    QWidget host;
    auto* mark = new IconView(IconDrawing::plus(), 16, Colours::gray10, &host);
    host.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(mark);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->state().invisible);
}

// Done, the welcome fades out on the closing curve, taking no clicks meanwhile; the view goes once
// the fade is over, and what it draws from only after it.
TEST(WelcomeViewTest, ItFadesOutWhenItIsDoneAndThenGoes) {
    qtApp();
    FrameClock::useVirtual(100);
    const fs::path folder = fs::temp_directory_path() / ("roza-welcome-leaves-" + uuidString());
    fs::create_directories(folder);
    struct Drawn {
        std::unique_ptr<ShortcutsState> keys = ShortcutsState::still();
        std::unique_ptr<WelcomeState> state;
    };
    auto drawn = std::make_shared<Drawn>();
    drawn->state =
        std::make_unique<WelcomeState>(Prefs::open(folder / "prefs.json"), std::string(), WelcomeState::Shortcuts{},
                                       [](const std::string&, const JSONObject&) {});
    drawn->state->still = true;
    const std::weak_ptr<Drawn> kept = drawn;
    QWidget window;
    window.resize(1280, 800);
    QPointer<WelcomeView> view = new WelcomeView(*drawn->state, *drawn->keys, &window);
    view->resize(window.size());
    window.show();
    const auto opacity = [&]() -> std::optional<double> {
        const auto* effect = view ? qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
        if (!effect) return std::nullopt;
        return effect->opacity();
    };

    view->leave(std::move(drawn));
    EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents)) << "a click goes to what lies under it";
    FrameClock::advance(WelcomeView::leaveSeconds / 2);
    spinFor(60);
    ASSERT_TRUE(view) << "still fading";
    ASSERT_TRUE(opacity());
    EXPECT_GT(*opacity(), 0.0);
    EXPECT_LT(*opacity(), 1.0);
    EXPECT_FALSE(kept.expired()) << "the state it draws from lives while it shows";
    FrameClock::advance(WelcomeView::leaveSeconds);
    EXPECT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !view;
    }));
    EXPECT_TRUE(kept.expired());
    FrameClock::useReal();
    fs::remove_all(folder);
}

// A step change on the step spring: the hello panel fades out while the questions card comes from
// 12 points below at 0.97 of its size, fading in; the next change takes the questions card 8 points
// up as it fades. Under Reduce Motion both only fade. At rest no look is left on the new step and the
// old one is gone.
TEST(WelcomeViewTest, AStepGivesWayAsTheNextComesOnTheStepSpring) {
    qtApp();
    FrameClock::useVirtual(100);
    const fs::path folder = fs::temp_directory_path() / ("roza-welcome-motion-" + uuidString());
    fs::create_directories(folder);
    auto prefs = Prefs::open(folder / "prefs.json");
    auto keys = ShortcutsState::still();
    WelcomeState state(prefs, (folder / "Roza Library").string(), {}, [](const std::string&, const JSONObject&) {});
    WelcomeView view(state, *keys);
    state.changed = [&](bool) { view.stateChanged(true); };
    view.resize(1280, 800);
    const auto look = [](QWidget* step) {
        auto* effect = step ? dynamic_cast<CardEffect*>(step->graphicsEffect()) : nullptr;
        return effect ? std::optional(effect->look()) : std::nullopt;
    };
    const auto settle = [&] {
        return spinUntil(
            [&] {
                FrameClock::advance(0.016);
                return view.leavingView() == nullptr;
            },
            60000);
    };

    state.start();
    ASSERT_NE(view.leavingView(), nullptr);
    const auto coming = look(view.stepView());
    const auto going = look(view.leavingView());
    ASSERT_TRUE(coming && going);
    EXPECT_NEAR(coming->opacity, 0, 1e-6);
    EXPECT_NEAR(coming->scale, 0.97, 1e-6);
    EXPECT_NEAR(coming->shiftY, 12, 1e-6);
    EXPECT_NEAR(going->opacity, 1, 1e-6);
    EXPECT_EQ(going->shiftY, 0) << "the hello step only fades";
    FrameClock::advance(0.05);
    view.stateChanged(false); // a redraw that keeps the step
    ASSERT_TRUE(settle());
    EXPECT_FALSE(look(view.stepView()));

    IllustrationView::setReduceMotion(true);
    QWidget* questions = view.stepView();
    state.skipQuestions();
    ASSERT_EQ(view.leavingView(), questions);
    const auto reduced = look(view.stepView());
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->scale, 1);
    EXPECT_EQ(reduced->shiftY, 0);
    EXPECT_EQ(look(view.leavingView())->shiftY, 0);
    IllustrationView::setReduceMotion(false);
    ASSERT_TRUE(settle());
    FrameClock::useReal();
    fs::remove_all(folder);
}

// A welcome in a window of its own over a throw-away preferences file, its events kept.
struct WelcomeRig {
    explicit WelcomeRig(const char* name, bool watchesOtherApps = true)
        : folder(fs::temp_directory_path() / (name + uuidString())), prefs(openIn(folder)),
          keys(ShortcutsState::still()),
          state(prefs, (folder / "Roza Library").string(), {},
                [this](const std::string& event, const JSONObject&) { events.push_back(event); }) {
        state.still = true;
        state.watchesOtherApps = watchesOtherApps;
        state.keysReachOtherApps = watchesOtherApps;
        view = std::make_unique<WelcomeView>(state, *keys);
        state.changed = [this](bool animated) { view->stateChanged(animated); };
    }
    ~WelcomeRig() {
        view.reset();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    static std::shared_ptr<Prefs> openIn(const fs::path& folder) {
        fs::create_directories(folder);
        return Prefs::open(folder / "prefs.json");
    }

    fs::path folder;
    std::shared_ptr<Prefs> prefs;
    std::unique_ptr<ShortcutsState> keys;
    std::vector<std::string> events;
    WelcomeState state;
    std::unique_ptr<WelcomeView> view;
};

// Every step's words are drawn whole, at a large window and a small one: each text's drawn lines hold
// all its words (the drop step's head once ended at "Pick how the drop spot").
TEST(WelcomeViewTest, EveryStepsWordsAreDrawnWhole) {
    qtApp();
    WelcomeRig rig("roza-welcome-words-");
    using Step = WelcomeState::Step;
    for (const QSize size : {QSize(1280, 800), QSize(900, 640)}) {
        rig.view->resize(size);
        rig.view->show();
        for (const Step step :
             {Step::hello, Step::questions, Step::folder, Step::shortcuts, Step::dropStyle, Step::permissions}) {
            SCOPED_TRACE(std::to_string(int(step)) + " at " + std::to_string(size.width()));
            rig.state.setStep(step);
            // The layouts' requests, posted as the step came.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            EXPECT_EQ(textsNotDrawnWhole(*rig.view), std::vector<std::string>{});
        }
    }
}

// A Wayland session registers no capture keys for other apps and shows no drop spot at the top of the
// screen: the welcome offers neither step, and its last step says where to capture from, the File menu,
// where the desktop has no tray.
TEST(WelcomeViewTest, OnWaylandItOffersNeitherTheShortcutsNorTheDropStyle) {
    qtApp();
    PretendSession session(true);
    WelcomeRig rig("roza-welcome-wayland-", false);
    rig.view->resize(1280, 800);
    rig.view->show();
    rig.state.start();
    rig.state.skipQuestions();
    ASSERT_EQ(rig.state.step(), WelcomeState::Step::folder);
    button(*rig.view, "Continue")->click();
    EXPECT_EQ(rig.state.step(), WelcomeState::Step::permissions);
    for (const char* skipped : {"Roza.onboarding.shortcuts_done", "Roza.onboarding.drop_style_done"})
        EXPECT_EQ(std::count(rig.events.begin(), rig.events.end(), skipped), 0) << skipped;
    QStringList texts;
    for (auto* text : rig.view->findChildren<ScreenText*>())
        if (text->isVisible()) texts << text->text();
    EXPECT_TRUE(texts.contains("Other apps keep their keys here: capture from the File menu"))
        << texts.join(" | ").toStdString();
}

} // namespace
