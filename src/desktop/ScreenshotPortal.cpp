#include "desktop/ScreenshotPortal.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The whole screen's sizes in pixels as the program last saw them: each screen's and all of them
// together, in the desktop's points and in device pixels.
std::mutex screensLock;
std::vector<QSize> wholeScreens;

// A picture the portal gave: its bytes as PNG (re-encoded when the portal wrote another format) and
// its size in pixels.
struct Picture {
    std::string png;
    QSize size;
};

std::optional<Picture> pictureOf(QByteArray bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (bytes.startsWith(signature)) {
        // Taken as it is once its header reads as a picture's.
        QBuffer buffer(&bytes);
        QImageReader header(&buffer, "png");
        const QSize size = header.size();
        if (!size.isValid() || size.isEmpty()) return std::nullopt;
        return Picture{bytes.toStdString(), size};
    }
    const QImage image = QImage::fromData(bytes);
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty()) return std::nullopt;
    return Picture{png.toStdString(), image.size()};
}

bool isWholeScreen(QSize size) {
    std::lock_guard guard(screensLock);
    return std::find(wholeScreens.begin(), wholeScreens.end(), size) != wholeScreens.end();
}

// Reads the file the portal named, a regular file of at most kMostPictureBytes (never what a link
// points to, never waiting on a FIFO), and removes it once it was taken as the screenshot, as a
// screenshot of the capture tool leaves nothing behind: a file that is no picture, or one older than
// the request (`asked`), which the portal cannot have written for it, is left where it is.
Capture::Shot pictureAt(const QVariantMap& results, Capture::Mode mode, std::filesystem::file_time_type asked) {
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) return refused(Capture::kPictureUnreadable);
    const std::filesystem::path file = uri.toLocalFile().toStdString();
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refused(Capture::kPictureUnreadable);
    struct stat facts {};
    std::string bytes;
    const bool plain = ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
    const bool fits = plain && static_cast<std::uint64_t>(facts.st_size) <= kMostPictureBytes;
    const bool read = fits && readOpenedInto(fd, bytes, 0, kMostPictureBytes + 1) && bytes.size() <= kMostPictureBytes;
    ::close(fd);
    if (plain && !fits) return refused(Capture::kPictureTooLarge);
    if (!read) return refused(Capture::kPictureUnreadable);
    std::optional<Picture> picture = pictureOf(QByteArray::fromStdString(bytes));
    bytes.clear();
    if (!picture) return refused(Capture::kPictureUnreadable);
    // The file still at the name is the one read, and was written for this request.
    const std::chrono::seconds coarseClock(5); // what file systems that keep times in seconds may round away
    struct stat now {};
    std::error_code error;
    const auto written = std::filesystem::last_write_time(file, error);
    if (::lstat(file.c_str(), &now) == 0 && now.st_dev == facts.st_dev && now.st_ino == facts.st_ino && !error &&
        written + coarseClock >= asked)
        std::filesystem::remove(file, error);
    Capture::Shot shot{std::move(picture->png), std::nullopt};
    shot.wholeScreen = mode != Capture::Mode::screen && isWholeScreen(picture->size);
    return shot;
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

void screensAre(std::vector<QSize> sizes) {
    std::lock_guard guard(screensLock);
    wholeScreens = std::move(sizes);
}

namespace {

void noteScreens() {
    std::vector<QSize> sizes;
    QRect all;
    qreal scale = 1;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect place = screen->geometry();
        sizes.push_back(place.size());
        sizes.push_back((QSizeF(place.size()) * screen->devicePixelRatio()).toSize());
        all = all.united(place);
        scale = std::max(scale, screen->devicePixelRatio());
    }
    if (!all.isEmpty()) {
        sizes.push_back(all.size());
        sizes.push_back((QSizeF(all.size()) * scale).toSize());
    }
    screensAre(std::move(sizes));
}

void followScreen(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, screen, [] { noteScreens(); });
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, screen, [] { noteScreens(); });
}

} // namespace

void followProgram() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application) return;
    programActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                     [](Qt::ApplicationState state) { programActive(state == Qt::ApplicationActive); });
    for (QScreen* screen : QGuiApplication::screens()) followScreen(screen);
    QObject::connect(application, &QGuiApplication::screenAdded, application, [](QScreen* screen) {
        followScreen(screen);
        noteScreens();
    });
    QObject::connect(application, &QGuiApplication::screenRemoved, application, [] { noteScreens(); });
    noteScreens();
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
            const auto asked = std::filesystem::file_time_type::clock::now();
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
                    shot = pictureAt(wait.results, mode, asked);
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
