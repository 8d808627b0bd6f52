/*
 * Works out what staged items can give to the world outside the shelf: a file, a web address or
 * plain text. `travelling` gathers these for a drag of the whole pile, the look functions pick
 * what to preview, and the `can` functions say which actions the current phase allows. Everything
 * here reads the model and changes nothing in it.
 */
#include "UI/Shelf/plain/ShelfOut.h"

#include "base/WebAddress.h"

#include <algorithm>

namespace roza::ShelfOut {

namespace {

std::optional<std::string> firstAddress(const ShelfItem& item) {
    if (item.drop.uris.empty()) return std::nullopt;
    const std::string& address = item.drop.uris.front();
    // Only the first address is tried; if it does not parse, the item counts as having none.
    if (!WebAddress::parse(address)) return std::nullopt;
    return address;
}

} // namespace

std::optional<Object> pasteboardObject(const ShelfItem& item) {
    if (!item.drop.paths.empty()) return Object{Object::Kind::file, item.drop.paths.front()};
    // An address goes before the saved picture, so a web picture with both leaves as its address
    // here, while `filePath` gives its file.
    if (auto address = firstAddress(item)) return Object{Object::Kind::address, std::move(*address)};
    if (item.drop.imagePath) return Object{Object::Kind::file, *item.drop.imagePath};
    if (item.drop.text) return Object{Object::Kind::text, *item.drop.text};
    return std::nullopt;
}

std::optional<std::string> filePath(const ShelfItem& item) {
    if (!item.drop.paths.empty()) return item.drop.paths.front();
    return item.drop.imagePath;
}

std::vector<std::string> filePaths(const ShelfModel& model) {
    std::vector<std::string> paths;
    for (const ShelfItem& item : model.staged())
        if (auto path = filePath(item)) paths.push_back(std::move(*path));
    return paths;
}

std::vector<std::string> lookPaths(const ShelfModel& model) {
    std::vector<std::string> paths = filePaths(model);
    std::reverse(paths.begin(), paths.end());
    return paths;
}

std::optional<std::string> lookAddress(const ShelfModel& model) {
    // One staged item with a local file is enough to rule out the address, which otherwise comes
    // from the newest item.
    if (model.staged().empty() || !lookPaths(model).empty()) return std::nullopt;
    return firstAddress(model.staged().back());
}

bool holdsStaged(const ShelfModel& model) {
    return model.phase() == ShelfModel::Phase::staged && !model.staged().empty();
}

bool canClear(const ShelfModel& model) {
    return !model.staged().empty() && (!model.isBusy() || model.phase() == ShelfModel::Phase::failed);
}

bool canHide(const ShelfModel& model) { return !model.isBusy() || model.phase() == ShelfModel::Phase::failed; }

Travelling travelling(const ShelfModel& model) {
    Travelling out;
    if (model.phase() != ShelfModel::Phase::staged) return out;
    const auto& staged = model.staged();
    for (std::size_t j = 0; j < staged.size(); ++j) {
        // Walks from the newest item to the oldest.
        const ShelfItem& item = staged[staged.size() - 1 - j];
        auto object = pasteboardObject(item);
        if (!object) continue;
        // The offsets run 0, 4, 8, 12 and then stay at 12. A skipped item still uses up its step.
        // The leg points into the model's pile, so it must not outlast a change to it.
        out.legs.push_back({&item, std::move(*object), double(std::min<std::size_t>(j, 3) * 4)});
        out.keys.insert(item.key);
    }
    return out;
}

} // namespace roza::ShelfOut
