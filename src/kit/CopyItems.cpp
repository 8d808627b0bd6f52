#include "kit/CopyItems.h"

#include "desktop/Pasteboard.h"
#include "kit/Toasts.h"

#include <QUrl>

#include <filesystem>
#include <string>

namespace roza {

namespace {

constexpr double kCouldNotCopySeconds = 6;
constexpr double kCopiedSeconds = 2;

bool parsesAsURL(const std::string& text) {
    if (text.empty()) return false;
    return QUrl(QString::fromStdString(text), QUrl::StrictMode).isValid();
}

} // namespace

bool copyItems(const std::vector<LibraryItem>& items, const LibraryReading& reading) {
    std::vector<std::string> urls;
    for (const LibraryItem& item : items) {
        if (item.kind == "link" && item.url && parsesAsURL(std::string(*item.url))) {
            urls.emplace_back(*item.url);
            continue;
        }
        // An item without a file of its own has nothing to copy: its path would name the library's
        // whole "files" folder, which the pasteboard would then carry instead.
        if (item.file.empty()) continue;
        const std::string path = item.filePath(reading.root());
        std::error_code error;
        if (std::filesystem::exists(path, error))
            urls.push_back(
                QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString());
    }
    if (urls.empty()) {
        Toasts::shared().show("Couldn't copy", Toasts::Tone::error, std::string("Got it"), kCouldNotCopySeconds);
        return false;
    }
    Pasteboard::writeGeneralURLs(urls);
    Toasts::shared().show(urls.size() == 1 ? std::string("Copied") : "Copied " + std::to_string(urls.size()),
                          Toasts::Tone::success, std::nullopt, kCopiedSeconds);
    return true;
}

} // namespace roza
