#pragma once

// The in-app web page that saved links open in: it owns one web view, made at its first load,
// loads addresses into it and reduces the engine's many reports to five values that views draw: a
// phase, a progress fraction, whether Back and Forward are possible, and the address shown. Every
// request it makes is checked before it leaves, twice: by the page's request guard on the main
// thread, and by the guard proxy, which connects only to addresses it resolved and checked. Main
// thread only.

#include "intake/LiveWeb.h"
#include "UI/WebPage/plain/WebPageGuard.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QColor;
class QVariant;
class QUrl;
class QWidget;

namespace roza {

namespace webengine {
class Page;
struct LoadReport;
} // namespace webengine

// How long a load may take before it is stuck, how long a load that stopped without an answer
// waits before it is judged, and how long a main-frame request may go without one before its load
// fails.
struct WebPageTimings {
    std::chrono::milliseconds patience{20000};
    std::chrono::milliseconds quiet{600};
    std::chrono::milliseconds request{60000};
};

class WebPage : public QObject {
    Q_OBJECT

public:
    enum class Phase {
        idle,    // nothing loaded, or closed
        loading, // a load the program started is under way
        ready,   // the page arrived
        stuck,   // the load failed, timed out or its renderer ended
        refused, // the guard refused the address
    };

    using Timings = WebPageTimings;

    // The line that tells a refused page, the same one a refused save says.
    static constexpr std::string_view refusedLine = LiveWeb::kRefused;

    explicit WebPage(WebPageGuard guard, Timings timings = {}, QObject* parent = nullptr);
    ~WebPage() override;

    // A page as the link view makes it: the process-wide resolver (the system's, unless a snapshot
    // run's test pages stand in for the web), no loopback allowance.
    static std::unique_ptr<WebPage> forLinkView();

    Phase phase() const { return phase_; }
    double progress() const { return progress_; }
    bool canBack() const { return canBack_; }
    bool canForward() const { return canForward_; }
    const std::string& address() const { return address_; }
    // The view the page shows in, made at the first load; null before it and once closed.
    QWidget* view() const;
    const WebPageGuard& guardian() const { return guardian_; }

    // Loads typed or saved text: `stuck` at once, with no view made, when it gives no address.
    void load(std::string_view text);
    // Reloads the current page; nothing without a view.
    void reload();
    // Tears the view down: `idle`, no progress, no arrows; the address stays.
    void close();
    // Marks the start of a load the owner starts on the view itself.
    void begin();
    // One page back or forward in the view's history, watched as a load: nothing without a page there.
    void back();
    void forward();

    // Runs a script in the page's main frame; `done`, when given, gets its value (an invalid value
    // when it gave none). Nothing runs without a view. For the self-tests.
    void runScript(const std::string& script, std::function<void(const QVariant&)> done = {});

    // What shows before the page draws its own; nothing without a view.
    void setBackground(const QColor& colour);

    // The web views of every page that are still alive.
    static int liveViews();
    // The script every page's documents get: the thin grey scrollbar in the page's own colours, and
    // YouTube's watch page as its player alone.
    static std::string documentScript();

signals:
    // Any of the five values changed.
    void changed();

private:
    void makeView();
    void settle(Phase phase);
    void finish();
    void setPhase(Phase phase);
    void loadingChanged(const webengine::LoadReport& report);
    void urlChanged(const QUrl& url);
    void progressChanged(int percent);
    void historyChanged();
    // Whether a main-frame navigation may go on (http, https and about; other schemes are dropped).
    // One that goes on is checked by a look-up off the main thread, which stops it when the host is
    // refused.
    bool navigation(const QUrl& url);
    void checkNavigation(const std::string& address);
    // A request the page is about to send: true when the guard blocks it.
    bool requestRefused(const QUrl& url, bool mainFrame);
    void refuseMainFrame();

    WebPageGuard guardian_;
    Timings timings_;
    Phase phase_ = Phase::idle;
    double progress_ = 0;
    bool canBack_ = false;
    bool canForward_ = false;
    std::string address_;
    std::unique_ptr<webengine::Page> page_; // with its view, made at the first load
    QTimer patience_;
    QTimer quiet_;
    QTimer unanswered_; // from a main-frame request until its first answer
    bool committed_ = false;
    unsigned navigation_ = 0; // the serial of the latest main-frame navigation
    std::chrono::steady_clock::time_point navigationStarted_;
    std::string latestNavigation_; // the address of the latest main-frame navigation
};

} // namespace roza
