#include "desktop/ScreenshotPortal.h"

#include "desktop/PortalParent.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "bridge/CaptureCommands.h"
#include "library/TempLibrary.h"
#include "support/PrivateSessionBus.h"
#include "support/QtApp.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A stand-in for the desktop's portal: answers Screenshot with a request path and, on that path, the
// Response the person's choice would give: a picture it wrote, a refusal or a cancel; or, silent, none
// (a portal that hangs after taking the request), until asked to answer the request it holds.
class StandInPortal : public QDBusVirtualObject {
public:
    enum class Answer { picture, refusal, cancel, silent };

    explicit StandInPortal(fs::path folder) : folder_(std::move(folder)) {}

    void answerWith(Answer answer) {
        std::lock_guard guard(lock_);
        answer_ = answer;
    }
    QVariantMap lastOptions() const {
        std::lock_guard guard(lock_);
        return options_;
    }
    QString lastParent() const {
        std::lock_guard guard(lock_);
        return parent_;
    }
    fs::path written() const {
        std::lock_guard guard(lock_);
        return written_;
    }
    // The silent request it holds (empty: none), and the requests it was asked to close.
    QString held() const {
        std::lock_guard guard(lock_);
        return held_;
    }
    QStringList closed() const {
        std::lock_guard guard(lock_);
        return closed_;
    }
    // Answers the held request with a picture, as a dialog the person took their time over does.
    void answerHeld(const QDBusConnection& connection) {
        std::lock_guard guard(lock_);
        respond(connection, held_, Answer::picture);
        held_.clear();
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == "org.freedesktop.portal.Request" && message.member() == "Close") {
            std::lock_guard guard(lock_);
            closed_.push_back(message.path());
            if (held_ == message.path()) held_.clear();
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != "org.freedesktop.portal.Screenshot" || message.member() != "Screenshot" ||
            message.arguments().size() != 2)
            return false;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(1));
        const QString path = ScreenshotPortal::requestPath(message.service(), options.value("handle_token").toString());
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));

        std::lock_guard guard(lock_);
        options_ = options;
        parent_ = message.arguments().at(0).toString();
        if (answer_ == Answer::silent) {
            held_ = path;
            return true;
        }
        respond(connection, path, answer_);
        return true;
    }

private:
    // Under the lock.
    void respond(const QDBusConnection& connection, const QString& path, Answer answer) {
        uint code = 2;
        QVariantMap results;
        if (answer == Answer::picture) {
            QImage picture(32, 20, QImage::Format_RGB32);
            picture.fill(QColor(200, 40, 90));
            written_ = folder_ / ("Screenshot-" + std::to_string(++shots_) + ".png");
            picture.save(QString::fromStdString(written_.string()), "PNG");
            results.insert("uri", QUrl::fromLocalFile(QString::fromStdString(written_.string())).toString());
            code = 0;
        } else if (answer == Answer::cancel) {
            code = 1;
        }
        QDBusMessage response = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
        response << code << results;
        connection.send(response);
    }

    mutable std::mutex lock_;
    fs::path folder_;
    Answer answer_ = Answer::picture;
    QVariantMap options_;
    QString parent_;
    fs::path written_;
    int shots_ = 0;
    QString held_;
    QStringList closed_;
};

class ScreenshotPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        if (bus_.address().isEmpty()) GTEST_SKIP() << "no dbus-daemon";
        portal_ = std::make_unique<StandInPortal>(pictures_.root);
        service_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus_.address(), kConnection));
        ASSERT_TRUE(service_->isConnected());
        ASSERT_TRUE(service_->registerVirtualObject("/org/freedesktop/portal/desktop", portal_.get(),
                                                    QDBusConnection::SubPath));
        ASSERT_TRUE(service_->registerService("org.freedesktop.portal.Desktop"));
    }
    void TearDown() override {
        ScreenshotPortal::programActive(true);
        if (service_) {
            service_->unregisterService("org.freedesktop.portal.Desktop");
            service_->unregisterObject("/org/freedesktop/portal/desktop");
            service_.reset();
            QDBusConnection::disconnectFromBus(kConnection);
        }
    }

    // Takes a shot on a thread of its own, as the capture commands do, with the main loop running for
    // the portal.
    Capture::Shot take(Capture::Mode mode) {
        auto shot = std::async(std::launch::async,
                               [this, mode] { return ScreenshotPortal::take(mode, parent_, bus_.address()); });
        EXPECT_TRUE(spinUntilReady(shot));
        return shot.get();
    }
    std::future<Capture::Shot> takeLater(Capture::Mode mode, std::chrono::milliseconds silentLimit) {
        return std::async(std::launch::async, [this, mode, silentLimit] {
            return ScreenshotPortal::take(mode, parent_, bus_.address(), silentLimit);
        });
    }

    bool portalFolderEmpty() const { return fs::is_empty(pictures_.root); }

    static constexpr const char* kConnection = "roza-test-portal";
    QString parent_ = PortalParent::x11Handle(0x3a00007);
    PrivateSessionBus bus_;
    TempLibrary pictures_;
    std::unique_ptr<StandInPortal> portal_;
    std::unique_ptr<QDBusConnection> service_;
};

