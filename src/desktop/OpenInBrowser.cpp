#include "desktop/OpenInBrowser.h"

#include "base/Text.h"
#include "base/WebAddress.h"
#include "UI/WebPage/plain/WebAddressRules.h"

#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <memory>

#include <unistd.h>

namespace roza {

namespace {

// The most of the opener's errors kept: its last line is all that is told.
constexpr qint64 kMostErrors = 16 * 1024;

std::string lastLine(const QByteArray& errors) {
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    return lines.isEmpty() ? std::string() : lines.back().trimmed().toStdString();
}

// One run of the opener: told once, whichever comes first of its end, its failure to start and the
// time after which a running opener has handed the address on. The process object outlives the
// telling until the child ends, so that the child is reaped; a child still running as the program
// ends stays, in its own session, with the program it runs.
void runOpener(const QString& target, Opened done) {
    auto* process = new QProcess;
    auto told = std::make_shared<bool>(false);
    auto tell = [told, done = std::move(done)](bool taken, const std::string& said) {
        if (*told) return;
        *told = true;
        if (done) done(taken, said);
    };
    auto errors = std::make_shared<QByteArray>();
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { ::setsid(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errors] {
        errors->append(process->readAllStandardError());
        if (errors->size() > kMostErrors) errors->remove(0, errors->size() - kMostErrors);
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, errors, tell](int code, QProcess::ExitStatus how) {
                         errors->append(process->readAllStandardError());
                         tell(how == QProcess::NormalExit && code == 0, lastLine(*errors));
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        tell(false, process->errorString().toStdString());
        process->deleteLater();
    });
    QTimer::singleShot(takenAfter, process, [tell] { tell(true, std::string()); });
    process->start(QString::fromStdString(desktopOpener), {target});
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
