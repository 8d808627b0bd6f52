/*
 * Turns web addresses into library items and fills them with what their pages give. One path
 * gathers first: `linkMaterial` fetches and writes files, then `saveLinkWithMaterial` adds the
 * item. The other, `beginLinkSave`, stores a bare link at once and hands its id to `LinkPreviews`,
 * whose default worker comes back through `completeFromPage`. Fetches made here run before the
 * library line is taken, and the manifest is read, changed and saved under it. Files can therefore
 * be on disk before an item names them, and `removeThumbs` takes them back when none will. An
 * address already in the library is staged as a pending save.
 */
#include "intake/LinkSaves.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONValue.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "intake/FilePrint.h"
#include "intake/HTMLText.h"
#include "intake/Importer.h"
#include "intake/KnownExtensions.h"
#include "intake/LinkKey.h"
#include "intake/LinkPreviews.h"
#include "intake/LiveWeb.h"
#include "intake/SaveThumbnails.h"
#include "intake/SiteRules.h"
#include "library/ItemIds.h"
#include "library/ItemTexts.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "platform/FilePlacing.h"
#include "platform/VideoProbe.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace roza::LinkSaves {

namespace {

// Matches the lower-case scheme at the very first character, so callers holding a typed address
// trim it before asking.
bool isWeb(std::string_view address) { return address.starts_with("http://") || address.starts_with("https://"); }

// A title made safe as a file name: path and shell characters become "-".
std::string safeStem(std::string_view title) {
    std::string stem(title);
    for (char& c : stem)
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos || c == '\0' || c == '\n' || c == '\r')
            c = '-';
    stem = trimmed(stem);
    while (stem.starts_with(".")) stem.erase(0, 1); // never a hidden file
    // The limit counts bytes, not characters, so the cut may fall inside a multi-byte character;
    // `validUtf8` has to run after it.
    if (stem.size() > 120) stem.resize(120);
    stem = validUtf8(stem);
    // A title of nothing but dots, such as "...", has been emptied by now and becomes "link".
    return stem.empty() ? "link" : stem;
}

