/*
 * Runs the shelf's menu actions on a real ShelfModel whose outside services only record what they
 * are asked. The recorders keep the callbacks the model hands over without running them, so a test
 * can hold the shelf in the middle of a send or a hide and end it by calling sendDone or
 * pendingHide itself. Drops go in through takeDrop, and results are read from the menu entries,
 * the recorders and the model's own state. Opening a file, folder or address is caught by global
 * interceptors, which TearDown clears.
 */
#include "UI/Shelf/ShelfActions.h"

#include "desktop/FileViewer.h"
#include "desktop/OpenInBrowser.h"
#include "UI/Shelf/plain/ShelfModel.h"

#include "support/QtApp.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace roza {
namespace {

using Phase = ShelfModel::Phase;

ShelfDrop files(std::vector<std::string> paths) {
    ShelfDrop drop;
    drop.paths = std::move(paths);
    return drop;
}

ShelfDrop link(const std::string& address) {
    ShelfDrop drop;
    drop.uris = {address};
    return drop;
}

// A shelf model whose send, hide and holding are recorded, and whose library has the boards given.
class ShelfActionsTest : public ::testing::Test {
protected:
    std::vector<std::string> boards;
    // The outer optional tells whether a send was started at all, the inner one which board it was
    // for; an empty inner value is a send without a board.
    std::optional<std::optional<std::string>> sentTo;
    std::function<void(ShelfSend::Tally)> sendDone;
    std::vector<bool> holdings;
    std::function<void()> pendingHide;
    // Declared last so that it is destroyed first: its services capture this fixture and write to
    // the members above.
    std::unique_ptr<ShelfModel> model;

    void SetUp() override {
        qtApp();
        ShelfModel::Services services;
        services.library = [] { return std::optional<std::filesystem::path>("/libraries/Roza"); };
        // Read anew at each call, so a test can change the boards after the model is made.
        services.boards = [this] { return boards; };
        services.importRun = [this](std::vector<ShelfDrop>, std::vector<ShelfSend::Range>, std::filesystem::path,
                                    std::optional<std::string> board,
                                    std::function<void(std::size_t, std::size_t, bool)>,
                                    std::function<void(ShelfSend::Tally)> done) {
            // Returns with the import unfinished: the model stays in its importing phase until the
            // test calls sendDone.
            sentTo = board;
            sendDone = std::move(done);
        };
        services.holding = [this](bool held) { holdings.push_back(held); };
        services.hide = [this](std::function<void()> then) { pendingHide = std::move(then); };
        model = std::make_unique<ShelfModel>(std::move(services));
    }
    void TearDown() override {
        // The interceptors outlive a test, but the lambdas put in them capture that test's locals
        // by reference; left set, a later call would write to dead variables.
        FileViewer::openInterceptor = nullptr;
        FileViewer::interceptor = nullptr;
        browserInterceptor = nullptr;
    }

    // The enabled titles of the menu as it stands.
    std::vector<QString> enabledRows() const {
        // An entry that is no item gives null and is passed over. Only the top level is walked, so
        // boards under "Send to a board" are not listed.
        std::vector<QString> rows;
        for (const MenuEntry& entry : ShelfActions::menuEntries(*model))
            if (const MenuItem* item = entry.item(); item && item->isEnabled) rows.push_back(item->title);
        return rows;
    }
    // The result points into the entries passed in. With a temporary list it is good only to the
    // end of that full expression, so keep the list in a variable to use the row for longer.
    const MenuItem& row(const std::vector<MenuEntry>& entries, const QString& title) const {
        for (const MenuEntry& entry : entries)
            if (const MenuItem* item = entry.item(); item && item->title == title) return *item;
        throw std::runtime_error("no row " + title.toStdString());
    }
};

TEST_F(ShelfActionsTest, TheMenusRowsFollowTheShelf) {
    const auto entries = ShelfActions::menuEntries(*model);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[2].kind(), MenuEntry::Case::separator);
    EXPECT_EQ(entries[7].kind(), MenuEntry::Case::separator);
    EXPECT_EQ(enabledRows(), (std::vector<QString>{"Hide shelf"}));
    EXPECT_EQ(row(entries, "Clear shelf").role, MenuItem::Role::destructive);
    EXPECT_EQ(row(entries, "Share…").tooltip, QString(ShelfActions::noShareService));

