#include "UI/Link/CaptionReader.h"

#include "platform/NetGuard.h"
#include "support/QtApp.h"
#include "webengine/WebEngineModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace roza {
namespace {

using namespace std::chrono_literals;

// A watch page as YouTube's player data and transcript button make it, with a body of its own.
std::string watchPage(const std::string& player, const std::string& body) {
    return "<!doctype html><script>window.ytInitialPlayerResponse = " + player + ";</script><body>" + body + "</body>";
}

const std::string kWithCaptions =
    "{playabilityStatus:{status:'OK'},captions:{playerCaptionsTracklistRenderer:{captionTracks:[{}]}}}";
const std::string kTranscriptButton =
    "<button aria-label=\"Show transcript\" onclick=\"document.body.insertAdjacentHTML('beforeend', "
    "'<transcript-segment-view-model><div class=ytwTranscriptSegmentViewModelTimestamp>0:18</div><span "
    "class=ytAttributedStringHost>Said out loud.</span></transcript-segment-view-model>')\"></button>";

std::optional<std::vector<IPAddress>> nowhere(const std::string&, int) { return std::nullopt; }

class CaptionReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // In the run's temporary folder, which goes with the run's home.
        static const std::filesystem::path data = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "roza-captions-test-XXXXXX").string();
            const char* made = ::mkdtemp(pattern.data());
            return made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
        }();
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void SetUp() override {
        qtApp();
        // Nothing a page might ask for is found: no request leaves this computer.
        kept_ = NetGuard::setResolver(nowhere);
    }
    void TearDown() override { NetGuard::setResolver(kept_); }

    // Reads "x" to its answer; counts how often the caller was answered.
    std::optional<CaptionAnswer> readToEnd(CaptionReader& reader, int& answers, int ms = 60000) {
        std::optional<CaptionAnswer> answer;
        reader.read("x", [&](CaptionAnswer given) {
            ++answers;
            if (!answer) answer = std::move(given);
        });
        spinUntil([&] { return answer.has_value(); }, ms);
        return answer;
    }

    NetGuard::Resolver kept_;
};

TEST_F(CaptionReaderTest, aMessageWithoutTheMarkerIsNotTheAnswer) {
    // The page prints answers of its own, one with a marker of the right form but not this reading's.
    const std::string body = kTranscriptButton +
                             "<script>console.log('{\"state\":\"none\"}');"
                             "console.log('roza-captions-00000000000000000000000000000000{\"state\":\"none\"}');"
                             "</script>";
    CaptionReader reader(watchPage(kWithCaptions, body));
    EXPECT_EQ(reader.web(), nullptr);
    EXPECT_FALSE(reader.waiting());
    EXPECT_FALSE(reader.asked());
    int answers = 0;
    const std::optional<CaptionAnswer> answer = readToEnd(reader, answers);
    EXPECT_EQ(answer, CaptionAnswer::of({{18, "Said out loud."}}));
    EXPECT_TRUE(reader.asked());
    EXPECT_EQ(reader.web(), nullptr);
    EXPECT_FALSE(reader.patient());
    spinFor(300);
    EXPECT_EQ(answers, 1);
}

TEST_F(CaptionReaderTest, aPageThatNeverAnswersRunsOutOfPatience) {
    // Patience shorter than any load: the page has not committed when it ends.
    CaptionReader reader(watchPage(kWithCaptions, kTranscriptButton), 1ms);
    int answers = 0;
    EXPECT_EQ(readToEnd(reader, answers), CaptionAnswer::failed());
    EXPECT_EQ(reader.web(), nullptr);
    EXPECT_FALSE(reader.waiting());
    spinFor(500);
    EXPECT_EQ(answers, 1);
}

TEST_F(CaptionReaderTest, theFirstFinishWins) {
    CaptionReader reader(watchPage(kWithCaptions, kTranscriptButton));
    std::vector<CaptionAnswer> answers;
    reader.read("x", [&](CaptionAnswer answer) { answers.push_back(std::move(answer)); });
    EXPECT_NE(reader.web(), nullptr);
    EXPECT_TRUE(reader.waiting());
    reader.finish(CaptionAnswer::none());
    reader.finish(CaptionAnswer::failed());
    EXPECT_EQ(reader.web(), nullptr);
    spinFor(500);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], CaptionAnswer::none());
}

// The hidden watch page lays out as a 1280 by 800 window would show it, so the page puts its
// transcript button where a person's browser of that size finds it.
TEST_F(CaptionReaderTest, theWatchPageLaysOutAt1280By800) {
    // No player data and no transcript: the script keeps looking while the size is asked.
    CaptionReader reader(watchPage("undefined", "<p>Nothing to read.</p>"));
    std::optional<CaptionAnswer> answer;
    reader.read("x", [&](CaptionAnswer given) { answer = std::move(given); });
    ASSERT_NE(reader.web(), nullptr);
    QString size;
    spinUntil(
        [&] {
            if (!reader.web()) return true;
            reader.web()->runScript(QStringLiteral("document.readyState == 'complete' ? innerWidth + 'x' + innerHeight "
                                                   ": ''"),
                                    [&](const QVariant& value) {
                                        if (!value.toString().isEmpty()) size = value.toString();
                                    });
            spinFor(50);
            return !size.isEmpty();
        },
        60000);
    EXPECT_EQ(size, QStringLiteral("1280x800"));
    reader.finish(CaptionAnswer::failed());
    EXPECT_EQ(answer, CaptionAnswer::failed());
}

TEST_F(CaptionReaderTest, noWatchAddressFailsAtOnce) {
    CaptionReader reader(watchPage(kWithCaptions, kTranscriptButton));
    std::optional<CaptionAnswer> answer;
    reader.read("", [&](CaptionAnswer given) { answer = std::move(given); });
    EXPECT_EQ(answer, CaptionAnswer::failed());
    EXPECT_EQ(reader.web(), nullptr);
}

} // namespace
} // namespace roza
