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

#include <fcntl.h>
#include <unistd.h>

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
    // The pictures it writes are this size.
    void drawAt(QSize size) {
        std::lock_guard guard(lock_);
        size_ = size;
    }
    // Answers with this file, whatever it holds, as the shot it took.
    void nameFile(fs::path file) {
        std::lock_guard guard(lock_);
        named_ = std::move(file);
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
        if (answer == Answer::picture && !named_.empty()) {
            results.insert("uri", QUrl::fromLocalFile(QString::fromStdString(named_.string())).toString());
            code = 0;
        } else if (answer == Answer::picture) {
            QImage picture(size_, QImage::Format_RGB32);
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
    QSize size_{32, 20};
    fs::path named_;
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

// The file a portal names is the portal's word only: what is no picture (notes, a key, a link to a
// picture) is refused and left where it is, a file too large for any screen is refused unread, and a
// picture older than the request, which the portal cannot have taken for it, is saved but kept.
TEST_F(ScreenshotPortalTest, ANamedFileIsTakenOnlyAsAPictureAndRemovedOnlyAsTheShot) {
    const fs::path notes = pictures_.root / "notes.txt";
    writeReplacing(notes, "buy milk, call Al");
    const fs::path key = pictures_.root / "id_ed25519";
    writeReplacing(key, "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n");
    const fs::path photo = pictures_.root / "holiday.png";
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(photo.string()), "PNG"));
    const fs::path link = pictures_.root / "link.png";
    fs::create_symlink(photo, link);
    const fs::path huge = pictures_.root / "huge.png";
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(3) << 30), 0); // 3 GiB, sparse: no disk spent
        ::close(fd);
    }
    const auto older = fs::last_write_time(photo) - std::chrono::hours(24);
    fs::last_write_time(photo, older);

    struct Case {
        fs::path file;
        std::optional<std::string_view> refusal; // nothing: taken as the shot
    };
    for (const Case& c :
         {Case{notes, Capture::kPictureUnreadable}, Case{key, Capture::kPictureUnreadable},
          Case{link, Capture::kPictureUnreadable}, Case{huge, Capture::kPictureTooLarge}, Case{photo, std::nullopt}}) {
        SCOPED_TRACE(c.file.filename().string());
        const std::optional<std::string> before =
            fs::is_symlink(c.file) || c.file == huge ? std::nullopt : readFile(c.file);
        portal_->nameFile(c.file);
        const Capture::Shot shot = take(Capture::Mode::screen);
        EXPECT_EQ(shot.refusal, c.refusal ? std::optional<std::string>(*c.refusal) : std::nullopt);
        EXPECT_EQ(shot.png.has_value(), !c.refusal);
        EXPECT_TRUE(fs::exists(fs::symlink_status(c.file))) << "the named file stays";
        if (before) {
            EXPECT_EQ(readFile(c.file), before);
        }
    }
    EXPECT_TRUE(fs::exists(photo));
    EXPECT_EQ(fs::file_size(huge), std::uintmax_t(3) << 30);
}

// The desktop's dialog may start on the whole screen (GNOME's does, and the portal lets no program
// ask for an area first): a Capture Area or Capture Window that comes back as the whole screen says
// so; a shot of a part of it, or Capture Screen, says nothing of it.
TEST_F(ScreenshotPortalTest, AShotOfTheWholeScreenWhereAPartWasAskedForSaysSo) {
    ScreenshotPortal::screensAre({QSize(64, 40), QSize(128, 80)});
    struct Case {
        Capture::Mode mode;
        QSize size;
        bool whole;
    };
    for (const Case c : {Case{Capture::Mode::area, {64, 40}, true}, Case{Capture::Mode::window, {128, 80}, true},
                         Case{Capture::Mode::area, {32, 20}, false}, Case{Capture::Mode::screen, {64, 40}, false}}) {
        portal_->drawAt(c.size);
        const Capture::Shot shot = take(c.mode);
        ASSERT_TRUE(shot.png);
        EXPECT_EQ(shot.wholeScreen, c.whole) << c.size.width() << "×" << c.size.height();
    }
    ScreenshotPortal::screensAre({});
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
    const Environment::StandIn current("ROZA_LIBRARY", library.root.string());
    std::vector<std::string> said;
    auto previous =
        setCaptureNotice([&said](const std::string& title, const std::optional<std::string>& detail,
                                 const std::optional<LibraryItem>&, const std::optional<std::filesystem::path>&) {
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
    std::vector<std::string> saved = savedFiles();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_TRUE(saved[0].starts_with("Screenshot ") && saved[0].ends_with(".png")) << saved[0];
    EXPECT_TRUE(portalFolderEmpty());

    // The desktop gave the whole screen for the area: the notice says what was saved.
    ScreenshotPortal::screensAre({QSize(48, 30)});
    portal_->drawAt(QSize(48, 30));
    CaptureCommands::capture(Capture::Mode::area);
    ASSERT_TRUE(spinUntil([&] { return said.size() == 2; }, 60000));
    EXPECT_TRUE(said[1].starts_with("Saved the whole screen as · Screenshot ")) << said[1];
    ScreenshotPortal::screensAre({});
    saved = savedFiles();
    ASSERT_EQ(saved.size(), 2u);

    portal_->answerWith(StandInPortal::Answer::refusal);
    CaptureCommands::capture(Capture::Mode::window);
    ASSERT_TRUE(spinUntil([&] { return said.size() == 3; }, 60000));
    EXPECT_EQ(said[2], "Couldn't capture · " + std::string(Capture::kNoWindowPicker));
    EXPECT_EQ(savedFiles(), saved);
    EXPECT_TRUE(portalFolderEmpty());

    // A cancelled screen, as KWin's portal answers one it could not take after the person pressed
    // Save, is said in the window, in words that blame no one.
    portal_->answerWith(StandInPortal::Answer::cancel);
    CaptureCommands::capture(Capture::Mode::screen);
    ASSERT_TRUE(spinUntil([&] { return said.size() == 4; }, 60000));
    EXPECT_EQ(said[3], "Couldn't capture · " + std::string(Capture::kDesktopCancelled));
    EXPECT_EQ(savedFiles(), saved);

    CaptureCommands::install({});
    setCaptureNotice(previous);
}

} // namespace
