/*
 * Tests the recorder that logs how scrolling went, one text line for each thing seen: E for a
 * wheel event, B for a busy pass of the event loop, S for a scroll pass and F for a frame. Lines
 * gather in memory as pendingLines(), flushLines() hands them over to be written, and
 * waitForWrites() must come before reading the file back. start() writes the header straight away.
 * Times are in milliseconds since startTime(), with two decimals, while the calls take moments in
 * seconds.
 */
#include "support/GridFixture.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridContainer.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/ScrollRecorder.h"

#include <QEventLoop>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <fstream>
#include <regex>
#include <sstream>

using namespace roza;

namespace {

// Binary mode keeps the bytes as written, so the check for a closing newline sees the file itself
// and not a translated form.
std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A closing newline adds no empty entry: "a\nb\n" and "a\nb" both give two lines, so the newline
// needs a check of its own.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class ScrollRecorderTest : public GridFixture {
protected:
    // The fixture does not make the logs folder; where a test does not either, start() has to.
    std::filesystem::path log = home / "logs" / "Roza scroll record.txt";
    // Held by pointer so that a test can destroy the view while a recorder still refers to it.
    std::unique_ptr<QScrollArea> scroll;

    void SetUp() override {
        GridFixture::SetUp();
        scroll = std::make_unique<QScrollArea>();
        auto* content = new QWidget;
        content->resize(400, 4000);
        scroll->setWidget(content);
        scroll->resize(400, 300);
        scroll->show();
    }
    void TearDown() override {
        scroll.reset();
        GridFixture::TearDown();
    }
    // Sends the event to the native window, not to a widget, which is why SetUp() shows the scroll
    // area first: windowHandle() is null until that window exists. sendEvent() returns only after
    // delivery, so the line can be checked directly afterwards.
    void wheel(QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        QWindow* window = scroll->window()->windowHandle();
        ASSERT_NE(window, nullptr);
        QWheelEvent event(QPointF(50, 50), QPointF(50, 50), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(window, &event);
    }
};

} // namespace

TEST_F(ScrollRecorderTest, TheHeaderStartsTheLogAndLinesArriveOnlyWhenFlushed) {
    // An earlier run's log is replaced by this run's header.
    std::filesystem::create_directories(log.parent_path());
    writeReplacing(log, "old run\n");
    ScrollRecorder recorder(scroll.get(), log);
    recorder.start();
    const std::vector<std::string> header = linesOf(contentOf(log));
    ASSERT_EQ(header.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(header[0], std::regex("# Roza scroll record \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "
                                               "[+-]\\d{4}, screen \\d+ Hz, window \\d+\u00d7\\d+, dark (true|false)")))
        << header[0];

    scroll->verticalScrollBar()->setValue(120);
    wheel(QPoint(0, -6), QPoint(0, -12), Qt::ScrollUpdate); // a trackpad: precise deltas
    wheel(QPoint(), QPoint(0, -120), Qt::NoScrollPhase);    // a wheel mouse: one notch
    recorder.recordBusy(recorder.startTime() + 0.5, 12.3);
    recorder.recordScrollPass(monotonicSeconds());
    // Two wheel events, one busy pass and one scroll pass; setting the scroll bar's value adds no
    // line.
    ASSERT_EQ(recorder.pendingLines().size(), 4u);
    // Nothing reaches the file before a flush.
    recorder.waitForWrites();
    EXPECT_EQ(linesOf(contentOf(log)).size(), 1u);

    recorder.flushLines();
    recorder.waitForWrites();
    EXPECT_TRUE(recorder.pendingLines().empty());
    const std::vector<std::string> lines = linesOf(contentOf(log));
    ASSERT_EQ(lines.size(), 5u);
    // ScrollUpdate is written as 4, although Qt's own number for it is 2. The delta is in pixels
    // with the flag 1 for precise.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("E \\d+\\.\\d\\d 4 0 -6\\.00 1 120\\.00"))) << lines[1];
    // An angle of 120 is one notch, so -120 becomes -1.00 with the flag 0. The offset is left
    // open, because the event before may already have moved the view.
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("E \\d+\\.\\d\\d 0 0 -1\\.00 0 \\d+\\.\\d\\d"))) << lines[2];
    // 0.5 s after the start gives 500.00; the length, 12.3, is already in milliseconds.
    EXPECT_EQ(lines[3], "B 500.00 12.30");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("S \\d+\\.\\d\\d \\d+\\.\\d\\d"))) << lines[4];
    EXPECT_EQ(contentOf(log).back(), '\n');

    // With nothing new, a flush appends nothing.
    const std::string before = contentOf(log);
    recorder.flushLines();
    recorder.waitForWrites();
    EXPECT_EQ(contentOf(log), before);
}

