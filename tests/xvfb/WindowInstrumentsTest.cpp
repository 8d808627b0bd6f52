// The window instruments on a real X server (run under xvfb-run with the xcb platform): the frame
// recorder films a fading window through the server, the main-thread watch sees a blocked main
// thread, and the stall sampler names the function the main thread is stuck in.

#include "desktop/FileViewer.h"
#include "desktop/KeyWindow.h"
#include "desktop/Pasteboard.h"
#include "desktop/PointerState.h"
#include "platform/HttpClient.h"
#include "prefs/Command.h"
#include "selftest/probes/BusyMeter.h"
#include "selftest/probes/FrameRecorder.h"
#include "selftest/probes/MainWatch.h"
#include "selftest/probes/MotionMeasure.h"
#include "selftest/probes/StallStacks.h"
#include "selftest/probes/SweepHarness.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

using namespace roza;

namespace {

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the events until `done` holds, 20 s at most (a busy machine shows and draws late); whether it held.
bool pumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Returns once the X server has done everything this program asked of it so far.
void syncWithServer() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The first level of the fade from 0 to 255 at 5 % of its change, where the measure says it starts.
constexpr int kStartsLevel = 13;

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class Fading : public QWidget {
public:
    int level = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(level, level, level)); }
};

} // namespace

// Spins in a function of its own, with its own frame, so its name shows in the sampled stacks.
// The clock is read between long runs of arithmetic, so nearly every sample lands in the loop itself.
extern "C" __attribute__((noinline)) void rozaStallStacksBusyLoop(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    volatile unsigned spin = 0;
    while (std::chrono::steady_clock::now() < end)
        for (int i = 0; i < 200000; ++i) spin = spin + 1;
}