// Writes bytes under a free name in "files": the stem, then "-2", "-3" and so on.
std::optional<std::string> writeFreeFile(const fs::path& root, const std::string& stem, const std::string& extension,
                                         std::string_view bytes) {
    std::error_code error;
    fs::create_directories(root / "files", error);
    for (int n = 1; n < 10000; ++n) {
        const std::string name = (n == 1 ? stem : stem + "-" + std::to_string(n)) + extension;
        try {
            // A false answer moves on to the next number, while a `FileError` gives up at once.
            // The number goes before the extension: "page.png", then "page-2.png".
            if (writeNewFile(root / "files" / name, bytes)) return name;
        } catch (const FileError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Finds the clip a page names, as an absolute http or https address. The keys are tried in order,
// and a blank or unusable value passes on to the next key. Entities are decoded before resolving,
// since an attribute may write "&" as "&amp;"; a relative "/clips/a.mp4" takes the scheme and host
// of the page.
std::optional<std::string> pageVideo(std::string_view html, std::string_view pageAddress) {
    auto base = WebAddress::parse(pageAddress);
    for (const char* key : {"og:video:secure_url", "og:video:url", "og:video"})
        if (auto content = htmlMetaContent(html, key)) {
            const std::string link = trimmed(decodeHTMLEntities(*content));
            if (link.empty()) continue;
            auto resolved = base ? base->resolved(link) : WebAddress::parse(link);
            if (resolved && (resolved->scheme == "http" || resolved->scheme == "https")) return resolved->text();
        }
    return std::nullopt;
}

// Makes the cover thumbnail of picture bytes; its name in "thumbs".
std::optional<std::string> keepCover(const fs::path& root, const std::string& id, const LiveWeb::Media& media) {
    if (media.isVideo()) return std::nullopt;
    std::error_code error;
    fs::create_directories(root / "thumbs", error);
    // The fetched bytes go to a hidden file with a name of its own, so covers made at the same
    // time never share one. It is only the source for the thumbnail and is removed whether or not
    // that could be made.
    const fs::path temporary = root / "thumbs" / ("." + uuidString() + ".cover" + media.extension);
    const std::string name = id + std::string(kPreviewSuffix);
    bool made = false;
    try {
        if (createExclusive(temporary, media.bytes))
            made = writeThumbnailFile(temporary, root / "thumbs" / name, kBigThumbLongSide, kThumbQuality);
    } catch (const FileError&) {
        // made stays false: the link keeps no cover, as one whose picture does not read.
    }
    fs::remove(temporary, error);
    if (!made) return std::nullopt;
    return name;
}

// The first of a page's covers that can be fetched and read.
std::optional<std::string> firstCover(const fs::path& root, const std::string& id, std::string_view html,
                                      std::string_view pageAddress) {
    int tried = 0;
    for (const auto& candidate : LiveWeb::coverCandidates(html, pageAddress)) {
        // Candidates that fail count too: the fifth ends the loop even if none of the first four
        // gave a cover.
        if (++tried > 4) break; // a page naming many pictures does not keep the save waiting
        auto result = LiveWeb::fetchMedia(candidate, pageAddress);
        if (auto* media = std::get_if<LiveWeb::Media>(&result))
            if (auto name = keepCover(root, id, *media)) return name;
    }
    return std::nullopt;
}

LibraryItem newLink(std::string id, std::string_view title, std::string_view address, std::string_view source,
                    const std::optional<std::string>& board) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = "link";
    item.title = std::string(title);
    item.size = "\u2014";
    item.format = "LINK";
    item.source = std::string(source);
    // Milliseconds, put together from whole seconds and the millisecond part of the wall clock:
    // 1000 seconds and a part of 250 give 1000250.
    item.addedAt =
        static_cast<std::uint64_t>(LibraryStore::nowSeconds()) * 1000 + static_cast<std::uint64_t>(wallMillis() % 1000);
    item.date = itemDateText(static_cast<double>(LibraryStore::nowSeconds()));
    item.folder = board;
    item.url = trimmed(address);
    return item;
}

// Each name is compared with the list as it grows, so one given twice in `names` is added once,
// and a name already held keeps its spelling.
void addMissingNames(std::vector<std::string>& list, const std::vector<std::string>& names) {
    for (const auto& name : names)
        if (std::none_of(list.begin(), list.end(),
                         [&](const std::string& held) { return canonicallyEqual(held, name); }))
            list.push_back(name);
}

std::optional<LiveWeb::Media> fetchDirectMedia(std::string_view address) {
    // (Fetched before the library line is taken, never under it.)
    auto result = LiveWeb::fetchFirstMedia(address);
    // Something fetched whose extension is neither a picture's nor a video's gives null, and
    // `linkMaterial` then goes on to read the address as a page.
    if (auto* media = std::get_if<LiveWeb::Media>(&result);
        media && KnownExtensions::isPictureOrVideo(media->extension))
        return std::move(*media);
    return std::nullopt;
}

} // namespace

// Writes the bytes first, because the pixel size, the video facts and the thumbnails are all read
// from the file on disk. The other fields of `item` are passed through, so callers set the id
// beforehand. Null means the file could not be written; a picture or video that cannot be measured
// is still kept, with the width and height it came with.
std::optional<LibraryItem> keepMediaFile(const fs::path& root, std::string_view bytes, std::string_view extension,
                                         std::string_view title, LibraryItem item) {
    const std::string ext = KnownExtensions::normalised(extension);
    auto name = writeFreeFile(root, safeStem(title), ext, bytes);
    if (!name) return std::nullopt;
    const fs::path file = root / "files" / *name;
    item.kind = KnownExtensions::isVideo(ext) ? "video" : "image";
    item.file = *name;
    item.bytes = bytes.size();
    item.size = formatFileSize(bytes.size());
    // The extension carries its dot and must not be empty here: ".png" gives "PNG".
    item.format = fullUppercased(ext.substr(1));
    item.hash = sha256Hex(bytes);
    if (item.kind == "image") {
        if (auto size = imagePixelSize(file, ext)) {
            item.width = size->width;
            item.height = size->height;
        }
        item.animated = isMovingPicture(file, ext);
    } else if (auto facts = VideoProbe::probe(file)) {
        item.width = facts->width;
        item.height = facts->height;
    }
    SaveThumbnails::makeThumbnails(root, *name);
    return item;
}

// Gathers what an address offers, without touching the manifest. The result takes one of three
// shapes: media without html when the address is itself a picture or video, html alone for an
// ordinary page, and both for a page whose clip was kept. Later code tells the first from the last
// by whether html is set. Passing `html` means the page has been read, so neither a direct fetch
// nor a page fetch is made. The caller must give the written files to an item or call
// `removeThumbs`.
LinkMaterial linkMaterial(const fs::path& root, std::string_view address, std::optional<std::string> html) {
    LinkMaterial material;
    material.id = newItemIdInLibrary(root);
    const std::string trimmedAddress = trimmed(address);
    if (!isWeb(trimmedAddress)) return material;
    if (!html && !savesLinkFirst(trimmedAddress)) {
        // A direct picture or video address: the file itself is what is kept.
        if (auto media = fetchDirectMedia(trimmedAddress)) {
            LibraryItem fields;
            fields.id = material.id;
            material.media = keepMediaFile(root, media->bytes, media->extension, webImageTitle(media->address), fields);
            // Leaves before `html` is set, which is what marks the media as the address's own file
            // and not a page's clip.
            if (material.media) return material;
        }
    }
    if (!html) html = LiveWeb::fetchPage(trimmedAddress);
    if (!html) return material;
    material.video = pageVideo(*html, trimmedAddress);
    material.previewImage = firstCover(root, material.id, *html, trimmedAddress);
    // A clip that cannot be fetched, or that turns out not to be a video, leaves `media` empty;
    // the link is then saved as a page with its cover.
    if (material.video) {
        auto result = LiveWeb::fetchMedia(*material.video, trimmedAddress);
        if (auto* media = std::get_if<LiveWeb::Media>(&result); media && media->isVideo()) {
            LibraryItem fields;
            fields.id = material.id;
            std::string stem = htmlPageTitle(*html).value_or(siteName(trimmedAddress));
            material.media = keepMediaFile(root, media->bytes, media->extension, stem, fields);
        }
    }
    // Moved last, because the title, the cover and the clip above are all read from it.
    material.html = std::move(html);
    return material;
}

// Takes back the files `linkMaterial` or `keepMediaFile` wrote when no item will name them. Errors
// are ignored, since a thumbnail may never have been made.
void removeThumbs(const fs::path& root, const LinkMaterial& material) {
    std::error_code error;
    if (material.previewImage && !material.previewImage->empty()) {
        const std::string& name = *material.previewImage;
        if (name.starts_with("/"))
            fs::remove(name, error);
        else if (name.find("..") == std::string::npos)
            fs::remove(root / "thumbs" / name, error);
    }
    // A name with ".." in it is passed over, because it could lead out of the "files" folder.
    if (material.media && !material.media->file.empty() && material.media->file.find("..") == std::string::npos) {
        fs::remove(root / "files" / material.media->file, error);
        fs::remove(SaveThumbnails::bigThumbPath(root, material.media->file), error);
        fs::remove(SaveThumbnails::gridThumbPath(root, material.media->file), error);
    }
}

bool isGuessedTitle(std::string_view title, std::string_view address) {
    const std::string text = trimmed(title);
    // The "Paste " prefix is sought in the title as given, because trimming would take the space
    // off a bare "Paste ".
    if (text.empty() || asciiLowercased(text) == "link" || std::string_view(title).starts_with("Paste ")) return true;
    auto parsed = WebAddress::parse(trimmed(address));
    if (!parsed || !parsed->host) return false;
    const auto bare = [](std::string_view name) {
        std::string lowered = asciiLowercased(name);
        while (!lowered.empty() && lowered.back() == '/') lowered.pop_back();
        if (lowered.starts_with("www.")) lowered.erase(0, 4);
        return lowered;
    };
    // A pasted address is named by everything before its path, so its port too ("192.0.2.2:8766").
    const std::string typed = bare(text);
    if (typed == bare(*parsed->host)) return true;
    return parsed->port && typed == bare(*parsed->host + ":" + std::to_string(*parsed->port));
}

void applyPageText(std::string_view html, LibraryItem& item, std::string_view pageAddress,
                   const std::optional<std::string>& fallbackPicture) {
    std::optional<std::string> title = htmlPageTitle(html);
    // A page titled just "Figma" does not name its document, so the name is taken from the address
    // when it holds one.
    if (title && *title == "Figma")
        if (auto figma = figmaLinkInfo(pageAddress); figma && figma->name) title = figma->name;
    if (title) {
        // The title is judged against the item's own address where it has one, because a guessed
        // title was made from that and not from wherever the page was finally read.
        if (isGuessedTitle(item.title, item.url.value_or(std::string(pageAddress)))) item.title = *title;
        item.makeRare().previewTitle = *title;
    }
    // The first description that is not blank wins; an empty "og:description" still lets
    // "twitter:description" or the plain one through.
    for (const char* key : {"og:description", "twitter:description", "description"})
        if (auto content = htmlMetaContent(html, key)) {
            std::string description = trimmed(decodeHTMLEntities(*content));
            if (!description.empty()) {
                item.makeRare().previewDescription = description;
                break;
            }
        }
    // Fills a gap only: a preview picture the item already has stays.
    if ((!item.rare().previewImage || item.rare().previewImage->empty()) && fallbackPicture)
        item.makeRare().previewImage = fallbackPicture;
}

// Builds the whole item in memory and leaves the manifest alone; null means the address is not a
// web one. Page text is applied before media, so the title is settled from the page before the
// media fields are laid over it.
std::optional<LibraryItem> linkItem(const fs::path& root, const LinkMaterial& material, std::string_view address,
                                    std::string_view title, std::string_view source,
                                    const std::optional<std::string>& board, const std::vector<std::string>& tags,
                                    const std::optional<std::string>& note) {
    const std::string trimmedAddress = trimmed(address);
    if (!isWeb(trimmedAddress)) return std::nullopt;
    // The id the material was gathered under is kept, because the cover in "thumbs" is named after
    // it.
    LibraryItem item =
        newLink(material.id.empty() ? newItemIdInLibrary(root) : material.id, title, trimmedAddress, source, board);
    if (item.title.empty()) item.title = siteName(trimmedAddress);
    item.tags = tags;
    // A note of white space alone adds nothing; otherwise it is stored trimmed, with the time in
    // milliseconds.
    if (note && !trimmed(*note).empty())
        item.notes.push_back(JSONValue::object(JSONObject::fromMembers(
            {{"text", JSONValue::string(trimmed(*note))}, {"at", JSONValue::integer(wallMillis())}})));
    if (material.html)
        applyPageText(*material.html, item, trimmedAddress, material.previewImage);
    else
        item.makeRare().previewImage = material.previewImage;

    if (const auto& media = material.media) {
        // What the address really is: a picture or video of its own (no address), or the page's clip
        // (which keeps the page's address).
        const bool pageClip = material.html.has_value();
        // Only the fields that describe the file are copied, so the link keeps its id, tags, notes
        // and folder. `completeFromPage` copies the same list, and a new media field has to be
        // added in both places.
        item.kind = media->kind;
        item.file = media->file;
        item.bytes = media->bytes;
        item.size = media->size;
        item.format = media->format;
        item.hash = media->hash;
        item.width = media->width;
        item.height = media->height;
        item.animated = media->animated;
        if (!pageClip) {
            item.url.reset();
            item.makeRare().previewImage.reset();
            // An empty title was replaced by the site's name above, which `isGuessedTitle` need
            // not recognise, so that name is compared as well.
            if (isGuessedTitle(item.title, trimmedAddress) || item.title == siteName(trimmedAddress))
                item.title = webImageTitle(trimmedAddress);
        }
    }
    return item;
}

// Changes only the manifest in memory: the caller holds the library line and saves afterwards. The
// item's folder and tags are entered in the library's own lists too, and no search is made for an
// earlier item with the same address.
void addToList(Manifest& manifest, const LibraryItem& item) {
    if (item.folder) addMissingNames(manifest.folders, {*item.folder});
    addMissingNames(manifest.tags, item.tags.texts());
    manifest.items.push_back(item);
}

std::optional<LibraryItem> saveLink(const fs::path& root, const LinkMaterial& material, std::string_view address,
                                    std::string_view title, std::string_view source,
                                    const std::optional<std::string>& board, const std::vector<std::string>& tags,
                                    const std::optional<std::string>& note) {
    std::optional<LibraryItem> item = linkItem(root, material, address, title, source, board, tags, note);
    if (!item) return std::nullopt;
    LibraryStore store(root);
    LibraryLine::Guard line(root);
    // Read only once the line is held, so that items saved by others in the meantime are in the
    // list that is written back.
    Manifest manifest = store.readManifest();
    addToList(manifest, *item);
    store.save(manifest);
    return item;
}

// Holds back a save whose address is already in the library at `position`, and gives the token it
// waits under. The manifest is not changed. Null means a position past the end or a record that
// could not be written; the callers here then go on and save the link as a new item.
std::optional<std::string> stagePending(const fs::path& root, const Manifest& manifest, std::size_t position,
                                        PendingSave save) {
    if (position >= manifest.items.size()) return std::nullopt;
    const LibraryItem& existing = manifest.items[position];
    const std::string token = newItemId();
    save.existingId = existing.id;
    save.root = root.string();
    // The record of the held-back save, so that a later look at the folder knows what waits there.
    std::vector<JSONMember> members;
    // A field without a value is left out of the record altogether, not written as null.
    const auto text = [&](const char* key, const std::optional<std::string>& value) {
        if (value) members.push_back({key, JSONValue::string(*value)});
    };
    text("title", save.title);
    text("source", save.source);
    text("folder", save.folder);
    text("url", save.url);
    text("note", save.note);
    members.push_back({"existingId", JSONValue::string(save.existingId)});
    if (save.tags) {
        JSONValue::Array list;
        for (const auto& tag : *save.tags) list.push_back(JSONValue::string(tag));
        members.push_back({"tags", JSONValue::array(std::move(list))});
    }
    try {
        const fs::path folder = root / "pending" / token;
        fs::create_directories(folder);
        writeReplacing(folder / "save.json", JSONValue::object(JSONObject::fromMembers(std::move(members))).encoded());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // Added only after the record is on disk, and moved from only after its fields were copied
    // into that record. The notice comes last, so a listener that looks up the token finds it.
    PendingSaves::shared().add(token, std::move(save));
    // The window hears of the held-back save as follow-up work.
    Importer::Notice notice;
    notice.kind = Importer::Notice::Kind::followUp;
    notice.pendingIds = {token};
    Importer::notify(notice);
    return token;
}

namespace {

PendingSave linkPending(std::string_view title, std::string_view address, std::string_view source,
                        const std::optional<std::string>& folder, const std::vector<std::string>& tags,
                        const std::optional<std::string>& note) {
    PendingSave save;
    save.title = std::string(title);
    save.source = std::string(source);
    save.folder = folder;
    save.url = trimmed(address);
    // No tags leaves the field unset, so the record has no "tags" member instead of an empty list.
    if (!tags.empty()) save.tags = tags;
    save.note = note;
    return save;
}

} // namespace

// Takes over the files in `material`: they end up in the saved item, or are removed when the
// address is refused or the save is held back.
LinkSaveAnswer saveLinkWithMaterial(const fs::path& root, std::string_view title, std::string_view address,
                                    std::string_view source, const std::optional<std::string>& folder,
                                    const std::vector<std::string>& tags, const std::optional<std::string>& note,
                                    const LinkMaterial& material) {
    if (!isWeb(trimmed(address))) {
        removeThumbs(root, material);
        return {};
    }
    LibraryStore store(root);
    // Held from the search to the save, so no other save of the same address can slip in between.
    // `saveLink` takes a guard on the same root while this one is held, so the guard must let the
    // same thread in twice.
    LibraryLine::Guard line(root);
    Manifest manifest = store.readManifest();
    if (auto found = findSavedLink(address, manifest)) {
        if (auto token =
                stagePending(root, manifest, *found, linkPending(title, address, source, folder, tags, note))) {
            removeThumbs(root, material);
            return {std::nullopt, true, std::move(token)};
        }
    }
    return {saveLink(root, material, address, title, source, folder, tags, note), false, std::nullopt};
}

// Looks for the address twice: first to spare the fetch when the link is already known, then again
// in `saveLinkWithMaterial`. The inner block ends before the fetch so that a slow page does not
// hold up other users of the library.
LinkSaveAnswer saveLinkAddress(const fs::path& root, std::string_view title, std::string_view address,
                               std::string_view source) {
    if (!isWeb(trimmed(address))) return {};
    {
        LibraryStore store(root);
        LibraryLine::Guard line(root);
        Manifest manifest = store.readManifest();
        if (auto found = findSavedLink(address, manifest))
            if (auto token = stagePending(root, manifest, *found,
                                          linkPending(title, address, source, std::nullopt, {}, std::nullopt)))
                return {std::nullopt, true, std::move(token)};
    }
    // The page is read without the line; a save of the same address meanwhile is caught again below.
    LinkMaterial material = linkMaterial(root, address);
    return saveLinkWithMaterial(root, title, address, source, std::nullopt, {}, std::nullopt, material);
}

LinkSaveAnswer beginLinkSave(const fs::path& root, std::string_view title, std::string_view address,
                             const std::optional<std::string>& board, bool withCover) {
    const std::string trimmedAddress = trimmed(address);
    auto parsed = WebAddress::parse(trimmedAddress);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty())
        return {};
    LibraryItem item;
    {
        LibraryStore store(root);
        LibraryLine::Guard line(root);
        Manifest manifest = store.readManifest();
        // Saved at once when something was filled in, because the held-back path below returns
        // without saving the manifest.
        if (FilePrint::fillMissing(root / "files", manifest)) store.save(manifest);
        if (auto found = findSavedLink(trimmedAddress, manifest))
            if (auto token = stagePending(root, manifest, *found,
                                          linkPending(title, trimmedAddress, "Pasted", board, {}, std::nullopt)))
                return {std::nullopt, true, std::move(token)};
        item = newLink(newItemIdInLibrary(root), title, trimmedAddress, "Pasted", board);
        if (board) addMissingNames(manifest.folders, {*board});
        manifest.items.push_back(item);
        store.save(manifest);
    }
    // Started only after the item is saved and the line is free: the worker finds the card by its
    // id in the saved list, and would return with nothing done if it came first.
    LinkPreviews::shared().start(root, item.id, withCover);
    return {item, false, std::nullopt};
}

// Fetches one cover candidate and writes its thumbnail; storing the returned name in the item is
// left to the caller. A relative candidate is resolved against the page, and if the page's address
// does not parse the candidate must be a whole address itself.
std::optional<std::string> saveLinkCover(const fs::path& root, const std::string& id, std::string_view candidate,
                                         std::string_view pageAddress) {
    auto base = WebAddress::parse(pageAddress);
    auto resolved = base ? base->resolved(trimmed(candidate)) : WebAddress::parse(trimmed(candidate));
    if (!resolved) return std::nullopt;
    auto result = LiveWeb::fetchMedia(resolved->text(), pageAddress);
    auto* media = std::get_if<LiveWeb::Media>(&result);
    if (!media) return std::nullopt;
    return keepCover(root, id, *media);
}

void fetchCoverAgain(const fs::path& root, const std::string& id) {
    std::optional<std::string> address;
    // The list every walk of the library shares: a pass over a library's links asks for each one, and
    // a parse of a large list each time held a second copy of it for as long as the pass ran.
    const std::shared_ptr<const Manifest> list = LibraryReading::sharedList(root);
    for (const auto& item : list->items)
        if (item.id == id && item.kind == "link" && !item.deleted && !item.rare().previewImage) address = item.url;
    if (!address || !isWeb(*address)) return;
    auto page = LiveWeb::get(*address, {{"User-Agent", std::string(LiveWeb::kBrowserUserAgent)}}, LiveWeb::kPageBytes,
                             LiveWeb::kPageSeconds);
    auto* reply = std::get_if<LiveWeb::Reply>(&page);
    if (!reply || reply->status < 200 || reply->status > 299) return;
    std::optional<std::string> cover;
    // The assignment in the condition is intended: the loop stops at the first cover kept.
    // Candidates are resolved against the final address, which after a redirect differs from the
    // saved one.
    for (const auto& candidate : LiveWeb::coverCandidates(reply->body, reply->finalAddress))
        if ((cover = saveLinkCover(root, id, candidate, reply->finalAddress))) break;
    if (!cover) return;
    LibraryStore store(root);
    LibraryLine::Guard line(root);
    if (!store.fillLinkPreview(id, std::nullopt, std::nullopt, cover)) {
        std::error_code error;
        fs::remove(root / "thumbs" / *cover, error); // the link went or got a cover meanwhile
    }
}

// Fills a saved link from its page in three stages: look up the address, fetch and write files
// without the line, then read the manifest again under the line and change the item. Any failure
// before the last stage returns with the item untouched.
void completeFromPage(const fs::path& root, const std::string& id) {
    std::optional<std::string> address;
    std::string title;
    {
        LibraryReading reading(root);
        for (const auto& item : reading.manifest().items)
            if (item.id == id && item.kind == "link" && !item.deleted && item.url && isWeb(*item.url)) {
                address = item.url;
                title = item.title;
            }
    }
    if (!address) return;
    // One byte more than the limit is asked for, to tell a body that just fits from one that was
    // cut. With a limit of 100, a body of 100 is whole and one of 101 is too long.
    auto fetched = LiveWeb::get(*address,
                                {{"User-Agent", std::string(LiveWeb::kBrowserUserAgent)},
                                 {"Accept", "text/html,application/xhtml+xml,image/*,video/*;q=0.9,*/*;q=0.8"}},
                                LiveWeb::kPageBytes + 1, LiveWeb::kPageSeconds);
    auto* reply = std::get_if<LiveWeb::Reply>(&fetched);
    if (!reply || reply->status < 200 || reply->status > 299) return;

    LinkMaterial material;
    material.id = id;
    std::string type;
    // Parameters are dropped and letter case is levelled: "Text/HTML; charset=utf-8" becomes
    // "text/html". Without the header the type stays empty.
    if (auto found = reply->headers.find("content-type"); found != reply->headers.end())
        type = asciiLowercased(trimmed(found->second.substr(0, found->second.find(';'))));
    // Textual types are never tried as media. The test for "xml" also catches "image/svg+xml",
    // which therefore takes the page path.
    const bool textual =
        type.starts_with("text/") || type.find("json") != std::string::npos || type.find("xml") != std::string::npos;
    auto extension = textual ? std::nullopt : LiveWeb::mediaExtension(reply->body, type, reply->finalAddress);
    if (extension && KnownExtensions::isPictureOrVideo(*extension)) {
        // The address was a picture or a clip all along. A page is read only as far as a page's
        // limit; a picture or clip longer than that is fetched again, whole, as media.
        if (static_cast<std::int64_t>(reply->body.size()) > LiveWeb::kPageBytes) {
            auto whole = LiveWeb::fetchMedia(reply->finalAddress);
            auto* media = std::get_if<LiveWeb::Media>(&whole);
            if (!media) return;
            reply->body = std::move(media->bytes);
            extension = media->extension;
        }
        if (reply->body.empty()) return;
        LibraryItem fields;
        fields.id = id;
        material.media = keepMediaFile(root, reply->body, *extension, webImageTitle(reply->finalAddress), fields);
        if (!material.media) return;
    } else {
        if (static_cast<std::int64_t>(reply->body.size()) > LiveWeb::kPageBytes)
            reply->body.resize(LiveWeb::kPageBytes);
        // Handing over the body keeps `linkMaterial` from fetching the page again. It gathers
        // under a fresh id, so the id is put back and the cover file renamed below.
        material = linkMaterial(root, reply->finalAddress, std::move(reply->body));
        material.id = id;
        if (material.previewImage) {
            // Named after the item it belongs to.
            const std::string name = id + std::string(kPreviewSuffix);
            std::error_code error;
            if (*material.previewImage != name)
                fs::rename(root / "thumbs" / *material.previewImage, root / "thumbs" / name, error);
            // If the rename failed there is no file under the item's name, so the link goes
            // without a cover.
            material.previewImage = error ? std::nullopt : std::optional<std::string>(name);
        }
    }

    LibraryStore store(root);
    LibraryLine::Guard line(root);
    // Read afresh, since the list may have changed while the page was being fetched; writing back
    // an older copy would undo those changes.
    Manifest manifest = store.readManifest();
    // Of several items with the id, the last.
    LibraryItem* item = nullptr;
    for (std::size_t at = manifest.items.size(); at-- > 0;)
        if (std::as_const(manifest.items)[at].id == id) {
            item = &manifest.items.changing(at);
            break;
        }
    // The kind is checked as well, so an item that has meanwhile become a picture or clip is not
    // overwritten.
    if (!item || item->deleted || item->kind != "link") {
        // Put in the Trash (or gone) while its page was read: it stays as it is.
        removeThumbs(root, material);
        return;
    }
    // The address as saved, not the one reached after redirects, because a guessed title was made
    // from the saved one.
    const std::string pageAddress = *address;
    if (material.html) applyPageText(*material.html, *item, pageAddress, material.previewImage);
    if (const auto& media = material.media) {
        const bool pageClip = material.html.has_value();
        item->kind = media->kind;
        item->file = media->file;
        item->bytes = media->bytes;
        item->size = media->size;
        item->format = media->format;
        item->hash = media->hash;
        item->width = media->width;
        item->height = media->height;
        item->animated = media->animated;
        if (!pageClip) {
            item->url.reset();
            item->makeRare().previewImage.reset();
            if (isGuessedTitle(item->title, pageAddress)) item->title = webImageTitle(pageAddress);
        }
    }
    store.save(manifest);
}

} // namespace roza::LinkSaves
