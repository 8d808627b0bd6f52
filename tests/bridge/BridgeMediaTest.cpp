#include "bridge/Bridge.h"

#include "base/Digest.h"
#include "intake/LiveWeb.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

using namespace roza;
using roza::test::HttpReply;
using roza::test::TestHttpServer;

namespace {

// Gives the failure text, or a marker when there is media, so an unexpected success shows up as an
// ordinary mismatch.
std::string failureOf(const Bridge::MediaResult& result) {
    const auto* text = std::get_if<std::string>(&result);
    return text ? *text : std::string("<media>");
}

// The web is a loopback server under a made-up public name.
class BridgeMediaTest : public ::testing::Test {
protected:
    static constexpr const char* kHost = "media.example";
    void SetUp() override {
        // The answer must be public for the made-up host, or the fetch would be refused before the
        // loopback override came into play.
        previousResolver_ = NetGuard::setResolver([](const std::string& host, int) {
            return std::optional<std::vector<IPAddress>>(
                std::vector<IPAddress>{*IPAddress::parseV4(host == kHost ? "93.184.216.34" : "10.0.0.1")});
        });
        previousWeb_ = LiveWeb::setShared(std::make_shared<LiveWeb>());
        server_ = std::make_unique<TestHttpServer>([](const test::HttpExchange& exchange) {
            const std::string path = exchange.target;
            if (path == "/photo.JPG")
                return HttpReply{200, {{"Content-Type", "application/octet-stream"}}, "jpeg bytes"};
            if (path == "/page") return HttpReply{200, {{"Content-Type", "text/html"}}, "<html>"};
            // Mixed case and a parameter after the type: both have to be ignored for this to be
            // known as HEIF.
            if (path == "/still") return HttpReply{200, {{"Content-Type", "image/HEIF; charset=x"}}, "heif bytes"};
            if (path == "/font.ttf") return HttpReply{200, {}, "font"};
            if (path == "/moved") return HttpReply{302, {{"Location", "/still"}}, ""};
            if (path == "/inside") return HttpReply{302, {{"Location", "http://10.0.0.1/a.png"}}, ""};
            if (path == "/empty") return HttpReply{204, {}, ""};
            return HttpReply{404, {{"Content-Type", "text/plain"}}, "gone"};
        });
        // Comes after the server, whose port is known only once it exists.
        loopback_ = std::make_unique<Http::LoopbackOverride>(kHost, server_->port());
    }
    void TearDown() override {
        // Undone in reverse: the override goes before the server it points to.
        loopback_.reset();
        server_.reset();
        NetGuard::setResolver(previousResolver_);
        LiveWeb::setShared(previousWeb_);
    }
    // The port differs from run to run, so addresses, and failure texts that quote them, are built
    // here and not written out.
    std::string at(const std::string& path) const {
        return "http://" + std::string(kHost) + ":" + std::to_string(server_->port()) + path;
    }

    NetGuard::Resolver previousResolver_;
    std::shared_ptr<WebFetching> previousWeb_;
    std::unique_ptr<TestHttpServer> server_;
    std::unique_ptr<Http::LoopbackOverride> loopback_;
};

} // namespace

TEST(BridgeData, dataAddressesDecodeUnderTheirType) {
    const std::string png = "\x89PNG picture bytes";
    const std::string digits = base64Encode(png);
    // The type is in capitals, and the digits are broken by a CRLF after 5 and by a line separator
    // (U+2028) and a space after 12. All of these are skipped in decoding.
    auto decoded = Bridge::decodeDataAddress("data:IMAGE/PNG;base64," + digits.substr(0, 5) + "\r\n" +
                                             digits.substr(5, 7) + "\xe2\x80\xa8 " + digits.substr(12));
    ASSERT_TRUE(std::holds_alternative<Bridge::Media>(decoded)) << failureOf(decoded);
    EXPECT_EQ(std::get<Bridge::Media>(decoded).bytes, png);
    EXPECT_EQ(std::get<Bridge::Media>(decoded).extension, ".png");
    // Accepted without ";base64" too, and HEIF gets the extension .heic.
    EXPECT_EQ(std::get<Bridge::Media>(Bridge::decodeDataAddress("data:image/heif," + digits)).extension, ".heic");
    // In order: a scheme in capitals, a type that isn't media, no comma, no type, a character
    // outside base64, and 23 digits where 24 are needed. The type may be in any case, but the
    // scheme may not.
    for (const std::string& bad :
         {"DATA:image/png;base64," + digits, "data:text/plain;base64," + digits, "data:image/png;base64" + digits,
          "data:;base64," + digits, "data:image/png;base64," + digits + "!",
          "data:image/png;base64," + digits.substr(1)})
        EXPECT_EQ(failureOf(Bridge::decodeDataAddress(bad)), "bad data url") << bad;
}

