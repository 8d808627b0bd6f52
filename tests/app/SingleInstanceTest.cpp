#include "app/SingleInstance.h"

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/PlantedProcess.h"
#include "support/QtApp.h"
#include "support/ShortFolder.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A socket's path of a test's own, in a folder of its own short enough for one whatever the
// temporary folder; the lock file the copies leave beside the socket goes with the folder.
struct TempName {
    ShortFolder folder;
    QString value = QString::fromStdString((folder / ("roza-test-" + uuidString().substr(0, 8))).string());
    operator const QString&() const { return value; }
};

// A temporary folder shared as /tmp is (anyone may write in it, sticky), made the run's TMPDIR, in a
// session that gives no runtime folder, with a cache folder of its own; in /tmp, where the other user
// reaches it.
struct SharedTemporaryFolder {
    ShortFolder place{"/tmp"};
    fs::path path = place / "shared";
    fs::path cache = place / "cache";
    bool made =
        fs::create_directory(path) && ::chmod(path.c_str(), 01777) == 0 && ::chmod(place.path().c_str(), 0755) == 0;
    Environment::Override temporary{"TMPDIR", path.string()};
    Environment::Override runtime{"XDG_RUNTIME_DIR", std::nullopt};
    Environment::Override caches{"XDG_CACHE_HOME", cache.string()};
};

// The other user of the computer whose plants the tests make: nobody.
constexpr int otherUser = 65534;

// The address of a socket at `path`; one that binds nowhere when the path is too long for it.
sockaddr_un socketAddress(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return address;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    return address;
}

// In a planting child: a socket listening at `address`; -1 when it cannot.
int listenAt(const sockaddr_un& address) {
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listening < 0 || ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listening, 8) != 0)
        return -1;
    return listening;
}

} // namespace

