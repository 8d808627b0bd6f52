#include "desktop/OpenInBrowser.h"

#include "base/Text.h"
#include "base/WebAddress.h"
#include "desktop/ChildWatch.h"
#include "UI/WebPage/plain/WebAddressRules.h"

#include <QTimer>
#include <QUrl>

#include <cstring>
#include <memory>

namespace roza {

namespace {

// The most of the opener's errors kept: its last line is all that is told.
constexpr std::size_t kMostErrors = 16 * 1024;

std::string lastLine(const std::string& errors) {
    const std::string kept = trimmed(errors);
    const std::size_t start = kept.rfind('\n');
    return trimmed(start == std::string::npos ? kept : kept.substr(start + 1));
}

// One run of the opener: told once, whichever comes first of its end, its failure to start and the
// time after which a running opener has handed the address on. The watch outlives the telling until
// the child ends, so that the child is reaped; a child still running as the program ends stays, in
// its own session, with the program it runs.
void runOpener(const QString& target, Opened done) {
    auto told = std::make_shared<bool>(false);
    auto tell = [told, done = std::move(done)](bool taken, const std::string& said) {
        if (*told) return;
        *told = true;
        if (done) done(taken, said);
    };
    std::unique_ptr<RunningChild> opener;
    try {
        opener = std::make_unique<RunningChild>(desktopOpener, std::vector<std::string>{target.toStdString()},
                                                ChildStreams{.errors = true, .ownSession = true});
    } catch (const ToolStartError& failure) {
        tell(false, failure.tool + ": " + std::strerror(failure.code));
        return;
    }
    auto errors = std::make_shared<std::string>();
    auto* watch =
        new ChildWatch(std::move(opener),
                       {.errors =
                            [errors](std::string_view bytes) {
                                errors->append(bytes);
                                if (errors->size() > kMostErrors) errors->erase(0, errors->size() - kMostErrors);
                            },
                        .ended = [errors, tell](int status) { tell(endedWithSuccess(status), lastLine(*errors)); }});
    QTimer::singleShot(takenAfter, watch, [tell] { tell(true, std::string()); });
}

} // namespace

std::optional<std::string> browserAddress(std::string_view text) {
    std::string address = trimmed(text);
    if (address.empty()) return std::nullopt;
    // Any case: "HTTP://…" written by hand would otherwise get a second scheme in front of its own
    // and open a wrong address.
    if (!WebPageRules::startsWithWebScheme(address)) address = "https://" + address;
    const std::optional<WebAddress> parsed = WebAddress::parse(address);
    if (!parsed) return std::nullopt;
    return parsed->text();
}

bool openInBrowser(std::string_view text, Opened done) {
    const std::optional<std::string> address = browserAddress(text);
    if (!address) return false;
    if (browserInterceptor) {
        const bool taken = browserInterceptor(*address);
        if (done) done(taken, std::string());
        return true;
    }
    runOpener(QUrl(QString::fromStdString(*address), QUrl::StrictMode).toString(QUrl::FullyEncoded), std::move(done));
    return true;
}

void openWithDesktop(const QUrl& target, Opened done) {
    if (!target.isValid() || target.isEmpty()) {
        if (done) done(false, std::string());
        return;
    }
    runOpener(target.isLocalFile() ? target.toLocalFile() : target.toString(QUrl::FullyEncoded), std::move(done));
}

} // namespace roza
