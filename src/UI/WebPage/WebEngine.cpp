#include "UI/WebPage/WebEngine.h"

#include "platform/NetGuard.h"
#include "platform/Places.h"
#include "platform/WebGuardProxy.h"
#include "UI/WebPage/plain/WebPageGuard.h"

#include <QLoggingCategory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace roza::WebEngine {

namespace {

WebGuardProxy& makeProxy() {
    static WebGuardProxy* const made = new WebGuardProxy([](const std::string& host, int port) {
        return WebPageRules::proxyDecision(NetGuard::current(), host, port, LoopbackAllowance::held());
    });
    return *made;
}

// The engine reads its switches once, when the first profile is made.
void writeSwitches(const WebGuardProxy& guardProxy) {
    // The engine's sandbox cannot start for the superuser; everyone else keeps it.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // Nowhere to go when the proxy could not listen: every request then fails rather than going out
    // unguarded.
    const int port = guardProxy.listening() ? guardProxy.port() : 9;
    const char* existing = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string flags = existing ? std::string(existing) + " " : std::string();
    // After the user's own switches, so ours win. Loopback goes through the proxy too.
    flags += "--proxy-server=http://127.0.0.1:" + std::to_string(port) +
             " --proxy-bypass-list=<-loopback> --force-webrtc-ip-handling-policy=disable_non_proxied_udp"
             // A page without a view (the caption reader's) counts as hidden: its timers keep their pace.
             " --disable-background-timer-throttling";
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    // The engine's start-up report is not a fault of ours.
    QLoggingCategory::setFilterRules("qt.webenginecontext.debug=false\nqt.webenginecontext.info=false");
}

} // namespace

WebGuardProxy& proxy() {
    profile();
    return makeProxy();
}

QWebEngineProfile& profile() {
    static QWebEngineProfile* const made = [] {
        writeSwitches(makeProxy());
        auto* profile = new QWebEngineProfile(QStringLiteral("web-page"));
        const std::filesystem::path folder = Places::supportFolder(ROZA_BUNDLE_ID) / "WebPage";
        profile->setPersistentStoragePath(QString::fromStdString(folder.string()));
        profile->setCachePath(QString::fromStdString((folder / "Cache").string()));
        return profile;
    }();
    return *made;
}

} // namespace roza::WebEngine
