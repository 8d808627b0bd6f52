#include "boards/BoardPages.h"

#include "boards/BoardNet.h"
#include "boards/PinterestReader.h"
#include "boards/StrictJSON.h"
#include "platform/NetGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roza {
namespace {

// Pinterest as the board pages meet it: every request is kept, and each is answered with the body
// the test gives, cut at the request's limit as the live transport cuts it.
class PinterestWire final : public BoardTransport {
public:
    std::string body;
    std::vector<BoardRequest> sent;
    BoardReply send(const BoardRequest& request) override {
        sent.push_back(request);
        return BoardReply::answer(200, body.substr(0, static_cast<std::size_t>(request.most)));
    }
};

class PinterestPagesTest : public ::testing::Test {
protected:
    PinterestPagesTest() {
        previous_ = NetGuard::setResolver([](const std::string&, int) -> std::optional<std::vector<IPAddress>> {
            return std::vector<IPAddress>{IPAddress{IPAddress::V4{93, 184, 216, 34}}};
        });
    }
    ~PinterestPagesTest() override { NetGuard::setResolver(previous_); }

    // The page at the cursor, or the text of the error it threw.
    std::variant<BoardPage, std::string> pageAt(std::string_view cursor) {
        try {
            return BoardSources::pinterestPage(BoardNet::over(wire_), "someone/motion", cursor);
        } catch (const BoardImportError& error) {
            return error.message();
        }
    }
    static std::string errorOf(const std::variant<BoardPage, std::string>& page) {
        const std::string* text = std::get_if<std::string>(&page);
        return text ? *text : "no error";
    }
    static std::string headerOf(const BoardRequest& request, std::string_view name) {
        for (const auto& [key, value] : request.headers)
            if (key == name) return value;
        return "(none)";
    }

    std::shared_ptr<PinterestWire> wire_ = std::make_shared<PinterestWire>();
    NetGuard::Resolver previous_;
};

constexpr std::string_view kPinInFeed =
    R"({"id":"42","images":{"orig":{"url":"https://i.pinimg.com/originals/a.jpg","width":600}}})";

TEST_F(PinterestPagesTest, ALaterPageAsksTheBoardFeedWithTheBookmarkItWasHanded) {
    wire_->body = std::string(R"({"resource_response":{"data":[)") + std::string(kPinInFeed) +
                  R"(,{"type":"pin"}],"bookmark":"Y2JV|next"}})";
    // The bookmark holds a bar of its own: only the cursor's first two bars part its fields.
    const auto page = pageAt("777|2|Y2JV|abc");
    ASSERT_TRUE(std::holds_alternative<BoardPage>(page)) << errorOf(page);
    ASSERT_EQ(wire_->sent.size(), 1u);
    const BoardRequest& request = wire_->sent[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_FALSE(request.body);
    // The data text is compact JSON with its members in this order, every byte but letters, digits
    // and "-._*" written as %XX.
    EXPECT_EQ(request.url, "https://www.pinterest.com/resource/BoardFeedResource/get/"
                           "?source_url=%2Fsomeone%2Fmotion%2F"
                           "&data=%7B%22context%22%3A%7B%7D%2C%22options%22%3A%7B%22board_id%22%3A%22777%22%2C"
                           "%22bookmarks%22%3A%5B%22Y2JV%7Cabc%22%5D%2C%22field_set_key%22%3A%22react_grid_pin%22%2C"
                           "%22page_size%22%3A25%7D%7D");
    EXPECT_EQ(headerOf(request, "User-Agent"), "Roza/1.0 (board import)");
    EXPECT_EQ(headerOf(request, "X-Pinterest-PWS-Handler"), "www/[username]/[slug].js");
    EXPECT_EQ(request.headers.size(), 2u);

    const BoardPage& read = std::get<BoardPage>(page);
    ASSERT_EQ(read.items.size(), 1u); // the element without an id is left out, with no skip
    EXPECT_EQ(read.items[0].key, "Pin:42");
    EXPECT_EQ(read.cursor, std::optional<std::string>("777|3|Y2JV|next"));
    EXPECT_FALSE(read.expected);
}

TEST_F(PinterestPagesTest, TheFirstPageIsTheBoardsOwnPageAskedWithoutTheHandler) {
    wire_->body = R"(<script id="__PWS_INITIAL_PROPS__" type="application/json">{"initialReduxState":{)"
                  R"("boards":{"b":{"id":"777","name":"Motion","url":"/someone/motion/","pin_count":1}}}})"
                  "</script>";
    const auto page = pageAt("start");
    ASSERT_TRUE(std::holds_alternative<BoardPage>(page)) << errorOf(page);
    ASSERT_EQ(wire_->sent.size(), 1u);
    EXPECT_EQ(wire_->sent[0].url, "https://www.pinterest.com/someone/motion/");
    EXPECT_EQ(headerOf(wire_->sent[0], "User-Agent"), "Roza/1.0 (board import)");
    EXPECT_EQ(headerOf(wire_->sent[0], "X-Pinterest-PWS-Handler"), "(none)");
    EXPECT_EQ(std::get<BoardPage>(page).expected, std::optional<std::uint64_t>(1));
}

TEST_F(PinterestPagesTest, TheBoardPageMayTakeEightMebibytesAndAFeedReplyFour) {
    const std::string boardHead = R"(<script id="__PWS_INITIAL_PROPS__" type="application/json">{"initialReduxState":{)"
                                  R"("boards":{"b":{"id":"777","name":"Motion","url":"/someone/motion/"}}}})"
                                  "</script>";
    const std::string feedReply = R"({"resource_response":{"data":[],"bookmark":"-end-"}})";
    struct Case {
        std::string cursor, head;
        std::size_t limit;
    };
    for (const Case& c : {Case{"start", boardHead, 8u * 1024 * 1024}, Case{"777|2|abc", feedReply, 4u * 1024 * 1024}}) {
        SCOPED_TRACE(c.cursor);
        wire_->sent.clear();
        wire_->body = c.head + std::string(c.limit - c.head.size(), ' ');
        const auto whole = pageAt(c.cursor);
        EXPECT_TRUE(std::holds_alternative<BoardPage>(whole)) << errorOf(whole);
        ASSERT_EQ(wire_->sent.size(), 1u);
        EXPECT_EQ(wire_->sent[0].most, std::int64_t(c.limit) + 1); // one byte more, to tell a longer body
        wire_->body.push_back(' ');
        EXPECT_EQ(errorOf(pageAt(c.cursor)), kBoardTooLarge);
    }
}

TEST_F(PinterestPagesTest, ADamagedCursorAsksNothingAndAStrangeReplyIsASiteChange) {
    for (const std::string cursor : {"777|x|abc", "777|2", "777", "777|4294967296|abc"}) {
        EXPECT_EQ(errorOf(pageAt(cursor)), BoardSources::kPinterestDamagedPlace) << cursor;
        EXPECT_TRUE(wire_->sent.empty()) << cursor;
    }
    for (const std::string reply :
         {"not json", "[]", R"({"resource_response":[]})", R"({"resource_response":{"data":{}}})",
          R"({"resource_response":{"bookmark":4}})"}) {
        wire_->body = reply;
        EXPECT_EQ(errorOf(pageAt("777|2|abc")), kSiteChanged) << reply;
    }
}

} // namespace
} // namespace roza