TEST_F(ScrollRecorderTest, AFrameLineHoldsItsTimeItsTargetAndTheOffset) {
    ScrollRecorder recorder(scroll.get(), log);
    scroll->verticalScrollBar()->setValue(120);
    // The target is one frame at 60 Hz later: 500 + 16.67 = 516.67. The recorder has not been
    // started, and lines gather all the same.
    recorder.recordFrame(recorder.startTime() + 0.5, recorder.startTime() + 0.5 + 1.0 / 60);
    ASSERT_EQ(recorder.pendingLines().size(), 1u);
    EXPECT_EQ(recorder.pendingLines()[0], "F 500.00 516.67 120.00");
}

TEST_F(ScrollRecorderTest, TheGridWritesAFrameLineForEachFrameWhileItScrolls) {
    showPictures(300);
    GridController controller;
    GridContainer container(&controller);
    container.resize(900, 600);
    container.show();
    controller.attach(model.get());
    GridCanvas& canvas = *container.canvas();
    // 600 can only be reached once the layout is taller than the view by that much.
    ASSERT_TRUE(spinUntil([&] { return canvas.layoutInfo().contentHeight > 2000; }));
    ScrollRecorder recorder(container.scroll(), log);
    recorder.start();
    // The grid finds its recorder through this static pointer, so it is cleared further down,
    // before the local recorder goes out of scope.
    ScrollRecorder::setCurrent(&recorder);

    // At rest the grid draws no frames.
    ASSERT_TRUE(spinUntil([&] { return !canvas.moving(); }));
    spinFor(100);
    // rfind() with position 0 looks only at the start of the line, which makes it a test for a
    // prefix.
    for (const auto& line : recorder.pendingLines()) EXPECT_NE(line.rfind("F ", 0), 0u) << line;

    canvas.scrollTo(600);
    const auto frames = [&] {
        std::vector<std::string> out;
        for (const auto& line : recorder.pendingLines())
            if (line.rfind("F ", 0) == 0) out.push_back(line);
        return out;
    };
    ASSERT_TRUE(spinUntil([&] { return frames().size() >= 3; }));
    ScrollRecorder::setCurrent(nullptr);
    const std::regex shape("F (\\d+\\.\\d\\d) (\\d+\\.\\d\\d) 600\\.00");
    // Starts below any real time so the first line passes. Later times may be equal, since two
    // decimals can round neighbours together, but each target must lie after its own frame's time.
    double last = -1;
    for (const std::string& line : frames()) {
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(line, parts, shape)) << line;
        const double time = std::stod(parts[1]);
        const double target = std::stod(parts[2]);
        EXPECT_GT(target, time) << line;
        EXPECT_GE(time, last) << line;
        last = time;
    }
}

TEST_F(ScrollRecorderTest, ADeletedLogStaysGone) {
    ScrollRecorder recorder(scroll.get(), log);
    recorder.start();
    ASSERT_TRUE(std::filesystem::exists(log));
    // Once the log is removed, a flush must drop its lines and not create the file again.
    std::filesystem::remove(log);
    recorder.recordBusy(recorder.startTime(), 5);
    recorder.flushLines();
    recorder.waitForWrites();
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(ScrollRecorderTest, BusyPassesOfTheEventLoopAreWritten) {
    ScrollRecorder recorder(scroll.get(), log);
    recorder.start();
    // A pass that keeps the main thread 20 ms.
    QTimer::singleShot(0, [] {
        const double until = monotonicSeconds() + 0.02;
        while (monotonicSeconds() < until) {
        }
    });
    // The loop waits between passes, as the application's does.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    bool busy = false;
    // One B line is enough: other passes of this loop may be recorded too, and their number
    // depends on the machine.
    for (const auto& line : recorder.pendingLines())
        if (line.rfind("B ", 0) == 0) busy = true;
    EXPECT_TRUE(busy);
}

// The view goes before start(), so both the offset and the header's screen, window and dark values
// must fall back without touching it.
TEST_F(ScrollRecorderTest, AGoneScrollViewGivesZeros) {
    ScrollRecorder recorder(scroll.get(), log);
    scroll.reset();
    EXPECT_EQ(recorder.offsetText(), "0.00");
    recorder.start();
    EXPECT_NE(contentOf(log).find("screen 0 Hz, window 0\u00d70, dark false"), std::string::npos);
}

TEST_F(ScrollRecorderTest, WithTheSettingOffTheGridStartsNoRecorder) {
    // The fixture's preferences hold no "RozaScrollRecord".
    GridController controller;
    GridContainer container(&controller);
    container.resize(600, 400);
    container.show();
    controller.attach(model.get());
    ASSERT_TRUE(spinUntil([&] { return container.isVisible(); }));
    EXPECT_FALSE(ScrollRecorder::enabled());
    // The pointer is static, so this also relies on earlier tests having cleared it.
    EXPECT_EQ(ScrollRecorder::current(), nullptr);
}
