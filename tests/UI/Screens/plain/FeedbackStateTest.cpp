/*
 * Drives the feedback sheet's state from picking a kind to a sent or failed message, with
 * callbacks standing in for the service, the mail program and the sheet. Words alone go out
 * through the Send given to the constructor and are held back when online() is false; with
 * pictures the submit goes to mail instead, online or not. Either route returns false to refuse at
 * once, or true and reports through its Answered, possibly before it returns. The callbacks write
 * into an Outcome by reference, so it is declared before the state that uses it. The later tests
 * cover the picture files and the arguments for the mail tool.
 */
#include "UI/Screens/plain/FeedbackState.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "platform/Picture.h"
#include "prefs/Command.h"
#include "prefs/Prefs.h"
#include "support/TestHttpServer.h"
#include "support/TestPictures.h"
#include "updates/Telemetry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// Each call makes a new object, so two pictures with the same bytes still differ as pointers; the
// add and remove test tells them apart that way.
FeedbackState::Picture picture() {
    return std::make_shared<const FeedbackPicture>(FeedbackPicture{test::greyPNG(4, 4)});
}

// What a state did with a Send.
struct Outcome {
    std::vector<std::string> sent;   // "topic|message"
    std::vector<std::string> mailed; // "topic|message|pictures"
    int closed = 0;
    std::vector<std::string> notices;
};

// The answer has three cases: none refuses by returning false and never calls answered, while true
// or false is handed over before the send returns. The message is recorded first, so a refused
// attempt still counts as one send.
FeedbackState::Send recordingSend(Outcome& outcome, std::optional<bool> answer) {
    return [&outcome, answer](const std::optional<std::string>& topic, const std::string& message,
                              FeedbackState::Answered answered) {
        outcome.sent.push_back(topic.value_or("") + "|" + message);
        if (!answer) return false;
        answered(*answer);
        return true;
    };
}

// Counts closes rather than keeping a flag, so a sheet closed twice would show as 2. A notice is
// kept as one string, its title and line joined by " / ".
void watch(FeedbackState& state, Outcome& outcome) {
    state.close = [&outcome] { ++outcome.closed; };
    state.notice = [&outcome](const std::string& title, const std::string& line) {
        outcome.notices.push_back(title + " / " + line);
    };
}

// A real picture that is not a PNG, for the conversion in pngFile. Three bytes a pixel make 8 * 6
// * 3 = 144 bytes, all of the same grey.
std::string jpeg() {
    Picture::Pixels pixels;
    pixels.width = 8;
    pixels.height = 6;
    pixels.data.assign(8 * 6 * 3, 120);
    return *Picture::encodeJPEG(pixels, 90);
}

// Only the permission bits are kept, without the file type. The struct starts zeroed, so a path
// that can't be read gives 0 and fails a comparison with 0600 or 0700.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST(FeedbackStateTest, KindsAndTheirTexts) {
    EXPECT_EQ(FeedbackKinds::tiles().size(), 4u);
    EXPECT_EQ(FeedbackKinds::all().size(), 5u);
    EXPECT_EQ(FeedbackKinds::named("idea"), FeedbackKind::idea);
    // Names match by exact case, and an unknown or empty one gives no kind rather than a default.
    EXPECT_FALSE(FeedbackKinds::named("Idea"));
    EXPECT_FALSE(FeedbackKinds::named(""));
    EXPECT_EQ(FeedbackKinds::title(FeedbackKind::other), "Something else");
    EXPECT_EQ(FeedbackKinds::prompt(FeedbackKind::question), "What would you like to know?");
    EXPECT_EQ(FeedbackState::mailSubject(FeedbackKinds::title(FeedbackKind::idea)), "Roza feedback: An idea");
}

