#include "UI/WebPage/WebEngine.h"

#include "base/Environment.h"
#include "platform/NetGuard.h"
#include "platform/Places.h"
#include "platform/WebGuardProxy.h"
#include "UI/WebPage/plain/WebPageGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>

#include <atomic>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

// Qt's own setter of the context that every context made after it shares with, which the engine's
// pages draw through. Qt makes that context as the application starts when asked to before it
// exists; it is made here instead, when the engine is first needed.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace roza::WebEngine {

namespace {

// The engine reads its switches from the environment once, when the first profile is made. They are
// written while the program has one thread: other threads read the environment past our lock (libvips
// asks gettext for its language on every decode thread), and glibc's getenv meets a change as a crash.
void writeSwitches(int port) {
    // The engine's sandbox cannot start for the superuser; everyone else keeps it.
    if (::geteuid() == 0 && !Environment::value("QTWEBENGINE_DISABLE_SANDBOX"))
        Environment::set("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Nowhere to go when the proxy could not listen: every request then fails rather than going out
    // unguarded.
    if (port == 0) port = 9;
    const std::optional<std::string> existing = Environment::value("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = existing ? *existing + " " : std::string();
    // After the user's own switches, so ours win. Loopback goes through the proxy too.
    flags += "--proxy-server=http://127.0.0.1:" + std::to_string(port) +
             " --proxy-bypass-list=<-loopback> --force-webrtc-ip-handling-policy=disable_non_proxied_udp"
             // A page without a view (the caption reader's) counts as hidden: its timers keep their pace.
             " --disable-background-timer-throttling";
    Environment::set("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The switches name the proxy's port, so they are written once it listens; its workers start only
// when the engine is first made.
WebGuardProxy& makeProxy() {
    static WebGuardProxy* const made = [] {
        auto* proxy = new WebGuardProxy(
            [](const std::string& host, int port) {
                return WebPageRules::proxyDecision(NetGuard::current(), host, port, LoopbackAllowance::held());
            },
            WebGuardProxy::Start::listeningOnly);
        writeSwitches(proxy->port());
        return proxy;
    }();
    return *made;
}

// The engine's pages hand their pictures to the windows through one shared drawing context, which
// must exist, and be named shared, before the engine starts and before any window draws a page.
void shareDrawing() {
    if (!QOpenGLContext::globalShareContext()) {
        auto* context = new QOpenGLContext; // lives as long as the program, as Qt's own would
        context->setFormat(QSurfaceFormat::defaultFormat());
        if (context->create())
            qt_gl_set_global_share_context(context);
        else
            delete context; // no drawing stack here: the engine draws in software
    }
    // Qt warns that the attribute comes after the application: it does on purpose, and the context
    // it stands for is made above, before anything draws through it.
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& where, const QString& message) {
        if (message.contains(QLatin1String("AA_ShareOpenGLContexts"))) return;
        if (previous) previous(type, where, message);
    });
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previous);
}

const QString kModuleName = QStringLiteral("roza-webengine.so");

// Beside the program (a build), where an installed program's is, or in the build folder (the tests).
QStringList moduleCandidates() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    QStringList files;
    for (const QString& folder :
         {programFolder, programFolder + QStringLiteral("/../lib/roza"), QStringLiteral(ROZA_MODULE_DIR)})
        files << QDir::cleanPath(folder + QLatin1Char('/') + kModuleName);
    return files;
}

webengine::Engine* loadEngine() {
    for (const QString& file : moduleCandidates()) {
        QLibrary module(file);
        if (!module.load()) continue;
        if (auto open = reinterpret_cast<webengine::OpenEngine>(module.resolve(webengine::kOpenEngineSymbol)))
            return open();
    }
    std::cerr << "[web] the web engine module " << kModuleName.toStdString()
              << " cannot be loaded: no web page can open\n";
    return nullptr;
}

} // namespace

QString moduleFile() {
    for (const QString& file : moduleCandidates())
        if (QFileInfo(file).isFile()) return file;
    return {};
}

WebGuardProxy& proxy() {
    engine();
    return makeProxy();
}

namespace {
std::once_flag loading;
std::atomic<webengine::Engine*> loaded{nullptr};
} // namespace

void prepareAtStart() { makeProxy(); }

webengine::Engine* engine() {
    std::call_once(loading, [] {
        makeProxy().serve(); // made at the program's start
        // The engine's start-up report is not a fault of ours.
        QLoggingCategory::setFilterRules("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false");
        shareDrawing();
        loaded = loadEngine();
    });
    return loaded;
}

webengine::Engine* loadedEngine() { return loaded; }

webengine::PageOptions storedPage() {
    const std::filesystem::path folder = Places::supportFolder(ROZA_BUNDLE_ID) / "WebPage";
    webengine::PageOptions options;
    options.storagePath = QString::fromStdString(folder.string());
    options.cachePath = QString::fromStdString((folder / "Cache").string());
    return options;
}

} // namespace roza::WebEngine