TEST(WindowInstruments, aFadeIsFilmedThroughTheServer) {
    ASSERT_EQ(QGuiApplication::platformName(), QLatin1String("xcb"));
    Fading window;
    window.setGeometry(0, 0, 400, 300);
    window.show();
    ASSERT_TRUE(pumpUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    pump(150);

    FrameRecorder recorder({}, QRectF(window.geometry()));
    recorder.start();
    pump(150);
    QVariantAnimation fade;
    fade.setStartValue(0);
    fade.setEndValue(255);
    fade.setDuration(300);
    // Each step is drawn and put on the server before the next: when the first step at 5 % of the
    // change began to be drawn, and when the server had it.
    std::optional<std::pair<double, double>> firstStep;
    QObject::connect(&fade, &QVariantAnimation::valueChanged, [&](const QVariant& v) {
        window.level = v.toInt();
        const double began = FrameRecorder::now();
        window.repaint();
        syncWithServer();
        if (!firstStep && window.level >= kStartsLevel) firstStep = {began, FrameRecorder::now()};
    });
    const double since = FrameRecorder::now();
    fade.start();
    // The whole fade, however late its steps come, and 300 ms of the still picture after it.
    ASSERT_TRUE(pumpUntil([&] { return fade.state() == QAbstractAnimation::Stopped; }));
    pump(300);
    const auto frames = recorder.stop();
    const MotionCheck::Measure m(frames, since);
    std::printf("%s\n", m.line("fade").c_str());
    EXPECT_TRUE(m.changed);
    ASSERT_TRUE(m.starts);
    ASSERT_TRUE(firstStep);
    // However late the steps come, the film shows the first one no earlier than it was drawn, and by
    // the second frame taken once the server had it (the first may have been asked for before).
    EXPECT_GE(*m.starts, (firstStep->first - since) * 1000);
    std::vector<double> filmedAfter;
    for (const auto& frame : frames)
        if (frame.time > firstStep->second) filmedAfter.push_back(frame.time);
    ASSERT_GE(filmedAfter.size(), 2u);
    EXPECT_LE(*m.starts, (filmedAfter[1] - since) * 1000);
    EXPECT_TRUE(m.settled);
}

TEST(WindowInstruments, aWindowLeftOutFilmsBlankFrames) {
    QWidget panel;
    panel.setGeometry(0, 0, 200, 100);
    panel.show();
    ASSERT_TRUE(pumpUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    pump(200);
    FrameRecorder recorder({&panel}, QRectF(0, 0, 200, 100));
    QElapsedTimer filming;
    filming.start();
    recorder.start();
    // At least 200 ms and eleven frames, which a loaded machine takes longer to film.
    pump(200);
    ASSERT_TRUE(pumpUntil([&] { return recorder.frameCount() > 10; }));
    const auto frames = recorder.stop();
    const double filmed = double(filming.elapsed());
    ASSERT_GT(frames.size(), 10u);
    EXPECT_LT(double(frames.size()), filmed / 2.5) << filmed << " ms"; // one every 4 ms or more, never a spin
    for (const auto& frame : frames) EXPECT_EQ(*std::max_element(frame.grey.begin(), frame.grey.end()), 0);
}

TEST(WindowInstruments, theWatchSeesABlockedMainThread) {
    auto watch = std::make_shared<MainWatch>("restore-flow");
    watch->start();
    pump(100);
    watch->reset();
    ::testing::internal::CaptureStdout();
    // The pause the watch may see is at most the whole stretch from the block to the end of the events
    // after it, however long a loaded machine made the block itself.
    const auto blockedFrom = std::chrono::steady_clock::now();
    const double readyBefore = MainWatch::mainThreadWaitedForCpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double blocked = std::chrono::duration<double>(std::chrono::steady_clock::now() - blockedFrom).count();
    pump(100);
    const double stretch = std::chrono::duration<double>(std::chrono::steady_clock::now() - blockedFrom).count();
    std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_GE(watch->longestPause(), 0.3 - (MainWatch::mainThreadWaitedForCpu() - readyBefore));
    EXPECT_LE(watch->longestPause(), stretch);
    if (blocked < 0.9) {
        EXPECT_EQ(countOf(said, "has not answered"), 0) << said;
    }

    watch->reset();
    ::testing::internal::CaptureStdout();
    // The watch takes away what the main thread stood ready without a CPU, which a loaded machine
    // adds as the sleep ends; the block the watch must see is the sleep less that.
    const double waitedBefore = MainWatch::mainThreadWaitedForCpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    pump(100);
    const double waitedForCpu = MainWatch::mainThreadWaitedForCpu() - waitedBefore;
    said = ::testing::internal::GetCapturedStdout();
    EXPECT_GE(watch->longestPause(), 1.2 - waitedForCpu);
    EXPECT_EQ(countOf(said, "[restore-flow] the window has not answered for 1 s\n"), 1) << said;
    EXPECT_EQ(countOf(said, "has not answered"), 1) << said;
    watch->stop();
}

TEST(WindowInstruments, stallSamplesNameTheBusyFunction) {
    BusyMeter meter;
    meter.stacks = std::make_unique<StallStacks>();
    meter.stacks->start();
    meter.start();
    const double from = FrameRecorder::now();
    // One busy stretch, in steps of 0.2 s until the sampler has taken a few: on a loaded machine its
    // thread gets fewer turns (10 s at most).
    do rozaStallStacksBusyLoop(0.2);
    while (meter.stacks->taken().size() <= 3 && FrameRecorder::now() - from < 10);
    const double to = FrameRecorder::now();
    meter.stop();
    meter.stacks->stop();
    const auto samples = StallStacks::takenBetween(meter.stacks->symbolicated(), from, to + 0.01);
    ASSERT_GT(samples.size(), 3u); // about one every 2 ms once it has lasted 30 ms
    int naming = 0;
    for (const auto& sample : samples)
        for (const auto& frame : sample.frames)
            if (frame.find("rozaStallStacksBusyLoop") != std::string::npos) {
                ++naming;
                break;
            }
    EXPECT_GT(naming, int(samples.size()) / 2) << samples.front().frames.front();
    // From inside the loop the chain climbs into this test.
    const StallStacks::Named* inLoop = nullptr;
    for (const auto& sample : samples)
        if (!sample.frames.empty() && sample.frames.front().find("rozaStallStacksBusyLoop") != std::string::npos)
            inLoop = &sample;
    ASSERT_NE(inLoop, nullptr);
    bool reachesTest = false;
    std::string chain;
    for (const auto& frame : inLoop->frames) {
        chain += frame + "\n";
        if (frame.find("stallSamplesNameTheBusyFunction") != std::string::npos) reachesTest = true;
    }
    EXPECT_TRUE(reachesTest) << chain;
}

// Last: once installed, the harness stays, and our windows are drawn transparent.
TEST(WindowInstruments, theSweepHarnessKeepsActionsInside) {
    installSweepHarness();
    installSweepHarness(); // a second call installs nothing more
    ASSERT_TRUE(sweepHarnessInstalled());
    const std::size_t before = SweepLog::shared().lines().size();

    Http::Request request;
    request.method = "POST";
    request.url = "https://example.com/v1/ask";
    const auto refused = Http::perform(request);
    ASSERT_TRUE(std::holds_alternative<Http::Error>(refused));
    EXPECT_EQ(std::get<Http::Error>(refused).description, SweepNet::kOfflineError);

    const QString clipboardBefore = QGuiApplication::clipboard()->text();
    Pasteboard::writeGeneralURLs({"https://example.com/board"});
    EXPECT_EQ(Pasteboard::general().string(Pasteboard::stringType), "https://example.com/board");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), clipboardBefore);

    FileViewer::showItems({"/tmp/some folder/picture.png"});
    installedCommandActions().quit();

    auto* panel = new QFileDialog;
    panel->setAcceptMode(QFileDialog::AcceptSave);
    bool cancelled = false;
    QObject::connect(panel, &QFileDialog::rejected, [&] { cancelled = true; });
    panel->open();
    EXPECT_FALSE(cancelled); // never within the call that opened it
    pump(100);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(panel->windowOpacity(), 0);
    delete panel;

    const auto lines = SweepLog::shared().lines();
    const std::vector<std::string> added(lines.begin() + std::ptrdiff_t(before), lines.end());
    EXPECT_EQ(added, (std::vector<std::string>{"sends to example.com/v1/ask", "shows picture.png in the file manager",
                                               "quits Roza", "opens the save box"}));

    SweepHarness::pretendedPointer = QPoint(12, 34);
    EXPECT_EQ(PointerState::location(), QPoint(12, 34));
    QWidget key;
    SweepHarness::pretendedKeyWindow = &key;
    EXPECT_TRUE(KeyWindow::isKey(&key));
}