TEST(FeedbackStateTest, SendWaitsForAKindAndWordsAndBackKeepsThem) {
    FeedbackState state(nullptr);
    EXPECT_FALSE(state.canSend());
    state.pick(FeedbackKind::idea);
    // A kind is picked by now, so it is the blank text alone that holds Send back.
    state.setBody(" \n\t ");
    EXPECT_FALSE(state.canSend());
    state.setBody("  Cover pictures  ");
    EXPECT_TRUE(state.canSend());
    state.setFailure(std::string("x"));
    // Going back drops the kind and the failure line but keeps the words as typed, outer spaces
    // included; they are trimmed only in what is sent.
    state.back();
    EXPECT_FALSE(state.kind());
    EXPECT_FALSE(state.failure());
    EXPECT_EQ(state.body(), "  Cover pictures  ");
}

TEST(FeedbackStateTest, WordsStopAt1100CharactersAsTheUserSeesThem) {
    FeedbackState state(nullptr);
    state.setBody(std::string(1200, 'x'));
    EXPECT_EQ(state.body().size(), 1100u);
    // A family emoji is one character of several scalars: it is never cut in two.
    std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    std::string many;
    // One family is 18 bytes: three emoji of 4 and two joiners of 3. Of the 1101 typed, 1100 stay,
    // which is 19800 bytes, so the limit counts neither bytes nor scalars.
    for (int i = 0; i < 1101; ++i) many += family;
    state.setBody(many);
    EXPECT_EQ(state.body().size(), family.size() * 1100);
}

TEST(FeedbackStateTest, PicturesAddUpToFourAndTheCrossTakesOffOne) {
    FeedbackState state(nullptr);
    const auto a = picture(), b = picture(), c = picture(), d = picture(), e = picture();
    state.addPictures({a});
    // One picture is there already, so three of these four fit: b, c and d are taken in order and
    // e is dropped.
    state.addPictures({b, c, d, e});
    ASSERT_EQ(state.pictures().size(), 4u);
    EXPECT_EQ(state.pictures()[3], d);
    // The indexes run from 0 to 3, so 4 names no picture and nothing changes.
    state.removePicture(4);
    EXPECT_EQ(state.pictures().size(), 4u);
    state.removePicture(1);
    EXPECT_EQ(state.pictures(), (FeedbackState::Pictures{a, c, d}));
    EXPECT_EQ(state.sendTitle(), "Send by e-mail");
}