    model->takeDrop(link("https://example.com/a"));
    EXPECT_EQ(enabledRows(), (std::vector<QString>{"Send to Roza", "Send to a board", "Quick Look", "Copy",
                                                   "Hide shelf", "Clear shelf"}));
    // Links only: nothing to show in a folder, and the row says why.
    EXPECT_EQ(row(ShelfActions::menuEntries(*model), "Show in Folder").tooltip, QString(ShelfActions::onlyFiles));
    model->takeDrop(files({"/desk/a.png"}));
    EXPECT_TRUE(row(ShelfActions::menuEntries(*model), "Show in Folder").isEnabled);

    model->send(std::nullopt);
    EXPECT_EQ(enabledRows(), (std::vector<QString>{"Hide shelf"}));
    // Hide while sending does nothing.
    ShelfActions::hide(*model);
    EXPECT_FALSE(pendingHide);

    ASSERT_TRUE(sendDone);
    // One failed outcome for each of the two staged items, the link and the file. The menu then
    // offers hiding and clearing, but no sending.
    sendDone({{ShelfSend::Outcome::failedWith("Couldn't save that drop"),
               ShelfSend::Outcome::failedWith("Couldn't save that drop")}});
    ASSERT_EQ(model->phase(), Phase::failed);
    EXPECT_EQ(enabledRows(), (std::vector<QString>{"Hide shelf", "Clear shelf"}));
    ShelfActions::hide(*model);
    EXPECT_TRUE(pendingHide);
}

TEST_F(ShelfActionsTest, TheBoardMenuSendsToTheChosenBoard) {
    model->takeDrop(files({"/desk/a.png"}));
    auto none = ShelfActions::boardEntries(*model);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].kind(), MenuEntry::Case::note);

    boards = {"Moodboard", "Type"};
    auto entries = ShelfActions::boardEntries(*model);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].item()->title, "Type");
    // The actions menu carries the same boards under "Send to a board".
    EXPECT_EQ(row(ShelfActions::menuEntries(*model), "Send to a board").children.size(), 2u);
    entries[1].item()->action();
    ASSERT_TRUE(sentTo);
    EXPECT_EQ(*sentTo, "Type");
    EXPECT_EQ(model->phase(), Phase::importing);
}

TEST_F(ShelfActionsTest, TheActionsCardHangsUnderItsButtonElseAbove) {
    const QRectF area(0, 0, 1512, 944);
    const QSizeF size(240, 300);
    struct Case {
        QRectF button;
        QRectF frame;
        QPointF origin;
    };
    // The origin's x is the button's middle as a fraction of the card's width: 717 less the card's
    // left, 734 - 240 = 494, over 240. In the second case a card below would end at 840 + 300 =
    // 1140, past 944 - 12 = 932, so its top goes to 800 - 6 - 300 = 494 and its origin to the
    // bottom edge, 1.
    const std::vector<Case> cases = {
        // Room below: its right edge on the button's, 6 below it.
        {{700, 100, 34, 34}, {494, 140, 240, 300}, {(717 - 494) / 240.0, 0}},
        // Near the bottom: above, growing upward.
        {{700, 800, 34, 34}, {494, 494, 240, 300}, {(717 - 494) / 240.0, 1}},
        // Near the left edge: held 12 inside the area.
        {{20, 100, 34, 34}, {12, 140, 240, 300}, {(37 - 12) / 240.0, 0}},
    };
    for (const Case& c : cases) {
        const auto placed = ShelfActions::placeUnderButton(c.button, size, area);
        EXPECT_EQ(placed.frame, c.frame) << c.button.y();
        EXPECT_NEAR(placed.origin.x(), c.origin.x(), 1e-9);
        EXPECT_EQ(placed.origin.y(), c.origin.y());
    }
    // Neither fits: the larger room wins and the card is cut to it.
    const auto cut = ShelfActions::placeUnderButton({700, 400, 34, 34}, QSizeF(240, 600), area);
    // Below there is 932 - 440 = 492, above only 400 - 6 - 12 = 382, so the card of 600 goes below
    // with a height of 492.
    EXPECT_EQ(cut.frame.top(), 440);
    EXPECT_EQ(cut.frame.height(), 944 - 12 - 440);
}

