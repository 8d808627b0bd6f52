/*
 * Opens a file through the desktop's opener, or shows files in the file manager over D-Bus,
 * falling back to opening their parent folders when the bus, the service name or the call fails.
 * Both entry points look at their interceptor first, so while it is set neither the bus nor the
 * opener is reached.
 */
#include "desktop/FileViewer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <set>
#include <string>

namespace roza::FileViewer {

namespace {

QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Each folder goes to the desktop's opener; `done` hears once: of the first folder nothing took, or
// that every one was taken.
void openFolders(const std::vector<std::filesystem::path>& paths, const Shown& done) {
    // A set, so files that share a folder open it once: /a/x, /a/y and /b/z make two openings.
    std::set<std::string> folders;
    for (const auto& path : paths) folders.insert(path.parent_path().string());
    auto left = std::make_shared<std::size_t>(folders.size());
    auto told = std::make_shared<bool>(false);
    for (const std::string& folder : folders)
        openWithDesktop(fileUrl(folder), [left, told, done, folder](bool taken, const std::string& said) {
            --*left;
            // With two folders, a first success leaves one and stays silent, while a first failure
            // is told at once and the flag then silences the other answer.
            if (*told || (taken && *left > 0)) return;
            *told = true;
            if (done) done(taken, said, folder);
        });
}

} // namespace

void openFile(const std::filesystem::path& path, Opened done) {
    if (openInterceptor) {
        openInterceptor(path);
        if (done) done(true, std::string());
        return;
    }
    openWithDesktop(fileUrl(path), std::move(done));
}

void showItems(const std::vector<std::filesystem::path>& paths, Shown done) {
    // An empty list ends here without a call to `done`.
    if (paths.empty()) return;
    if (interceptor) {
        interceptor(paths);
        if (done) done(true, std::string(), {});
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || fileManagerService.isEmpty()) {
        openFolders(paths, done);
        return;
    }
    QStringList uris;
    for (const auto& path : paths) uris << fileUrl(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    // The lambda holds its own copies of the paths and `done`, because the reply comes after this
    // function has returned and the fallback still needs them.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, paths, done] {
        if (watcher->isError())
            openFolders(paths, done);
        else if (done)
            done(true, std::string(), {});
        watcher->deleteLater();
    });
}

} // namespace roza::FileViewer