TEST(BridgeData, theLimitIsAHundredMebibytesExactly) {
    // The limit applies to the decoded bytes. For 104857600 bytes and for one more, the base64
    // text is equally long, 139810136 characters, and differs only in its padding, so its length
    // alone can't tell the two apart.
    const std::string digits = base64Encode(std::string(Bridge::kMostMediaBytes, 'x'));
    EXPECT_TRUE(std::holds_alternative<Bridge::Media>(Bridge::decodeDataAddress("data:video/mp4;base64," + digits)));
    const std::string over = base64Encode(std::string(Bridge::kMostMediaBytes + 1, 'x'));
    EXPECT_EQ(failureOf(Bridge::decodeDataAddress("data:video/mp4;base64," + over)), "file too large");
}

TEST(BridgeData, theBodyChoosesItsMedia) {
    // The data address wins when both are given; the ftp address beside it would have failed.
    const auto data = JSONValue::decode(R"({"dataUrl":"data:image/gif;base64,R0lG","url":"ftp://x"})").value();
    EXPECT_EQ(std::get<Bridge::Media>(Bridge::mediaFromBody(data)).extension, ".gif");
    // A body that isn't an object, or whose data address isn't text, is treated as one with
    // nothing in it.
    for (const char* body : {"{}", "[1]", R"({"dataUrl":3,"title":"x"})", "\"text\""})
        EXPECT_EQ(failureOf(Bridge::mediaFromBody(JSONValue::decode(body).value())), "nothing to save") << body;
    // A data address that isn't text is passed over and the web address is tried, so the failure
    // is about that one.
    EXPECT_EQ(failureOf(Bridge::mediaFromBody(JSONValue::decode(R"({"dataUrl":1,"url":"ftp://x/a.png"})").value())),
              "media url must be http or https");
}

TEST_F(BridgeMediaTest, webAddressesAreFetchedAndJudgedByTypeThenPath) {
    const auto photo = Bridge::fetchMedia(at("/photo.JPG"));
    ASSERT_TRUE(std::holds_alternative<Bridge::Media>(photo)) << failureOf(photo);
    // The type sent says nothing useful, so the extension comes from the path, in the capitals it
    // was written in.
    EXPECT_EQ(std::get<Bridge::Media>(photo).extension, ".JPG");
    EXPECT_EQ(std::get<Bridge::Media>(photo).bytes, "jpeg bytes");
    const auto still = Bridge::fetchMedia(at("/still"));
    ASSERT_TRUE(std::holds_alternative<Bridge::Media>(still)) << failureOf(still);
    // The path has no extension here, so the type alone decides.
    EXPECT_EQ(std::get<Bridge::Media>(still).extension, ".heic");
    const auto moved = Bridge::fetchMedia(at("/moved"));
    ASSERT_TRUE(std::holds_alternative<Bridge::Media>(moved)) << failureOf(moved);
    // After a redirect the final reply is judged, not the address first asked for.
    EXPECT_EQ(std::get<Bridge::Media>(moved).extension, ".heic");

    struct Case {
        std::string address;
        std::string failure;
    };
    // A 404 fails even though its path ends in .png. A private address gives the same text whether
    // it is asked for directly or reached by a redirect, so the check also covers each redirect's
    // target.
    const std::vector<Case> cases = {
        {at("/page"), "remote response was not a supported media type"},
        {at("/font.ttf"), "remote response was not a supported media type"},
        {at("/gone.png"), "fetch failed: " + at("/gone.png") + ": status code 404"},
        {"http://10.0.0.1/a.png", "fetch failed: Can't reach that link"},
        {at("/inside"), "fetch failed: Can't reach that link"},
        {"ftp://media.example/a.png", "media url must be http or https"},
        {"not an address", "bad media url"},
    };
    for (const auto& one : cases) EXPECT_EQ(failureOf(Bridge::fetchMedia(one.address)), one.failure) << one.address;
    // A success without a type or a named file is no media either.
    EXPECT_EQ(failureOf(Bridge::fetchMedia(at("/empty"))), "remote response was not a supported media type");
}
