// The comments' link cards in the panel's thread, over a loopback server under a made-up public
// name: what a card shows before and after its page, one fetch per address, refused addresses and
// the click that opens the address.

#include "UI/Inspector/CommentLinks.h"
#include "UI/Inspector/CommentsSection.h"

#include "desktop/OpenInBrowser.h"
#include "support/LoopbackWeb.h"
#include "support/PanelLibrary.h"
#include "support/QtApp.h"
#include "support/TestPictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

using namespace roza;
using roza::test::HttpExchange;
using roza::test::HttpReply;
using roza::test::LoopbackWeb;

namespace {

// Each test gets a fresh library, server and section, but the fetches go through
// CommentLinks::shared(), which SetUp does not reset. The tests therefore ask for page paths of
// their own, such as /card-page-once and /card-page-here.
class CommentLinksTest : public ::testing::Test {
protected:
    test::PanelLibrary library{"a"};
    std::unique_ptr<LoopbackWeb> web;
    std::unique_ptr<CommentsSection> section;

    void SetUp() override {
        qtApp();
        ASSERT_TRUE(library.open([](const std::function<bool()>& done) { return spinUntil(done, 60000); }));
        // 382 by 200 is a 1.91 to 1 picture, the same ratio the card's picture height is checked
        // against below.
        const std::string picture = test::greyPNG(382, 200);
        // The picture is captured by value because the server goes on answering after SetUp has
        // returned. The page's og:title differs from its title element, so a card reading "Fetched
        // title" shows which of the two is used. Its image address is relative and has to be
        // resolved against the page's own.
        web = std::make_unique<LoopbackWeb>([picture](const HttpExchange& exchange) {
            if (exchange.target.starts_with("/card-page"))
                return HttpReply{200,
                                 {{"Content-Type", "text/html"}},
                                 R"(<title>Element</title><meta property="og:title" content="Fetched title">)"
                                 R"(<meta property="og:image" content="/cover.png">)"};
            if (exchange.target == "/cover.png") return HttpReply{200, {{"Content-Type", "image/png"}}, picture};
            return HttpReply{404, {{"Content-Type", "text/plain"}}, "gone"};
        });
        section = std::make_unique<CommentsSection>(*library.model);
        section->resize(248, 600);
    }
    void TearDown() override {
        // Fetches still under way need the server, so they finish before anything is taken down.
        ASSERT_TRUE(spinUntil([] { return CommentLinks::shared().outstanding() == 0; }, 60000));
        section.reset();
        web.reset();
    }
    // The item with these comments on show.
    void show(const std::vector<std::string>& comments) {
        // The notes are added to a copy in memory and never saved, so each call starts again from
        // the item as stored.
        LibraryItem item = library.onDisk("a");
        for (const std::string& text : comments) item.notes.push_back(JSONValue::string(text));
        section->setItems({item});
    }
    // Paints the section, as its coming on screen does, and waits for the fetches it started.
    void paintAndWait() {
        (void)section->grab();
        // The count is also zero when the paint started nothing, so callers check asked() or
        // received() as well.
        ASSERT_TRUE(spinUntil([] { return CommentLinks::shared().outstanding() == 0; }, 60000));
    }
    std::size_t asked(const std::string& target) const {
        std::size_t count = 0;
        for (const HttpExchange& exchange : web->received()) count += exchange.target == target;
        return count;
    }
};

TEST_F(CommentLinksTest, aCardGuessesItsTitleUntilItsPageArrivesAndOneAddressIsFetchedOnce) {
    const std::string page = LoopbackWeb::at("/card-page-once");
    // Spaces around an address are ignored, and comments 1 and 3 name the same page. The guessed
    // title is the last part of the path with its dashes as spaces, so /card-page-once gives "card
    // page once".
    show({" https://www.site.invalid/a/x ", page, LoopbackWeb::at("/gone-page"), page, "not only https://a.example/"});
    ASSERT_TRUE(section->linkCard(0) && section->linkCard(1) && section->linkCard(2) && section->linkCard(3));
    EXPECT_FALSE(section->linkCard(4)) << "words around an address make a bubble";
    EXPECT_EQ(section->linkCard(0)->title, "x");
    EXPECT_EQ(section->linkCard(0)->site, "site.invalid");
    EXPECT_EQ(section->linkCard(1)->title, "card page once");
    // Kept from before the fetch, so that the growth checked later can be put down to the picture
    // alone.
    const double guessedHeight = section->linkCard(1)->height;
    EXPECT_DOUBLE_EQ(section->bubbleRect(1)->width(), 248 * 0.88) << "a card fills what its row offers";

    paintAndWait();
    EXPECT_EQ(asked("/card-page-once"), 1u) << "two cards of one address make one request";
    EXPECT_EQ(asked("/cover.png"), 1u);
    for (std::size_t index : {1u, 3u}) {
        const CommentsSection::LinkCardFace* card = section->linkCard(index);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->title, "Fetched title");
        EXPECT_EQ(card->label(), "Fetched title, pages.example");
        EXPECT_FALSE(card->picture.isNull());
        // The card is 248 × 0.88 = 218.24 wide, which makes the picture about 114.26 high.
        EXPECT_DOUBLE_EQ(card->pictureHeight, 248 * 0.88 / 1.91);
        EXPECT_DOUBLE_EQ(card->height, guessedHeight + card->pictureHeight);
    }
    EXPECT_EQ(section->linkCard(2)->title, "gone page") << "a 404 keeps the guessed title";
    EXPECT_TRUE(section->linkCard(2)->picture.isNull());
    EXPECT_EQ(section->linkCard(0)->title, "x") << "an address that cannot be reached keeps it too";
    EXPECT_EQ(CommentsSection::LinkCardFace::hint(), "Opens the link");