TEST_F(ShelfActionsTest, CopyPutsEveryItemOnTheClipboardAndALookOpensTheNewestFile) {
    Pasteboard::useNamedBoard("shelf-actions-test");
    EXPECT_FALSE(ShelfActions::copy(*model));

    model->takeDrop(files({"/desk/a b.png"}));
    model->takeDrop(link("https://example.com/x.jpg"));
    ASSERT_TRUE(ShelfActions::copy(*model));
    EXPECT_EQ(model->toast(), "Copied");
    const Pasteboard board = Pasteboard::general();
    ASSERT_EQ(board.itemCount(), 2u);
    // Items keep the order they were dropped in, oldest first. The path becomes a file URL with
    // its space escaped, while the address goes on unchanged.
    EXPECT_EQ(board.itemString(0, Pasteboard::fileURLType), "file:///desk/a%20b.png");
    EXPECT_EQ(board.itemString(1, Pasteboard::urlType), "https://example.com/x.jpg");

    std::vector<std::filesystem::path> opened, shown;
    std::vector<std::string> browsed;
    FileViewer::openInterceptor = [&](const std::filesystem::path& path) { opened.push_back(path); };
    FileViewer::interceptor = [&](const std::vector<std::filesystem::path>& paths) { shown = paths; };
    browserInterceptor = [&](const std::string& address) {
        browsed.push_back(address);
        return true;
    };
    model->takeDrop(files({"/desk/new.png"}));
    ShelfActions::quickLook(*model);
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{"/desk/new.png"}));
    ShelfActions::showInFinder(*model);
    EXPECT_EQ(shown, (std::vector<std::filesystem::path>{"/desk/a b.png", "/desk/new.png"}));

    // Links only: the look opens the newest address.
    model->reset();
    model->takeDrop(link("https://example.com/one"));
    model->takeDrop(link("https://example.com/two"));
    ShelfActions::quickLook(*model);
    EXPECT_EQ(browsed, (std::vector<std::string>{"https://example.com/two"}));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ShelfActionsTest, ClearLetsTheShelfGoAndEmptiesItOnlyOnceItHasGone) {
    model->takeDrop(files({"/desk/a.png"}));
    // Forgets whatever the drop reported, so that the next check sees only what clearing does.
    holdings.clear();
    ShelfActions::clear(*model);
    EXPECT_EQ(holdings, (std::vector<bool>{false}));
    EXPECT_EQ(model->staged().size(), 1u); // still showing while it fades
    ASSERT_TRUE(pendingHide);
    // Takes the callback out of the member before running it, so the next clear is seen to set a
    // new one.
    std::exchange(pendingHide, nullptr)();
    EXPECT_TRUE(model->staged().empty());
    EXPECT_EQ(model->phase(), Phase::idle);

    // A model gone before the hide completes: the follow-up does nothing.
    model->takeDrop(files({"/desk/b.png"}));
    ShelfActions::clear(*model);
    // The callback must be held apart from the model here, because it is run after the model is
    // destroyed and may not touch it.
    auto late = std::exchange(pendingHide, nullptr);
    model.reset();
    late();
}

} // namespace
} // namespace roza