namespace {

// Notes the pointer events it is given: their kind and the buttons held.
class PointerLog : public QWidget {
public:
    std::vector<std::pair<QEvent::Type, Qt::MouseButtons>> events;

protected:
    bool event(QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)
            events.emplace_back(type, static_cast<QMouseEvent*>(event)->buttons());
        return QWidget::event(event);
    }
};

} // namespace

// Both windows drawn at opacity 0, as the harness holds them: the click still lands on the one in
// front where they overlap, as the pointer would, and a point under neither reaches neither.
TEST(WindowInstruments, aScriptedClickLandsOnTheWindowInFront) {
    installSweepHarness();
    PointerLog back, front;
    for (PointerLog* window : {&back, &front}) window->setMouseTracking(true);
    back.setGeometry(100, 100, 400, 300);
    front.setGeometry(300, 200, 400, 300);
    back.show();
    front.show();
    front.raise();
    ASSERT_TRUE(pumpUntil([&] { return back.windowHandle() && front.windowHandle() && front.isVisible(); }));
    syncWithServer();
    pump(100);
    ASSERT_EQ(front.windowOpacity(), 0);
    ASSERT_EQ(back.windowOpacity(), 0);

    const QPoint overlap = front.mapToGlobal(QPoint(50, 50));
    ASSERT_TRUE(back.geometry().contains(overlap));
    clickAtScreenPoint(QPointF(overlap));
    ASSERT_TRUE(pumpUntil([&] { return front.events.size() >= 3; }));
    pump(300);
    using Seen = std::vector<std::pair<QEvent::Type, Qt::MouseButtons>>;
    EXPECT_EQ(front.events, (Seen{{QEvent::MouseMove, Qt::NoButton},
                                  {QEvent::MouseButtonPress, Qt::LeftButton},
                                  {QEvent::MouseButtonRelease, Qt::NoButton}}));
    EXPECT_TRUE(back.events.empty());
    EXPECT_EQ(SweepHarness::pretendedPointer, overlap);

    // Raised, the one behind takes the next click (whichever order the program lists its windows in).
    front.events.clear();
    back.raise();
    syncWithServer();
    pump(100);
    clickAtScreenPoint(QPointF(overlap + QPoint(10, 10))); // Qt passes no move that goes nowhere
    ASSERT_TRUE(pumpUntil([&] { return back.events.size() >= 3; }));
    pump(300);
    EXPECT_EQ(back.events.size(), 3u);
    EXPECT_TRUE(front.events.empty());

    back.events.clear();
    const QPoint nowhere(900, 800);
    clickAtScreenPoint(QPointF(nowhere));
    EXPECT_EQ(SweepHarness::pretendedPointer, nowhere); // at once, even with no window there
    pump(500);
    EXPECT_TRUE(front.events.empty());
    EXPECT_TRUE(back.events.empty());
}
