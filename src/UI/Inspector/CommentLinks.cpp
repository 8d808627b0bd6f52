/*
 * Fetches link pages on a pool thread and posts each result back to the main thread, the only one
 * to touch the maps and the counter, so they need no lock.
 */
#include "UI/Inspector/CommentLinks.h"

#include "base/MainActor.h"
#include "base/ThreadPool.h"
#include "UI/Inspector/plain/LinkPage.h"

namespace roza {

namespace {

QImage imageOf(const Picture::Pixels& pixels) {
    const QImage::Format format = pixels.bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    if (pixels.bands != 3 && pixels.bands != 4) return {};
    // QImage only borrows the buffer, which goes with the fetched page, so the copy must be deep.
    // Rows are tightly packed: 100 pixels of 3 bands take 300 bytes.
    return QImage(pixels.data.data(), pixels.width, pixels.height, pixels.width * pixels.bands, format).copy();
}

} // namespace

CommentLinks& CommentLinks::shared() {
    // Never destroyed: a fetch that ends while the program quits still finds it.
    static CommentLinks* links = new CommentLinks;
    return *links;
}

void CommentLinks::request(const WebAddress& address) {
    const std::string key = address.text();
    // Marked before the fetch starts, so a repeat while it runs is dropped too.
    if (!asked_.insert(key).second) return;
    ++outstanding_;
    ThreadPool::utility().async([key] {
        const LinkPage fetched = fetchLinkPage(key);
        Page page;
        if (fetched.title) page.title = QString::fromStdString(*fetched.title);
        if (fetched.picture) page.picture = imageOf(*fetched.picture);
        MainActor::post([key, page = std::move(page)]() mutable { shared().store(key, std::move(page)); });
    });
}

const CommentLinks::Page* CommentLinks::page(const WebAddress& address) const {
    const auto at = found_.find(address.text());
    return at == found_.end() ? nullptr : &at->second;
}

void CommentLinks::store(const std::string& key, Page page) {
    found_[key] = std::move(page);
    if (outstanding_ > 0) --outstanding_;
    // Emitted last, so a slot already finds the page.
    emit found();
}

} // namespace roza
