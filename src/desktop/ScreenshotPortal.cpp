#include "desktop/ScreenshotPortal.h"

#include "base/Digest.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <filesystem>

namespace roza::ScreenshotPortal {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kObject = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

Capture::Shot refused(std::string_view why) { return {std::nullopt, std::string(why)}; }

// Whether the program is the active one, and how many times that has changed: a wait that sees the
// count move knows the program went away (a dialog over it) and came back, even between two looks.
std::atomic<bool> inFront{true};
std::atomic<unsigned> frontChanges{0};

// The time a request has been unanswered with the program in front all along, looked at a few
// times a second: it starts again each time the program comes back to the front.
class SilenceClock {
public:
    bool over(std::chrono::milliseconds limit) {
        const auto now = std::chrono::steady_clock::now();
        const unsigned changes = frontChanges.load();
        if (!inFront.load() || changes != changes_) {
            changes_ = changes;
            since_ = now;
            return false;
        }
        return now - since_ >= limit;
    }

private:
    unsigned changes_ = frontChanges.load();
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// The picture as PNG bytes, re-encoded when the portal wrote another format.
std::optional<std::string> pngOf(const QByteArray& bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.startsWith(signature)) return bytes.toStdString();
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
    return png.toStdString();
}

// Reads the file the portal named and removes it, as a screenshot of the capture tool leaves nothing
// behind. Only a plain file is read and removed, never what a link points to.
Capture::Shot pictureAt(const QVariantMap& results) {
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) return refused(Capture::kPictureUnreadable);
    const std::filesystem::path file = uri.toLocalFile().toStdString();
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)))
        return refused(Capture::kPictureUnreadable);
    QFile in(QString::fromStdString(file.string()));
    std::optional<std::string> png;
    if (in.open(QIODevice::ReadOnly)) png = pngOf(in.readAll());
    in.close();
    std::filesystem::remove(file, error);
    if (!png) return refused(Capture::kPictureUnreadable);
    return {std::move(png), std::nullopt};
}

// Why the portal answered a failure: the whole screen is the desktop's to allow; an area or a window
// is picked with the desktop's own picker, and its failure is what the portal reports for them (it
// asks no permission before opening one).
std::string_view refusalOf(Capture::Mode mode) {
    switch (mode) {
    case Capture::Mode::area:
        return Capture::kNoAreaPicker;
    case Capture::Mode::window:
        return Capture::kNoWindowPicker;
    case Capture::Mode::screen:
        break;
    }
    return Capture::kDesktopRefused;
}

} // namespace

void programActive(bool active) {
    if (inFront.exchange(active) != active) ++frontChanges;
}

void followProgram() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return;
    programActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                     [](Qt::ApplicationState state) { programActive(state == Qt::ApplicationActive); });
}

QString requestPath(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName.startsWith(':') ? uniqueName.mid(1) : uniqueName;
    sender.replace('.', '_');
    return kObject + QStringLiteral("/request/") + sender + '/' + token;
}

void ResponseWait::answered(uint code, const QVariantMap& answer) {
    response = code;
    results = answer;
    loop_.quit();
}

void ResponseWait::portalGone() { loop_.quit(); }

Capture::Shot take(Capture::Mode mode, const QString& parentWindow, const std::optional<QString>& busAddress,
                   std::chrono::milliseconds silentLimit) {
    // A connection of this call's own, so it can be used from this thread and leaves nothing behind.
    const QString name = "roza-screenshot-" + QString::fromStdString(uuidString());
    Capture::Shot shot;
    {
        QDBusConnection bus = busAddress ? QDBusConnection::connectToBus(*busAddress, name)
                                         : QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (!bus.isConnected()) {
            shot = refused(Capture::kNoScreenshotService);
        } else {
            const QString token = "roza" + QString::fromStdString(uuidString()).remove('-');
            QEventLoop loop;
            ResponseWait wait(loop);
            // Heard before asking, so an answer that comes at once is not missed; the service name makes
            // the bus pass on the portal's own signal only.
            QString path = requestPath(bus.baseService(), token);
            const char* slot = SLOT(answered(uint, QVariantMap));
            bus.connect(kService, path, kRequest, QStringLiteral("Response"), &wait, slot);
            QDBusServiceWatcher watcher(kService, bus, QDBusServiceWatcher::WatchForUnregistration);
            QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &wait, &ResponseWait::portalGone);

            const bool choose = mode != Capture::Mode::screen;
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kObject, kInterface, "Screenshot");
            call << parentWindow << QVariantMap{{"handle_token", token}, {"interactive", choose}, {"modal", true}};
            const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                shot = refused(Capture::kNoScreenshotService);
            } else {
                // A portal older than handle tokens names a path of its own.
                const QString given = qvariant_cast<QDBusObjectPath>(reply.arguments().front()).path();
                if (!given.isEmpty() && given != path) {
                    bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &wait, slot);
                    path = given;
                    bus.connect(kService, path, kRequest, QStringLiteral("Response"), &wait, slot);
                }
                bool silent = false;
                SilenceClock clock;
                QTimer look;
                look.setInterval(250);
                QObject::connect(&look, &QTimer::timeout, &loop, [&] {
                    if (!clock.over(silentLimit)) return;
                    silent = true;
                    loop.quit();
                });
                look.start();
                if (!wait.response) loop.exec();
                look.stop();
                bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &wait, slot);
                if (!wait.response && silent) {
                    // Whatever it might still show for this request is withdrawn.
                    bus.call(QDBusMessage::createMethodCall(kService, path, kRequest, QStringLiteral("Close")),
                             QDBus::Block, 5000);
                    shot = refused(Capture::kPortalSilent);
                } else if (!wait.response)
                    shot = refused(Capture::kNoScreenshotService);
                else if (*wait.response == kTaken)
                    shot = pictureAt(wait.results);
                else if (*wait.response == kCancelled)
                    shot = refused(Capture::kDesktopCancelled);
                else
                    shot = refused(refusalOf(mode));
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    return shot;
}

} // namespace roza::ScreenshotPortal
