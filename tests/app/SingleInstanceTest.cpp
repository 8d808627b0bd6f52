#include "app/SingleInstance.h"

#include "base/Digest.h"
#include "base/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/QtApp.h"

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
#include <sys/un.h>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// A socket name of a test's own; the lock file the copies leave beside the socket goes with it.
struct TempName {
    QString value = QString::fromStdString("roza-test-" + uuidString().substr(0, 8));
    ~TempName() { QFile::remove(QDir::tempPath() + u'/' + value + QStringLiteral(".lock")); }
    operator const QString&() const { return value; }
};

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
    std::thread second(
        [&] { answer = SingleInstance(name).refuseSecondCopy(SingleInstance::Request::showTokenSheet) ? 1 : 0; });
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
        const fs::path runtime = fs::temp_directory_path() / ("roza-run-" + uuidString());
        fs::create_directories(runtime);
        Environment::Override variable{"XDG_RUNTIME_DIR", runtime.string()};
        const QString inRuntime = SingleInstance::socketName("com.gantrelle.roza", "/x");
        EXPECT_TRUE(inRuntime.startsWith(QString::fromStdString(runtime.string() + "/com.gantrelle.roza-")));

        // What a copy that was killed leaves behind: the socket's file, with no one listening.
        std::ofstream(inRuntime.toStdString()) << "";
        SingleInstance next(inRuntime);
        EXPECT_FALSE(next.refuseSecondCopy());
        EXPECT_TRUE(next.isListening());
        fs::remove_all(runtime);
    }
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
    const QString socketPath = QDir::tempPath() + u'/' + name.value;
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
            SingleInstance first(name);
            if (first.refuseSecondCopy()) std::_Exit(4);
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
            std::_Exit(!window.answeredAtClose ? 2 : *window.answeredAtClose ? 3 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
