#include "desktop/FileViewer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include <set>
#include <string>

namespace roza::FileViewer {

namespace {

QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

void openFolders(const std::vector<std::filesystem::path>& paths) {
    std::set<std::string> folders;
    for (const auto& path : paths) folders.insert(path.parent_path().string());
    for (const std::string& folder : folders) QDesktopServices::openUrl(fileUrl(folder));
}

} // namespace

void openFile(const std::filesystem::path& path) {
    if (openInterceptor) {
        openInterceptor(path);
        return;
    }
    QDesktopServices::openUrl(fileUrl(path));
}

void showItems(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) return;
    if (interceptor) {
        interceptor(paths);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolders(paths);
        return;
    }
    QStringList uris;
    for (const auto& path : paths) uris << fileUrl(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, paths] {
        if (watcher->isError()) openFolders(paths);
        watcher->deleteLater();
    });
}

} // namespace roza::FileViewer
