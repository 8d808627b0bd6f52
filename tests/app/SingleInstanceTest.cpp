#include "app/SingleInstance.h"

#include "base/Digest.h"
#include "base/Environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>

#include <gtest/gtest.h>

#include "support/QtApp.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

QString tempName() { return QString::fromStdString("roza-test-" + uuidString().substr(0, 8)); }

} // namespace

TEST(SingleInstance, aSecondStartHandsTheFirstActivateAndQuits) {
    qtApp();
    const QString name = tempName();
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
    const QString name = tempName();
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
