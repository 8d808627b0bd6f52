#include "bridge/Capture.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Text.h"
#include "intake/FilePrint.h"
#include "intake/KnownExtensions.h"
#include "intake/LinkKey.h"
#include "intake/LiveWeb.h"
#include "intake/SiteRules.h"
#include "library/ItemIds.h"
#include "library/ItemTexts.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"

#include <algorithm>

namespace roza::Capture {

namespace fs = std::filesystem;

std::string linkTitle(std::string_view address, const std::optional<std::string>& title) {
    if (title && !trimmed(*title).empty()) return *title;
    std::string_view rest = address;
    while (rest.starts_with("https://")) rest.remove_prefix(8);
    while (rest.starts_with("http://")) rest.remove_prefix(7);
    return std::string(rest.substr(0, rest.find('/')));
}

namespace {

// A fetched picture or video kept as a new item, or held back when the library has the same bytes.
LinkSaveResult saveFetchedMedia(const fs::path& root, const LiveWeb::Media& media, const std::optional<std::string>& board) {
    const std::string title = webImageTitle(media.address);
    LibraryStore store(root);
    LibraryLine::Guard line(root);
    Manifest manifest = store.readManifest();
    if (FilePrint::fillMissing(root / "files", manifest)) store.save(manifest);
    const std::string hash = sha256Hex(media.bytes);
    if (auto found = FilePrint::firstItemWithPrint(hash, manifest)) {
        PendingSave save;
        save.title = title;
        save.source = "web";
        save.folder = board;
        if (LinkSaves::stagePending(root, manifest, *found, save)) return {std::nullopt, true};
    }
    LibraryItem fields;
    fields.id = newItemIdInLibrary(root);
    fields.title = title;
    fields.source = "web";
    fields.folder = board;
    fields.addedAt = LibraryStore::nowSeconds() * 1000;
    fields.date = itemDateText(static_cast<double>(LibraryStore::nowSeconds()));
    auto item = LinkSaves::keepMediaFile(root, media.bytes, media.extension, title, fields);
    if (!item) return {};
    if (board && std::none_of(manifest.folders.begin(), manifest.folders.end(),
                              [&](const std::string& name) { return canonicallyEqual(name, *board); }))
        manifest.folders.push_back(*board);
    manifest.items.push_back(*item);
    store.save(manifest);
    return {item, false};
}

} // namespace

LinkSaveResult saveLinkText(std::string_view text, const fs::path& root, const std::optional<std::string>& board) {
    const std::string address(text);
    const std::string title = linkTitle(address);
    if (looksLikeWebAddress(address)) return LinkSaves::beginLinkSave(root, title, address, board, true);

    auto fetched = LiveWeb::fetchFirstMedia(address);
    if (auto* media = std::get_if<LiveWeb::Media>(&fetched); media && isKnownMediaExtension(media->extension))
        return saveFetchedMedia(root, *media, board);

    LinkMaterial material = LinkSaves::linkMaterial(root, address);
    const std::string trimmedAddress = trimmed(address);
    if (trimmedAddress.empty() || !address.starts_with("http")) {
        LinkSaves::removeThumbs(root, material);
        return {};
    }
    LibraryStore store(root);
    LibraryLine::Guard line(root);
    Manifest manifest = store.readManifest();
    if (FilePrint::fillMissing(root / "files", manifest)) store.save(manifest);
    if (auto found = findSavedLink(address, manifest)) {
        PendingSave save;
        save.title = title;
        save.source = "Pasted";
        save.folder = board;
        save.url = trimmedAddress;
        if (LinkSaves::stagePending(root, manifest, *found, save)) {
            LinkSaves::removeThumbs(root, material);
            return {std::nullopt, true};
        }
    }
    return {LinkSaves::saveLink(root, material, address, title, "Pasted", board), false};
}

} // namespace roza::Capture