TEST(FeedbackStateTest, SubmitTable) {
    struct Case {
        const char* name;
        bool pictures;
        bool online;
        std::optional<bool> sendAnswer; // none: the send is refused at once
        std::optional<bool> mailAnswer; // none: no mail program
        // How often each callback is expected to run. A refused call counts too: "send refused"
        // has one send and "pictures and no mail program" one mail.
        int sends, mails, closes;
        std::optional<std::string> failure;
        const char* notice;
    };
    const std::string noMail = FeedbackState::noMailLine();
    // Rows with words alone carry a mail answer that must go unused, and rows with pictures a send
    // answer likewise, so a submit taking the wrong route shows in the counts. A null notice means
    // that none may appear.
    const Case cases[] = {
        {"words online", false, true, true, true, 1, 0, 1, std::nullopt, "Feedback sent / Thank you"},
        {"words offline", false, false, true, true, 0, 0, 0, std::string(FeedbackState::offlineLine), nullptr},
        {"send refused", false, true, std::nullopt, true, 1, 0, 0, std::string(FeedbackState::sendFailedLine), nullptr},
        {"service said no", false, true, false, true, 1, 0, 0, std::string(FeedbackState::sendFailedLine), nullptr},
        {"pictures offline go by mail", true, false, true, true, 0, 1, 1, std::nullopt,
         "Ready in your mail program / Press Send there"},
        {"pictures and no mail program", true, true, true, std::nullopt, 0, 1, 0, noMail, nullptr},
        {"pictures and the mail program failed", true, true, true, false, 0, 1, 0, noMail, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome;
        FeedbackState state(recordingSend(outcome, c.sendAnswer));
        watch(state, outcome);
        state.online = [&c] { return c.online; };
        state.mail = [&](const std::string& topic, const std::string& message, const FeedbackState::Pictures& pictures,
                         FeedbackState::Answered answered) {
            outcome.mailed.push_back(topic + "|" + message + "|" + std::to_string(pictures.size()));
            if (!c.mailAnswer) return false;
            answered(*c.mailAnswer);
            return true;
        };
        state.pick(FeedbackKind::idea);
        state.setBody("  Cover pictures for boards  ");
        if (c.pictures) state.addPictures({picture(), picture()});
        state.submit();
        EXPECT_EQ(int(outcome.sent.size()), c.sends);
        EXPECT_EQ(int(outcome.mailed.size()), c.mails);
        EXPECT_EQ(outcome.closed, c.closes);
        EXPECT_EQ(state.failure(), c.failure);
        EXPECT_FALSE(state.sending());
        if (c.sends) {
            // The spaces around the typed text are gone here, and the topic is the kind's title,
            // not its name.
            EXPECT_EQ(outcome.sent[0], "An idea|Cover pictures for boards");
        }
        if (c.mails) {
            EXPECT_EQ(outcome.mailed[0], "An idea|Cover pictures for boards|2");
        }
        EXPECT_EQ(outcome.notices, c.notice ? std::vector<std::string>{c.notice} : std::vector<std::string>{});
        if (c.failure) {
            EXPECT_EQ(state.sendTitle(), "Try again");
        }
    }
    // With no mail program to open, the failure line itself has to give the address to write to.
    EXPECT_NE(noMail.find(std::string(Command::supportEmail())), std::string::npos);
}

// The sheet waits for the service's answer: Send is greyed until it comes, and only a 2xx closes it.
TEST(FeedbackStateTest, SendWaitsForTheServicesAnswer) {
    for (int status : {204, 500}) {
        SCOPED_TRACE(status);
        MainLoop loop;
        std::atomic<int> requests = 0;
        test::TestHttpServer server([&](const test::HttpExchange& exchange) {
            ++requests;
            test::HttpReply reply;
            // A body without the event's name gets 400, so the 204 round passes only if the
            // feedback event really was posted.
            reply.status = exchange.body.find("Roza.feedback.sent") != std::string::npos ? status : 400;
            return reply;
        });
        const fs::path home = fs::temp_directory_path() / ("roza-feedback-" + std::to_string(::getpid()));
        fs::create_directories(home);
        auto prefs = Prefs::open(home / "prefs.json");
        const std::string url = server.url("/signals");
        const Telemetry telemetry{prefs, [url](const std::string&, std::string body, Telemetry::Answered answered) {
                                      Telemetry::post(url, std::move(body), std::move(answered));
                                  }};
        Outcome outcome;
        FeedbackState state(
            [&](const std::optional<std::string>& topic, const std::string& message, FeedbackState::Answered answered) {
                return telemetry.sendFeedback(topic, message, std::move(answered));
            });
        watch(state, outcome);
        state.pick(FeedbackKind::broke);
        state.setBody("It froze");
        state.submit();
        // Checked before the loop runs, while the answer is still outstanding.
        EXPECT_TRUE(state.sending());
        EXPECT_FALSE(state.canSend());
        state.submit(); // a second press while it is under way sends nothing more
        ASSERT_TRUE(loop.runUntil([&] { return !state.sending(); }, std::chrono::seconds(20)));
        EXPECT_EQ(requests.load(), 1);
        if (status == 204) {
            EXPECT_EQ(outcome.closed, 1);
            EXPECT_EQ(outcome.notices, std::vector<std::string>{"Feedback sent / Thank you"});
            EXPECT_FALSE(state.failure());
        } else {
            EXPECT_EQ(outcome.closed, 0);
            EXPECT_EQ(state.failure(), std::string(FeedbackState::sendFailedLine));
            EXPECT_TRUE(state.canSend());
        }
        // Both rounds use the same folder name, so it is removed here to give the second a new
        // preferences file.
        fs::remove_all(home);
    }
}

TEST(FeedbackStateTest, AnAnswerAfterTheSheetIsGoneIsIgnored) {
    // Declared outside the block so that the callback outlives the state it was made for.
    FeedbackState::Answered later;
    {
        FeedbackState state([&](const std::optional<std::string>&, const std::string&, FeedbackState::Answered a) {
            later = std::move(a);
            return true;
        });
        state.pick(FeedbackKind::love);
        state.setBody("Fast");
        state.submit();
    }
    ASSERT_TRUE(later);
    later(true); // nothing to close, nothing crashes
}

TEST(FeedbackStateTest, PicturesLieInAPrivateFolderRemovedAtTheNextStart) {
    // None of these folders is made beforehand: pngFile has to create them, and the mode checks
    // below cover the root and its parent as well as the new folder.
    const fs::path root =
        fs::temp_directory_path() / ("roza-feedback-files-" + std::to_string(::getpid())) / "app" / "feedback";
    const auto png = FeedbackState::pngFile(*picture(), "Picture 1.png", root);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->filename(), "Picture 1.png");
    EXPECT_EQ(png->parent_path().filename().string().rfind("Roza feedback ", 0), 0u);
    // The prefix is 14 characters and 8 more follow, 22 in all; that ending differs between calls,
    // which keeps their folders apart.
    EXPECT_EQ(png->parent_path().filename().string().size(), std::string("Roza feedback ").size() + 8);
    EXPECT_EQ(Picture::typeOf(*png), "png");
    EXPECT_EQ(modeOf(*png), 0600u);
    EXPECT_EQ(modeOf(png->parent_path()), 0700u);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root.parent_path()), 0700u);
    // Another call, another folder; a JPEG becomes a PNG; what is no picture is left out.
    const auto second = FeedbackState::pngFile(FeedbackPicture{jpeg()}, "Picture 2.png", root);
    ASSERT_TRUE(second);
    EXPECT_NE(second->parent_path(), png->parent_path());
    EXPECT_EQ(Picture::typeOf(*second), "png");
    EXPECT_FALSE(FeedbackState::pngFile(FeedbackPicture{"not a picture"}, "Picture 3.png", root));
    // The name must be a plain file name: one that climbs out of its folder is refused, even with
    // a valid picture.
    EXPECT_FALSE(FeedbackState::pngFile(*picture(), "../Picture.png", root));
    FeedbackState::removeOldPictures(root);
    EXPECT_FALSE(fs::exists(root));
    // Two levels above the root is this test's own folder in the temporary directory, so the "app"
    // level goes too.
    fs::remove_all(root.parent_path().parent_path());
}