TEST(SingleInstance, aSecondStartHandsTheFirstActivateAndQuits) {
    qtApp();
    const TempName name;
    SingleInstance first(name);
    int activations = 0;
    QObject::connect(&first, &SingleInstance::activateRequested, [&] { ++activations; });
    ASSERT_FALSE(first.refuseSecondCopy());
    ASSERT_TRUE(first.isListening());
    EXPECT_FALSE(first.refuseSecondCopy()); // asking again changes nothing

    // The second start runs on a thread of its own, as another process would, while the first serves.
    std::atomic<int> answer{-1};
    std::atomic<qint64> pid{0};
    std::thread second([&] {
        SingleInstance later(name);
        answer = later.refuseSecondCopy() ? 1 : 0;
        pid = later.otherProcessId();
        EXPECT_FALSE(later.otherIsNotAnswering());
        EXPECT_FALSE(later.isListening());
    });
    EXPECT_TRUE(spinUntil([&] { return answer != -1 && activations == 1; }));
    second.join();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(pid, QCoreApplication::applicationPid());

    // A start that only asks (a background snapshot run) does not bring the first forward.
    std::atomic<int> quiet{-1};
    std::thread asking([&] { quiet = SingleInstance(name).refuseSecondCopy(false) ? 1 : 0; });
    EXPECT_TRUE(spinUntil([&] { return quiet != -1; }));
    asking.join();
    EXPECT_EQ(quiet, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, aStartWithTheTokenSheetFlagHandsTheRequestOnWithoutBringingTheWindowForward) {
    qtApp();
    const TempName name;
    SingleInstance first(name);
    int activations = 0, sheets = 0;
    QObject::connect(&first, &SingleInstance::activateRequested, [&] { ++activations; });
    QObject::connect(&first, &SingleInstance::tokenSheetRequested, [&] { ++sheets; });
    ASSERT_FALSE(first.refuseSecondCopy());
    std::atomic<int> answer{-1};
    std::thread second([&] {
        SingleInstance later(name);
        answer =
            later.refuseSecondCopy(SingleInstance::Request::showTokenSheet) && !later.otherIsNotAnswering() ? 1 : 0;
    });
    EXPECT_TRUE(spinUntil([&] { return answer != -1 && sheets == 1; }));
    second.join();
    EXPECT_EQ(answer, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(sheets, 1);
}

TEST(SingleInstance, aThrowAwayHomeHasASocketOfItsOwnAndALeftoverSocketIsTakenOver) {
    qtApp();
    EXPECT_NE(SingleInstance::socketName("com.gantrelle.roza", "/home/a/.local/share/com.gantrelle.roza"),
              SingleInstance::socketName("com.gantrelle.roza", "/tmp/check/data/com.gantrelle.roza"));
    EXPECT_NE(SingleInstance::socketName("com.gantrelle.roza", "/x"),
              SingleInstance::socketName("com.gantrelle.roza.native", "/x"));
    {
        const ShortFolder runtime; // this user's alone, as a session makes it
        Environment::Override variable{"XDG_RUNTIME_DIR", runtime.path().string()};
        const QString inRuntime = SingleInstance::socketName("com.gantrelle.roza", "/x");
        EXPECT_TRUE(inRuntime.startsWith(QString::fromStdString(runtime.path().string() + "/com.gantrelle.roza-")));

        // What a copy that was killed leaves behind: the socket's file, with no one listening.
        std::ofstream(inRuntime.toStdString()) << "";
        SingleInstance next(inRuntime);
        EXPECT_FALSE(next.refuseSecondCopy());
        EXPECT_TRUE(next.isListening());
    }
}

// Where the runtime folder or the temporary folder is too long a path for the socket (the kernel
// takes 107 bytes), the socket goes to a folder of this user's alone whose path leaves room, and a
// copy listens there; a second start finds it.
TEST(SingleInstance, aRuntimeOrTemporaryFolderTooLongForASocketLeavesTheSocketWhereItFits) {
    qtApp();
    const ShortFolder place;
    const fs::path deep = place / std::string(100, 'l');
    ASSERT_TRUE(fs::create_directories(deep));
    fs::permissions(deep, fs::perms::owner_all);
    const std::string own = "/tmp/roza-" + std::to_string(::geteuid());
    const bool hadOwn = fs::exists(own);
    for (const bool longRuntime : {true, false}) {
        SCOPED_TRACE(longRuntime ? "a long runtime folder and a long temporary folder" : "a long temporary folder");
        const Environment::Override temporary{"TMPDIR", deep.string()};
        const Environment::Override runtime{"XDG_RUNTIME_DIR",
                                            longRuntime ? std::optional<std::string>(deep.string()) : std::nullopt};
        const QString name = SingleInstance::socketName("com.gantrelle.roza.native", deep / "data" / "roza");
        EXPECT_TRUE(name.startsWith(QString::fromStdString(own + "/com.gantrelle.roza.native-"))) << name.toStdString();
        SingleInstance first(name);
        EXPECT_FALSE(first.refuseSecondCopy());
        EXPECT_TRUE(first.isListening()) << name.toStdString();
        std::atomic<int> answer{-1};
        std::thread second([&] { answer = SingleInstance(name).refuseSecondCopy(false) ? 1 : 0; });
        EXPECT_TRUE(spinUntil([&] { return answer != -1; }));
        second.join();
        EXPECT_EQ(answer, 1);
        first.giveUp();
        QFile::remove(name + QStringLiteral(".lock"));
    }
    std::error_code error;
    if (!hadOwn) fs::remove(own, error); // empty again: this test made it
}

TEST(SingleInstance, aStartWhileTheRunningCopyQuitsWaitsForItToEndAndThenRunsItself) {
    qtApp();
    const TempName name;
    auto first = std::make_unique<SingleInstance>(name);
    ASSERT_FALSE(first->refuseSecondCopy());
    ASSERT_TRUE(first->holdsClaim());
    first->giveUp(); // what the application does as it starts quitting
    EXPECT_FALSE(first->isListening());

    std::atomic<bool> started{false}, released{false}, releasedWhenAnswered{false}, listening{false}, holds{false};
    std::atomic<int> answer{-1};
    // A QThread: the start that runs listens on it.
    std::unique_ptr<QThread> second(QThread::create([&] {
        SingleInstance later(name);
        started = true;
        const bool refused = later.refuseSecondCopy();
        releasedWhenAnswered = released.load();
        listening = later.isListening();
        holds = later.holdsClaim();
        answer = refused ? 1 : 0;
    }));
    second->start();
    ASSERT_TRUE(spinUntil([&] { return started.load(); }));
    // While the quitting copy lives, the start neither hands over to it nor runs beside it.
    spinFor(300);
    EXPECT_EQ(answer, -1);
    released = true;
    first.reset(); // the quitting copy's process has ended
    EXPECT_TRUE(spinUntil([&] { return answer != -1; }));
    second->wait();
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(releasedWhenAnswered);
    EXPECT_TRUE(listening);
    EXPECT_TRUE(holds);
    // Each copy took its lock file away as it went (the second took its claim on one made anew), so
    // runs leave none behind.
    EXPECT_FALSE(QFile::exists(name.value + QStringLiteral(".lock")));
}

// The end of the process takes the lock file of the copy that ran away while the lock is still held.
TEST(SingleInstance, theEndOfTheProcessTakesTheLockFileAway) {
    qtApp();
    const TempName name;
    SingleInstance copy(name);
    ASSERT_FALSE(copy.refuseSecondCopy());
    const QString lock = name.value + QStringLiteral(".lock");
    EXPECT_TRUE(QFile::exists(lock));
    SingleInstance::letGoAtExit();
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_TRUE(copy.holdsClaim());
}

TEST(SingleInstance, aCopyThatNeverEndsItsQuittingIsWaitedForOnlyUpToTheWait) {
    qtApp();
    const TempName name;
    SingleInstance stuck(name);
    ASSERT_FALSE(stuck.refuseSecondCopy());
    stuck.giveUp();
    std::atomic<int> answer{-1};
    std::atomic<bool> listening{false};
    std::unique_ptr<QThread> second(QThread::create([&] {
        SingleInstance later(name, nullptr, std::chrono::milliseconds(200));
        answer = later.refuseSecondCopy() ? 1 : 0;
        listening = later.isListening();
    }));
    second->start();
    EXPECT_TRUE(spinUntil([&] { return answer != -1; }));
    second->wait();
    EXPECT_EQ(answer, 0); // it opens a window of its own rather than none
    EXPECT_TRUE(listening);
}

TEST(SingleInstance, theApplicationsQuitGivesUpBeforeTheWindowsCloseAndAQuitRefusedAnswersAgain) {
    qtApp();
    const TempName name;
    SingleInstance first(name);
    ASSERT_FALSE(first.refuseSecondCopy());
    // The application's Quit event reaches the copy's filter before the application handles it; the
    // application here never quits, as when a window refuses to close.
    QEvent quit(QEvent::Quit);
    QObject& filter = first;
    EXPECT_FALSE(filter.eventFilter(QCoreApplication::instance(), &quit)); // the application still gets it
    EXPECT_FALSE(first.isListening());
    EXPECT_TRUE(first.holdsClaim());
    EXPECT_TRUE(spinUntil([&] { return first.isListening(); }));
}

// A start that reaches a copy just as it stops listening (its connection queued, then dropped as the
// copy quits) was not handed over: it waits for that copy to end and opens a window of its own.
TEST(SingleInstance, aStartWhoseRequestIsDroppedUnansweredWaitsAndRunsItself) {
    qtApp();
    const TempName name;
    const QString socketPath = name.value;
    const QString lockPath = socketPath + QStringLiteral(".lock");
    // The quitting copy: it holds the lock, and its socket still takes connections it never reads.
    const int lock = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    ASSERT_LT(std::size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);

    std::atomic<int> answer{-1};
    std::atomic<bool> listens{false};
    std::unique_ptr<QThread> start(QThread::create([&] {
        SingleInstance later(name);
        answer = later.refuseSecondCopy() ? 1 : 0;
        listens = later.isListening();
    }));
    start->start();
    // The start's connection waits in the queue, unanswered.
    pollfd queued{listening, POLLIN, 0};
    ASSERT_EQ(::poll(&queued, 1, 60000), 1) << "the start never reached the socket";
    // The copy quits: the socket goes with the connection in it, then the process and its lock.
    ::close(listening);
    ::unlink(path.constData());
    spinFor(200);
    EXPECT_EQ(answer, -1) << "the start ended while the quitting copy lived";
    ::close(lock);
    EXPECT_TRUE(spinUntil([&] { return answer != -1; }));
    start->wait();
    EXPECT_EQ(answer, 0) << "the start counted a request dropped unanswered as handed over, and opened no window";
    EXPECT_TRUE(listens);
}

// The application's own quit, as Quit in the menu asks it: the copy stops answering later starts before
// any window is asked to close (each close may save what it shows, which takes its time), and the
// run ends.
TEST(SingleInstance, aQuitOfTheRunStopsAnsweringBeforeTheFirstWindowCloses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // the run is ended in a process of its own
    EXPECT_EXIT(
        {
            qtApp();
            const TempName name;
            // The run ends without its destructors: the name's folder, with the lock the copy left in
            // it, goes first.
            const auto end = [&name](int code) {
                std::error_code ignored;
                fs::remove_all(name.folder.path(), ignored);
                std::_Exit(code);
            };
            SingleInstance first(name);
            if (first.refuseSecondCopy()) end(4);
            struct Window : QWidget {
                SingleInstance* instance = nullptr;
                std::optional<bool> answeredAtClose;
                void closeEvent(QCloseEvent* event) override {
                    answeredAtClose = instance->isListening();
                    QWidget::closeEvent(event);
                }
            } window;
            window.instance = &first;
            window.show();
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            QCoreApplication::exec();
            end(!window.answeredAtClose ? 2 : *window.answeredAtClose ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Without a runtime folder the socket and its lock lie in the shared temporary folder, where another
// user can plant a lock of their own, held (every start waited for it), a link at the lock's name (a
// start made a file where it points) or a socket at the socket's name (a start handed it its request
// and quit, or waited for it and quit). A folder of this user's alone there takes none of them.
TEST(SingleInstance, anotherUsersPlantsInTheSharedTemporaryFolderHoldNoStartBackAndTakeNoRequest) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting files as another user needs root (setresuid)";
    qtApp();
    enum class Plant { heldLock, linkAtLock, answeringSocket, silentSocket };
    const std::pair<const char*, Plant> cases[] = {{"a lock file open to all, held", Plant::heldLock},
                                                   {"a link at the lock's name", Plant::linkAtLock},
                                                   {"a socket that answers", Plant::answeringSocket},
                                                   {"a socket that never answers", Plant::silentSocket}};
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        const SharedTemporaryFolder shared;
        ASSERT_TRUE(shared.made);
        const QString name = SingleInstance::socketName("com.gantrelle.roza", "/home/someone/.local/share/roza");
        ASSERT_FALSE(name.isEmpty());
        // The names every start of this user uses, right in the temporary folder, where a start put them.
        const std::string socketPath = (shared.path / fs::path(name.toStdString()).filename()).string();
        const std::string lockPath = socketPath + ".lock";
        const std::string target = (shared.path / "made-through-the-link").string();
        const sockaddr_un address = socketAddress(socketPath);
        int listening = -1; // the child's own
        const PlantedProcess other(
            otherUser,
            [&] {
                switch (plant) {
                case Plant::heldLock: {
                    ::umask(0);
                    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0666);
                    return lock >= 0 && ::flock(lock, LOCK_EX) == 0;
                }
                case Plant::linkAtLock:
                    return ::symlink(target.c_str(), lockPath.c_str()) == 0;
                case Plant::answeringSocket:
                case Plant::silentSocket:
                    listening = listenAt(address);
                    return listening >= 0;
                }
                return false;
            },
            [&] {
                if (plant != Plant::answeringSocket) return;
                for (;;) {
                    const int peer = ::accept(listening, nullptr, nullptr);
                    if (peer < 0) continue;
                    char line[64];
                    if (::read(peer, line, sizeof line) > 0 && ::write(peer, "1\n", 2) != 2) ::_exit(3);
                    ::close(peer);
                }
            });
        ASSERT_TRUE(other.planted());

        SingleInstance start(name, nullptr, std::chrono::milliseconds(2000));
        EXPECT_FALSE(start.refuseSecondCopy()) << "the start handed its request to another user's socket";
        EXPECT_TRUE(start.isListening());
        EXPECT_TRUE(start.holdsClaim()) << "the start runs without a lock of its own";
        EXPECT_FALSE(fs::exists(target)) << "the start made a file where another user's link points";
    }
}

// The folder of this user's in the temporary folder is refused when it is not this user's alone: the
// socket and its lock go to one of this user's in the cache folder instead, where every start finds
// them, so two starts still make one copy. Where that one is refused too, the start runs alone,
// without a socket or a lock. A runtime folder that is not this user's alone is passed over.
TEST(SingleInstance, aFolderForTheSocketThatIsNotThisUsersAloneIsRefusedAndTheSocketGoesToTheCacheFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting folders as another user needs root (setresuid)";
    qtApp();
    enum class Plant { othersFolder, linkToOthersFolder, openFolder };
    const std::pair<const char*, Plant> cases[] = {{"another user's folder", Plant::othersFolder},
                                                   {"a link to another user's folder", Plant::linkToOthersFolder},
                                                   {"this user's folder, open to all", Plant::openFolder}};
    const std::string own = "roza-" + std::to_string(::geteuid());
    // Plants `plant` at `folder`/roza-<user id>, and another user's folder beside it.
    const auto planted = [&](const fs::path& folder, Plant plant) {
        const std::string at = (folder / own).string(), theirs = (folder / "theirs").string();
        if (plant == Plant::openFolder) return fs::create_directory(at) && ::chmod(at.c_str(), 0777) == 0;
        const PlantedProcess other(otherUser, [&] {
            if (plant == Plant::othersFolder) return ::mkdir(at.c_str(), 0700) == 0;
            return ::mkdir(theirs.c_str(), 0777) == 0 && ::chmod(theirs.c_str(), 0777) == 0 &&
                   ::symlink(theirs.c_str(), at.c_str()) == 0;
        });
        return other.planted();
    };
    for (const auto& [what, plant] : cases) {
        SCOPED_TRACE(what);
        const SharedTemporaryFolder shared;
        ASSERT_TRUE(shared.made);
        ASSERT_TRUE(planted(shared.path, plant));
        const QString name = SingleInstance::socketName("com.gantrelle.roza", "/home/someone/.local/share/roza");
        EXPECT_TRUE(name.startsWith(QString::fromStdString((shared.cache / own).string() + "/"))) << name.toStdString();
        EXPECT_TRUE(isPrivateFolder(shared.cache / own));
        SingleInstance first(name);
        EXPECT_FALSE(first.refuseSecondCopy());
        EXPECT_TRUE(first.isListening());
        EXPECT_TRUE(first.holdsClaim());
        // The next start of the same library finds the first and hands it over: one copy runs.
        std::atomic<int> answer{-1};
        std::thread second([&] {
            SingleInstance later(SingleInstance::socketName("com.gantrelle.roza", "/home/someone/.local/share/roza"));
            answer = later.refuseSecondCopy(false) ? 1 : 0;
        });
        EXPECT_TRUE(spinUntil([&] { return answer != -1; }));
        second.join();
        EXPECT_EQ(answer, 1) << "a second start ran beside the first";
        std::error_code error;
        EXPECT_TRUE(!fs::exists(shared.path / "theirs") || fs::is_empty(shared.path / "theirs", error))
            << "the start put its files in another user's folder";

        // The cache folder's planted too: the start runs alone.
        fs::create_directories(shared.cache / "open");
        ASSERT_EQ(::chmod((shared.cache / "open").c_str(), 01777), 0);
        const Environment::Override openCaches{"XDG_CACHE_HOME", (shared.cache / "open").string()};
        ASSERT_TRUE(planted(shared.cache / "open", plant));
        const QString none = SingleInstance::socketName("com.gantrelle.roza", "/home/someone/.local/share/roza");
        EXPECT_TRUE(none.isEmpty()) << none.toStdString();
        SingleInstance alone(none);
        EXPECT_FALSE(alone.refuseSecondCopy());
        EXPECT_FALSE(alone.isListening());
        EXPECT_FALSE(alone.holdsClaim());
    }

    const SharedTemporaryFolder shared;
    ASSERT_TRUE(shared.made);
    const std::string othersRuntime = (shared.path / "their-runtime").string();
    const PlantedProcess other(otherUser, [&] { return ::mkdir(othersRuntime.c_str(), 0700) == 0; });
    ASSERT_TRUE(other.planted());
    const Environment::Override runtime{"XDG_RUNTIME_DIR", othersRuntime};
    const QString name = SingleInstance::socketName("com.gantrelle.roza", "/home/someone/.local/share/roza");
    EXPECT_TRUE(name.startsWith(QString::fromStdString((shared.path / own).string() + "/"))) << name.toStdString();
}

// A copy that keeps its socket but does not answer: stopped (SIGSTOP, a debugger), it is given up on
// at once, though every wait here is far longer; running but silent (stuck), after the answer wait.
// Either is named by its process, and the start neither listens nor takes the lock.
TEST(SingleInstance, aCopyThatHoldsTheSocketButDoesNotAnswerIsGivenUpOnAndNamed) {
    qtApp();
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "silent");
        const TempName name;
        const std::string socketPath = name.value.toStdString();
        const std::string lockPath = socketPath + ".lock";
        const sockaddr_un address = socketAddress(socketPath);
        PlantedProcess copy(-1, [&] {
            const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            return lock >= 0 && ::flock(lock, LOCK_EX) == 0 && listenAt(address) >= 0;
        });
        ASSERT_TRUE(copy.planted());
        if (stopped) {
            ASSERT_TRUE(copy.stop());
        }
        const std::chrono::milliseconds longWait = std::chrono::minutes(10);
        SingleInstance start(name, nullptr, longWait, stopped ? longWait : std::chrono::milliseconds(300));
        EXPECT_TRUE(start.refuseSecondCopy());
        EXPECT_TRUE(start.otherIsNotAnswering());
        EXPECT_EQ(start.otherIsStopped(), stopped);
        EXPECT_EQ(start.otherProcessId(), copy.pid());
        EXPECT_FALSE(start.isListening());
        EXPECT_FALSE(start.holdsClaim());
        copy.end();
        ::unlink(socketPath.c_str());
    }
}

// A process of this user at the socket that answers with what no copy answers (another program, or a
// version of this one that speaks otherwise, or a process id that is not its own) is no copy that came
// forward. Without the lock it is no
// copy at all: the start takes the socket's name over and runs. Holding the lock, it is a copy that
// cannot be handed over to: the start says so, as of one that does not answer, and does not run.
TEST(SingleInstance, whatAnswersAtTheSocketWithWhatNoCopyAnswersIsNoHandOver) {
    qtApp();
    // "1": the process id of the system's first process, never the planted one's.
    const char* const answers[] = {"HTTP/1.1 400 Bad Request\r\n", "-1\n", "12 activate\n", "1\n"};
    for (const bool holdsLock : {false, true}) {
        for (const char* answer : answers) {
            SCOPED_TRACE(std::string(holdsLock ? "holding the lock, " : "without the lock, ") + answer);
            const TempName name;
            const std::string socketPath = name.value.toStdString(), lockPath = socketPath + ".lock";
            const sockaddr_un address = socketAddress(socketPath);
            const std::size_t length = std::strlen(answer);
            int listening = -1; // the child's own
            PlantedProcess other(
                -1,
                [&] {
                    if (holdsLock) {
                        const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) return false;
                    }
                    listening = listenAt(address);
                    return listening >= 0;
                },
                [&] {
                    for (;;) {
                        const int peer = ::accept(listening, nullptr, nullptr);
                        if (peer < 0) continue;
                        char line[64];
                        if (::read(peer, line, sizeof line) > 0 && ::write(peer, answer, length) < 0) ::_exit(3);
                        ::close(peer);
                    }
                });
            ASSERT_TRUE(other.planted());
            const std::chrono::milliseconds longWait = std::chrono::minutes(10);
            SingleInstance start(name, nullptr, longWait, longWait);
            const bool refused = start.refuseSecondCopy();
            EXPECT_EQ(refused, holdsLock);
            EXPECT_EQ(start.otherIsNotAnswering(), holdsLock);
            EXPECT_EQ(start.otherAnswersUnsoundly(), holdsLock);
            EXPECT_FALSE(start.otherIsStopped());
            EXPECT_EQ(start.isListening(), !holdsLock) << "the start neither ran nor said why";
            EXPECT_EQ(start.holdsClaim(), !holdsLock);
            if (holdsLock) {
                EXPECT_EQ(start.otherProcessId(), other.pid());
            }
        }
    }
}
