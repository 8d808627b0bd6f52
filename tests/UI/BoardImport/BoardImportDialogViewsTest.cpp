#include "UI/BoardImport/BoardImportDialogViews.h"

#include "kit/ScreenKit.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace roza {
namespace {

void press(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &up);
}

void type(QWidget* target, const QString& text) {
    for (const QChar c : text) press(target, 0, QString(c));
}

FillButton* buttonTitled(QWidget* card, const QString& title) {
    for (auto* button : card->findChildren<FillButton*>())
        if (button->text() == title) return button;
    return nullptr;
}

bool showsText(QWidget* card, const QString& text) {
    for (auto* line : card->findChildren<ScreenText*>())
        if (line->text() == text) return !line->isHidden();
    return false;
}

TEST(BoardImportURLCardTest, TheRedLineAndContinueFollowTheTypedText) {
    qtApp();
    struct Case {
        QString typed;
        bool refused;
        bool continues;
    };
    const Case cases[] = {{"https://www.are.na/jane/paper-shapes", false, true},
                          {"https://example.com/jane/posters", true, false},
                          {"   ", false, false}};
    for (const Case& c : cases) {
        auto state = std::make_shared<BoardImportURLState>();
        std::vector<BoardSource> continued;
        state->onContinue = [&](const BoardSource& source) { continued.push_back(source); };
        std::unique_ptr<BoardImportURLCard> card(BoardImportURLCard::make(state));
        EXPECT_FALSE(showsText(card.get(), "Roza can't import that link."));
        type(card->field()->field(), c.typed);
        EXPECT_EQ(state->text, c.typed.toStdString());
        EXPECT_EQ(showsText(card.get(), "Roza can't import that link."), c.refused) << c.typed.toStdString();
        EXPECT_EQ(buttonTitled(card.get(), "Continue")->isEnabled(), c.continues) << c.typed.toStdString();
        press(card->field()->field(), Qt::Key_Return);
        EXPECT_EQ(continued.size(), c.continues ? 1u : 0u) << c.typed.toStdString();
    }
}

TEST(BoardImportNameCardTest, FollowsTheCheckTheFieldAndTheStart) {
    qtApp();
    std::deque<std::function<void()>> pool;
    std::vector<std::function<void()>> timers;
    BoardImportTasks tasks{[&](std::function<void()> work) { pool.push_back(std::move(work)); },
                           [](std::function<void()> work) { work(); },
                           [&](double, std::function<void()> work) { timers.push_back(std::move(work)); }};
    auto state = BoardImportNameState::make(*BoardSource::fromText("https://www.are.na/jane/paper-shapes"), "/lib", 2,
                                            std::move(tasks));
    state->preview = [](const std::string&) { return std::string("Paper Shapes"); };
    std::unique_ptr<BoardImportNameCard> card(BoardImportNameCard::make(state));
    state->changed = [&] { card->refresh(); };
    const auto runPool = [&] {
        while (!pool.empty()) {
            auto work = std::move(pool.front());
            pool.pop_front();
            work();
        }
    };

    state->check();
    EXPECT_TRUE(showsText(card.get(), "Checking channel…"));
    EXPECT_TRUE(showsText(card.get(), "2 more links are waiting."));
    ASSERT_NE(buttonTitled(card.get(), "Checking…"), nullptr);
    EXPECT_FALSE(buttonTitled(card.get(), "Checking…")->isEnabled());
    EXPECT_EQ(card->field()->text(), "paper shapes");

    runPool();
    EXPECT_FALSE(showsText(card.get(), "Checking channel…"));
    ASSERT_NE(buttonTitled(card.get(), "Import items"), nullptr);
    EXPECT_TRUE(buttonTitled(card.get(), "Import items")->isEnabled());
    EXPECT_EQ(card->field()->text(), "Paper Shapes");

    card->field()->field()->selectAll();
    type(card->field()->field(), "Posters");
    EXPECT_EQ(state->name(), "Posters");
    EXPECT_TRUE(state->edited());

    state->primaryAction(); // starts; the pool holds the start
    EXPECT_FALSE(card->field()->isEnabled());
    EXPECT_FALSE(buttonTitled(card.get(), "Cancel")->isEnabled());
    ASSERT_NE(buttonTitled(card.get(), "Starting…"), nullptr);
    EXPECT_FALSE(buttonTitled(card.get(), "Starting…")->isEnabled());
    runPool(); // no card came back
    EXPECT_TRUE(showsText(card.get(), "Roza couldn't reach the library just now. Try again."));
    EXPECT_TRUE(card->field()->isEnabled());
}

} // namespace
} // namespace roza