    // Shown again, or painted again: nothing is asked twice.
    show({page, LoopbackWeb::at("/gone-page")});
    paintAndWait();
    EXPECT_EQ(asked("/card-page-once"), 1u);
    // The 404 counts as an answer too, so a page that failed is not tried again on the next paint.
    EXPECT_EQ(asked("/gone-page"), 1u);
}

TEST_F(CommentLinksTest, commentsNamingThisMachineOrTheLocalNetworkReachNoServer) {
    // The first address carries the running server's port, so a request let through would arrive
    // there and show in received().
    show({"http://127.0.0.1:" + std::to_string(web->port()) + "/card-page-here", "http://10.1.2.3/card-page-lan",
          "http://inside.example/card-page-named"});
    paintAndWait();
    EXPECT_TRUE(web->received().empty());
    EXPECT_EQ(section->linkCard(0)->title, "card page here");
    EXPECT_EQ(section->linkCard(1)->title, "card page lan");
    EXPECT_EQ(section->linkCard(2)->title, "card page named");
}

TEST_F(CommentLinksTest, clickingACardOpensItsAddressInTheBrowser) {
    std::vector<std::string> opened;
    // The interceptor outlives this test and refers to a local vector, so it has to be cleared
    // before the test ends.
    browserInterceptor = [&](const std::string& address) {
        opened.push_back(address);
        return true;
    };
    show({"https://site.invalid/clicked"});
    const QRectF card = *section->bubbleRect(0);
    const auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, section->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(section.get(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, section->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(section.get(), &release);
    };
    // One point in from the corner is inside the card's rectangle, so this fails if the hit test
    // uses the rectangle and not the drawn shape.
    click(card.topLeft() + QPointF(1, 1)); // outside the rounded corner
    EXPECT_TRUE(opened.empty());
    click(card.center());
    browserInterceptor = nullptr;
    // A press and its release together open the address once, not once each.
    EXPECT_EQ(opened, std::vector<std::string>{"https://site.invalid/clicked"});
}

} // namespace