TEST_F(ScreenshotPortalTest, ThePortalsPictureComesBackAsPNGAndItsFileGoes) {
    struct Case {
        Capture::Mode mode;
        bool interactive;
    };
    for (const Case c :
         {Case{Capture::Mode::area, true}, Case{Capture::Mode::window, true}, Case{Capture::Mode::screen, false}}) {
        const Capture::Shot shot = take(c.mode);
        ASSERT_TRUE(shot.png);
        EXPECT_FALSE(shot.refusal);
        EXPECT_TRUE(shot.png->starts_with("\x89PNG"));
        EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(*shot.png)).size(), QSize(32, 20));
        EXPECT_EQ(portal_->lastOptions().value("interactive").toBool(), c.interactive);
        EXPECT_TRUE(portal_->lastOptions().value("modal").toBool());
        // Its dialogs stand over the window the person captures from.
        EXPECT_EQ(portal_->lastParent(), "x11:3a00007");
        EXPECT_FALSE(fs::exists(portal_->written()));
    }
    EXPECT_TRUE(portalFolderEmpty());
}

// A failure of the whole screen is the desktop's refusal; of an area or a window, its picker's failure
// to open (a session with no pointer, or no picker installed, answers so).
TEST_F(ScreenshotPortalTest, ARefusalACancelAndNoPortalAreEachSaid) {
    portal_->answerWith(StandInPortal::Answer::refusal);
    struct Refusal {
        Capture::Mode mode;
        std::string_view said;
    };
    for (const Refusal r : {Refusal{Capture::Mode::screen, Capture::kDesktopRefused},
                            Refusal{Capture::Mode::area, Capture::kNoAreaPicker},
                            Refusal{Capture::Mode::window, Capture::kNoWindowPicker}}) {
        const Capture::Shot refused = take(r.mode);
        EXPECT_FALSE(refused.png);
        EXPECT_EQ(refused.refusal, std::string(r.said));
    }
    Capture::Shot shot;

    // A desktop answers "cancelled" for its own failures too (KWin for the whole screen): said, as for
    // every mode.
    portal_->answerWith(StandInPortal::Answer::cancel);
    for (const Capture::Mode mode : {Capture::Mode::screen, Capture::Mode::area, Capture::Mode::window}) {
        shot = take(mode);
        EXPECT_FALSE(shot.png);
        EXPECT_EQ(shot.refusal, std::string(Capture::kDesktopCancelled));
    }

    service_->unregisterService("org.freedesktop.portal.Desktop");
    shot = take(Capture::Mode::screen);
    EXPECT_FALSE(shot.png);
    EXPECT_EQ(shot.refusal, std::string(Capture::kNoScreenshotService));
    EXPECT_TRUE(portalFolderEmpty());
}