TEST(FeedbackStateTest, ThePictureRootFollowsTheRuntimeFolder) {
    {
        Environment::Override runtime("XDG_RUNTIME_DIR", std::string("/run/user/4242"));
        EXPECT_EQ(FeedbackState::pictureRoot().parent_path().parent_path(), fs::path("/run/user/4242"));
        EXPECT_EQ(FeedbackState::pictureRoot().filename(), "feedback");
    }
    // With the runtime folder unset, the root falls back to the cache folder, again two levels
    // below it.
    Environment::Override none("XDG_RUNTIME_DIR", std::nullopt);
    Environment::Override cache("XDG_CACHE_HOME", std::string("/home/someone/.cache"));
    EXPECT_EQ(FeedbackState::pictureRoot().parent_path().parent_path(), fs::path("/home/someone/.cache"));
}

TEST(FeedbackStateTest, TheEmailToolsArguments) {
    // Each value is an argument of its own, so spaces in a path need no quoting, and a message
    // starting with "--" stays the value of --body. The address comes last, after one --attach for
    // each picture.
    const auto arguments = FeedbackState::mailArguments("help@example.org", "Something broke", "-- it crashed",
                                                        {"/run/a/Picture 1.png", "/run/b/Picture 2.png"});
    const std::vector<std::string> expected = {"--utf8",
                                               "--subject",
                                               "Roza feedback: Something broke",
                                               "--body",
                                               "-- it crashed",
                                               "--attach",
                                               "/run/a/Picture 1.png",
                                               "--attach",
                                               "/run/b/Picture 2.png",
                                               "help@example.org"};
    EXPECT_EQ(arguments, expected);
    EXPECT_EQ(FeedbackState::mailArguments("a@b.c", "An idea", "x", {}),
              (std::vector<std::string>{"--utf8", "--subject", "Roza feedback: An idea", "--body", "x", "a@b.c"}));
}
