#pragma once

// The web engine as the rest of the program sees it. The engine (Qt WebEngine, with its own copy of
// a browser) is the heaviest thing the program could load, and most runs never show a web page, so it
// lives in a module of its own that is loaded the first time a page is made, and only this file's
// types cross between the two: no engine type appears here. The module decides nothing: every
// navigation and request is put to the page's hooks, which the program's guards answer. Main thread
// only, hooks included.

#include <QColor>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace roza::webengine {

// How one load of a page's main frame ended, or that it began.
struct LoadReport {
    enum class Status { started, succeeded, failed, stopped };
    Status status = Status::started;
    QUrl url;
    bool httpError = false; // the failure is the site's own HTTP error answer
    int errorCode = 0;
};

// What a page's engine reports. Any hook may be left empty.
struct PageHooks {
    // A main-frame navigation the engine is about to make: false drops it.
    std::function<bool(const QUrl& url)> navigation;
    // Every request the page is about to send, frames, pictures, scripts, fetches, sockets and
    // redirects included: true blocks it. `mainFrame` is the page's own document.
    std::function<bool(const QUrl& url, bool mainFrame)> request;
    std::function<void(int percent)> progress;
    std::function<void(const QUrl& url)> urlChanged;
    std::function<void(const LoadReport& report)> loading;
    std::function<void(bool ok)> loadFinished;
    std::function<void()> titleChanged;
    std::function<void()> rendererEnded;
    // The page asked for a new window on this address.
    std::function<void(const QUrl& url)> newWindow;
    // A line the page wrote to its console.
    std::function<void(const QString& message)> console;
};

struct PageOptions {
    // Off the record: the page keeps nothing once it goes (no stored cookies, the cache in memory).
    // Otherwise the engine's one stored profile, kept in `storagePath` and `cachePath` (the first
    // page's folders stand for the run).
    bool offTheRecord = false;
    QString storagePath;
    QString cachePath;
    // Made with a view to show it in; without one the page is hidden but keeps its timers' pace.
    bool withView = true;
    // A hidden page's size: it lays out as a window of this size would show it (through a view of
    // its own that is never shown). Empty: the engine's size for a page with no view, none at all.
    QSize hiddenSize;
    // Run in the main frame as each document is made, in a world of its own, when not empty.
    QString documentScript;
    // Media waits for a click of the person's, and the page fetches no icons.
    bool quiet = false;
};

class Page {
public:
    // Letting a page go stops it and drops its hooks at once; its view leaves its parent and is
    // deleted on the next turn of the event loop.
    virtual ~Page() = default;

    // The view to show the page in (null when made without one). It belongs to the page.
    virtual QWidget* view() const = 0;
    virtual void load(const QUrl& url) = 0;
    // Shows `html` as if it had come from `base`.
    virtual void setHtml(const QString& html, const QUrl& base) = 0;
    virtual QUrl url() const = 0;
    virtual bool isLoading() const = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    // One entry back or forward in the history, by its place.
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Runs a script in the main frame; `done`, when given, gets its value (invalid when none).
    virtual void runScript(const QString& script, std::function<void(const QVariant&)> done) = 0;
    // What shows before the page draws its own.
    virtual void setBackground(const QColor& colour) = 0;

protected:
    Page() = default;
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
};

class Engine {
public:
    virtual std::unique_ptr<Page> makePage(const PageOptions& options, PageHooks hooks) = 0;
    // The views of pages still alive, those let go but not yet deleted included.
    virtual int liveViews() const = 0;

protected:
    ~Engine() = default;
};

// The module's one entry, found by this name once it is loaded; the engine it gives lives as long as
// the program.
using OpenEngine = Engine* (*)();
inline constexpr const char* kOpenEngineSymbol = "roza_webengine_open";

} // namespace roza::webengine