// A portal that took the request and then says nothing, with no dialog of its own before the person
// (the program stays in front), is given up after the limit, said, and its request closed; while the
// program is not in front (the desktop's question or picker has the keyboard) the wait goes on, and
// the answer the person gives there, however late, is taken.
TEST_F(ScreenshotPortalTest, APortalSilentWithTheProgramInFrontIsGivenUpAndSaid) {
    portal_->answerWith(StandInPortal::Answer::silent);
    const auto limit = std::chrono::milliseconds(300);
    ScreenshotPortal::programActive(true);
    for (const Capture::Mode mode : {Capture::Mode::screen, Capture::Mode::area}) {
        auto shot = takeLater(mode, limit);
        ASSERT_TRUE(spinUntilReady(shot));
        const Capture::Shot given = shot.get();
        EXPECT_FALSE(given.png);
        EXPECT_EQ(given.refusal, std::string(Capture::kPortalSilent));
        ASSERT_FALSE(portal_->closed().isEmpty());
        EXPECT_TRUE(portal_->closed().back().startsWith("/org/freedesktop/portal/desktop/request/"));
        EXPECT_TRUE(portal_->held().isEmpty());
    }

    // A dialog over the window: the program is not in front while the person chooses.
    const qsizetype closedBefore = portal_->closed().size();
    ScreenshotPortal::programActive(false);
    auto chosen = takeLater(Capture::Mode::area, limit);
    ASSERT_TRUE(spinUntil([&] { return !portal_->held().isEmpty(); }));
    spinFor(int(limit.count()) * 4); // the person takes longer than the limit
    EXPECT_EQ(chosen.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    portal_->answerHeld(*service_);
    ASSERT_TRUE(spinUntilReady(chosen));
    const Capture::Shot picked = chosen.get();
    EXPECT_TRUE(picked.png);
    EXPECT_FALSE(picked.refusal);
    EXPECT_EQ(portal_->closed().size(), closedBefore);

    // The dialog went and the portal still says nothing: the limit counts from the program's return.
    auto after = takeLater(Capture::Mode::screen, limit);
    ASSERT_TRUE(spinUntil([&] { return !portal_->held().isEmpty(); }));
    ScreenshotPortal::programActive(true);
    ASSERT_TRUE(spinUntilReady(after));
    EXPECT_EQ(after.get().refusal, std::string(Capture::kPortalSilent));
    EXPECT_TRUE(portalFolderEmpty());
}

// The whole command on a Wayland session: Capture Area goes to the portal, and its picture is saved as
// a screenshot of the capture tool is; a refusal or a cancel says it could not capture and saves nothing.
TEST_F(ScreenshotPortalTest, CaptureAreaSavesThePortalsPictureOrSaysItCouldNot) {
    TempLibrary library;
    const Environment::Override current("ROZA_LIBRARY", library.root.string());
    std::vector<std::string> said;
    auto previous = setCaptureNotice(
        [&said](const std::string& title, const std::optional<std::string>& detail, const std::optional<LibraryItem>&) {
            said.push_back(title + (detail ? " · " + *detail : ""));
        });
    const QString address = bus_.address();
    CaptureCommands::install(
        {nullptr, [] { return std::optional<std::string>(); },
         [address](Capture::Mode mode) { return ScreenshotPortal::take(mode, QString(), address); }, nullptr, nullptr});
    const auto savedFiles = [&] {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(library.root / "files", error))
            names.push_back(entry.path().filename().string());
        return names;
    };

    CaptureCommands::capture(Capture::Mode::area);
    ASSERT_TRUE(spinUntil([&] { return !said.empty(); }, 60000));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].starts_with("Saved to Roza · Screenshot ")) << said[0];
    const std::vector<std::string> saved = savedFiles();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].starts_with("Screenshot ") && saved[0].ends_with(".png")) << saved[0];
    EXPECT_TRUE(portalFolderEmpty());

    portal_->answerWith(StandInPortal::Answer::refusal);
    CaptureCommands::capture(Capture::Mode::window);
    ASSERT_TRUE(spinUntil([&] { return said.size() == 2; }, 60000));
    EXPECT_EQ(said[1], "Couldn't capture · " + std::string(Capture::kNoWindowPicker));
    EXPECT_EQ(savedFiles(), saved);
    EXPECT_TRUE(portalFolderEmpty());

    // A cancelled screen, as KWin's portal answers one it could not take, is said in the window.
    portal_->answerWith(StandInPortal::Answer::cancel);
    CaptureCommands::capture(Capture::Mode::screen);
    ASSERT_TRUE(spinUntil([&] { return said.size() == 3; }, 60000));
    EXPECT_EQ(said[2], "Couldn't capture · " + std::string(Capture::kDesktopCancelled));
    EXPECT_EQ(savedFiles(), saved);

    CaptureCommands::install({});
    setCaptureNotice(previous);
}

} // namespace
