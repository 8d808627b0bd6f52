/*
 * Saves what was dropped on the program and reports it as saved, duplicate or nothing. Dropped
 * files go straight to the importer; any other drop is tried as a series of materials, from link
 * or picture addresses through carried picture bytes to a plain link, and the first that is saved
 * or recognised as a repeat ends the series. Repeats held back by the link and web saves are found
 * by comparing the pending ids with a list taken before the saving began. Slow gathering from the
 * web is done before the library's line is taken, and the line is held just for the writes.
 */
#include "UI/Drag/DropImporter.h"

#include "base/Digest.h"
#include "base/JSONValue.h"
#include "base/Text.h"
#include "bridge/Capture.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/LinkSaves.h"
#include "intake/LiveWeb.h"
#include "intake/SiteRules.h"
#include "library/LibraryFilter.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "UI/Notch/plain/NotchRules.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace fs = std::filesystem;

namespace roza {

namespace {

bool isWebAddress(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

bool isDropAddress(std::string_view text) { return isWebAddress(text) || text.starts_with("data:image/"); }

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The address trimmed of spaces and tabs, appended when it is an address of a drop and new.
void appendAddress(std::vector<std::string>& addresses, std::string_view text) {
    std::string address = DropRead::trimmedOfSpaces(text);
    // The empty test comes first because `front` needs a character. Repeats are compared as exact
    // text, so two spellings of one page both stay.
    if (address.empty() || address.front() == '#' || !isDropAddress(address) || contains(addresses, address)) return;
    addresses.push_back(std::move(address));
}

// A link's title: the alt text when not blank, else the address's host, else "Link".
std::string titleFor(std::string_view address, const std::optional<std::string>& alt) {
    std::string title = Capture::linkTitle(address, alt);
    return title.empty() ? std::string("Link") : title;
}

// The import of one or more files as a drop saves them: prints first, the missing prints of the
// library's items filled, thumbnails made, the duplicates told to the notice sink.
ImportFilesResult importDropped(const fs::path& root, const std::vector<std::string>& paths,
                                const std::optional<std::string>& board) {
    ImportFilesOptions options;
    options.board = board;
    options.fillMissingPrints = true;
    return Importer(root).importFilesAndFinish(paths, std::move(options));
}

} // namespace

std::vector<std::string> DropOutcome::tokens() const {
    // An outcome that is no duplicate gives an empty list.
    std::vector<std::string> tokens;
    if (const auto* duplicate = duplicateCase())
        for (const auto& hit : duplicate->hits) tokens.push_back(hit.token);
    return tokens;
}

std::string dropFailureText(const std::vector<std::string>& names) {
    if (names.empty()) return "Couldn't save that drop";
    std::optional<std::string> extension;
    const std::string& first = names.front();
    // The last dot counts, so "archive.tar.gz" gives ".gz", while a name like ".profile" has its
    // only dot in front and gives no extension.
    if (const auto dot = first.rfind('.'); dot != std::string::npos && dot != 0) {
        const std::string candidate = first.substr(dot);
        const bool plain = std::all_of(candidate.begin() + 1, candidate.end(), [](char c) {
            // The cast matters: `isalnum` is undefined for the negative values a plain char can
            // hold.
            return static_cast<unsigned char>(c) < 0x80 && std::isalnum(static_cast<unsigned char>(c));
        });
        // The size includes the dot, so one to nine letters or digits pass: ".jpeg" does, a lone
        // "." does not. Anything else falls back to the wording without an extension.
        if (candidate.size() >= 2 && candidate.size() <= 10 && plain) {
            extension = asciiLowercased(candidate);
        }
    }
    if (names.size() == 1)
        return extension ? "Couldn't import that " + *extension + " file" : "Couldn't import that file";
    const std::string count = std::to_string(names.size());
    return extension ? "Couldn't import " + count + " " + *extension + " files" : "Couldn't import " + count + " files";
}

std::string savedFilesText(const std::vector<LibraryItem>& items) {
    const std::size_t count = items.size();
    const auto inAll = static_cast<std::size_t>(std::count_if(
        items.begin(), items.end(), [](const LibraryItem& item) { return scopeShowsUnnarrowed(item.kind); }));
    const std::string counted = "Saved " + std::to_string(count);
    // Two items that both show in All read "Saved 2 to All"; three of which two show there read
    // "Saved 3, 2 of them to All".
    if (inAll == count) return count < 2 ? std::string("Saved to All") : counted + " to All";
    if (count == 1) return NotchRules::savedLine(items.front().kind, std::nullopt);
    if (inAll == 0) return counted;
    return counted + ", " + std::to_string(inAll) + " of them to All";
}

std::vector<DuplicateHit> DropImporter::newPendingHits(const std::vector<std::string>& before) {
    std::vector<DuplicateHit> hits;
    // Whatever is pending now but was not in `before` is taken as held back by this drop. The hits
    // carry a token and nothing more.
    for (const auto& id : PendingSaves::shared().ids())
        if (!contains(before, id)) {
            DuplicateHit hit;
            hit.token = id;
            hits.push_back(std::move(hit));
        }
    return hits;
}

std::vector<LibraryItem> DropImporter::placeOnFolder(std::vector<LibraryItem> items,
                                                     const std::optional<std::string>& board) const {
    // Without a board, or with nothing saved, the store is left untouched.
    if (!board || items.empty()) return items;
    std::set<std::string> ids;
    for (const auto& item : items) ids.insert(item.id);
    {
        // The line is held for the store update alone and let go at the end of this block.
        LibraryLine::Guard line(root);
        LibraryStore(root).updateItems(
            ids, JSONValue::object(JSONObject::fromMembers({{"folder", JSONValue::string(*board)}})));
    }
    // The copies in hand are changed to match the store, so the outcome reports the items on their
    // board.
    for (auto& item : items) item.folder = board;
    return items;
}

DropImporter::Result DropImporter::saveFiles(const std::vector<std::string>& paths,
                                             const std::optional<std::string>& board) const {
    ImportFilesResult imported = importDropped(root, paths, board);
    Result result;
    result.wasFiles = true;
    // Copied and not moved, because the failure text below still reads the list. Names turned away
    // are reported even when other files were saved.
    result.skipped = imported.turnedAway;
    // Saved items take precedence over duplicates: with two files saved and one repeated, the
    // outcome is saved, and the duplicates are not part of it.
    if (!imported.items.empty())
        result.outcome = DropOutcome::saved(std::move(imported.items));
    else if (!imported.duplicates.empty())
        result.outcome = DropOutcome::duplicate(std::move(imported.duplicates));
    else
        result.outcome = DropOutcome::nothing(dropFailureText(imported.turnedAway));
    return result;
}

std::vector<DropOutcome> DropImporter::saveEachFile(const std::vector<std::string>& paths,
                                                    const std::optional<std::string>& board) const {
    // All paths go through one import, and its answer is then split up again so that the outcomes
    // stand in the order of `paths`, one for each.
    const ImportFilesResult imported = importDropped(root, paths, board);
    std::vector<DropOutcome> outcomes;
    for (const auto& path : paths) {
        const auto item = std::find_if(imported.items.begin(), imported.items.end(),
                                       [&](const LibraryItem& saved) { return saved.rare().originPath == path; });
        if (item != imported.items.end()) {
            outcomes.push_back(DropOutcome::saved({*item}));
            continue;
        }
        const auto held = std::find(imported.duplicatePaths.begin(), imported.duplicatePaths.end(), path);
        // The two duplicate lists are read side by side: the path's place in one is the place of
        // its hit in the other. The bound below guards against a shorter list of hits.
        const auto position = std::size_t(held - imported.duplicatePaths.begin());
        if (held != imported.duplicatePaths.end() && position < imported.duplicates.size()) {
            outcomes.push_back(DropOutcome::duplicate({imported.duplicates[position]}));
            continue;
        }
        // Files turned away are listed by name and not by path, so the name is looked up. A file
        // in none of the lists gets the general "Couldn't save that drop".
        const std::string name = fs::path(path).filename().string();
        outcomes.push_back(DropOutcome::nothing(dropFailureText(
            contains(imported.turnedAway, name) ? std::vector<std::string>{name} : std::vector<std::string>{})));
    }
    return outcomes;
}

DropImporter::Result DropImporter::save(const DropSnapshot& snapshot, const std::optional<std::string>& board) const {
    // File paths win over everything else the drop carries; addresses, text and picture bytes are
    // then not looked at.
    if (!snapshot.read.paths.empty()) return saveFiles(snapshot.read.paths, board);
    return Result{importDrop(snapshot, board), {}, false};
}

// Each numbered step either returns an outcome or falls through to the next, so the order of the
// steps is the order of preference.
DropOutcome DropImporter::importDrop(const DropSnapshot& snapshot, const std::optional<std::string>& board) const {
    const DropRead& read = snapshot.read;
    const Importer importer(root);

    // 1. The addresses: the read's, then its URL and the lines of its text, then the offer's.
    std::vector<std::string> addresses = read.uris;
    // The order of adding matters, because the first address is the one the link steps save. The
    // read's own addresses therefore stay ahead of those from the offer.
    if (read.url) appendAddress(addresses, *read.url);
    if (read.text)
        for (const auto& line : DropRead::lines(*read.text)) appendAddress(addresses, line);
    std::string offerHTML;
    std::optional<std::string> offerSource;
    if (snapshot.offer) {
        offerHTML = trimmed(snapshot.offer->html.value_or(""));
        if (snapshot.offer->source) {
            std::string source = DropRead::trimmedOfSpaces(*snapshot.offer->source);
            if (!source.empty()) offerSource = std::move(source);
        }
        for (const auto& address : snapshot.offer->urls) appendAddress(addresses, address);
    }

    // 2. The saves already held back, so that this drop's own can be told apart.
    const std::vector<std::string> pendingBefore = PendingSaves::shared().ids();

    // 3. The pictures of the HTML in use.
    const std::string html = read.html ? *read.html : offerHTML;
    // The addresses are passed along with the HTML, so a candidate can be one of them, which the
    // lone link test below relies on.
    const std::vector<std::string> candidates = pictureSources(html, addresses);
    const std::optional<std::string> alt = altText(html);

    // 4. A lone link is saved link first.
    if (!addresses.empty() && candidates == std::vector<std::string>{addresses.front()} && !snapshot.imagePath &&
        looksLikeWebAddress(addresses.front())) {
        // Here the one picture candidate is the first address itself, so it may be a page and not
        // a picture. When the answer has neither an item nor a held back save, the address goes on
        // to be tried as a picture.
        const LinkSaveAnswer begun =
            LinkSaves::beginLinkSave(root, titleFor(addresses.front(), alt), addresses.front(), board, true);
        if (begun.item) return DropOutcome::saved({*begun.item});
        if (begun.heldBack) return DropOutcome::duplicate(newPendingHits(pendingBefore));
    }

    if (!candidates.empty()) {
        // 5. An inline picture.
        bool decoded = false;
        if (candidates.front().starts_with("data:"))
            if (const auto picture = decodeDataImage(candidates.front())) {
                // Set as soon as the bytes are decoded, even if the library then refuses them, so
                // that the inline picture is not tried again as a web fetch.
                decoded = true;
                ImportFilesResult imported = importer.saveNamedData(picture->fileName, picture->bytes);
                // This save is given no board, so the items are put on it afterwards.
                if (!imported.items.empty()) return DropOutcome::saved(placeOnFolder(std::move(imported.items), board));
                if (!imported.duplicates.empty()) return DropOutcome::duplicate(std::move(imported.duplicates));
                // A picture the library does not take goes on to the drop's other material.
            }
        // 6. A picture from the web.
        if (!decoded) {
            std::optional<std::string> referer;
            if (offerSource && isWebAddress(*offerSource)) {
                referer = offerSource;
            } else {
                const auto page = std::find_if(addresses.begin(), addresses.end(), [&](const std::string& address) {
                    return isWebAddress(address) && !contains(candidates, address);
                });
                if (page != addresses.end())
                    referer = *page;
                else if (!addresses.empty() && isWebAddress(addresses.front()) &&
                         addresses.front() != candidates.front())
                    referer = addresses.front();
            }
            // The fetch comes before the line is taken, so a slow server does not keep other
            // library work waiting.
            const auto picture =
                LiveWeb::fetchPicture(candidates.front(), candidates, alt.value_or(""),
                                      referer ? std::optional<std::string_view>(*referer) : std::nullopt);
            if (picture) {
                Importer::SaveResult saved;
                {
                    LibraryLine::Guard line(root);
                    saved = importer.saveData(picture->bytes, sha256Hex(picture->bytes), picture->title, "Web",
                                              picture->extension, board);
                }
                if (saved.item) {
                    // A thumbnail is made at once for images and videos, but not while the item is
                    // still converting.
                    if ((saved.item->kind == "image" || saved.item->kind == "video") && !saved.item->converting)
                        importer.thumbnailURLForSave(saved.item->file);
                    return DropOutcome::saved({*saved.item});
                }
                // The save tells only that there was a repeat; which one is found from the pending
                // ids that are new since the drop began.
                if (saved.alreadySaved) return DropOutcome::duplicate(newPendingHits(pendingBefore));
            }
        }
    }

    // 7. The picture bytes the drag carried.
    if (snapshot.imagePath) {
        // No board goes into this import either; `placeOnFolder` sets it on the items that were
        // saved.
        ImportFilesResult imported = importDropped(root, {*snapshot.imagePath}, std::nullopt);
        if (!imported.items.empty()) return DropOutcome::saved(placeOnFolder(std::move(imported.items), board));
        if (!imported.duplicates.empty()) return DropOutcome::duplicate(std::move(imported.duplicates));
    }

    // 8. A link.
    if (std::any_of(addresses.begin(), addresses.end(), [](const std::string& a) { return isWebAddress(a); })) {
        // The first address is the one saved, whichever address passed the test; one that is no web
        // address (an inline picture) has no page to gather.
        const std::string& address = addresses.front();
        if (trimmed(address).starts_with("http")) {
            const std::string title = titleFor(address, alt);
            // The page's material is gathered before the line is taken, for the same reason as the
            // picture fetch.
            const LinkMaterial material = LinkSaves::linkMaterial(root, address);
            LinkSaveAnswer saved;
            {
                LibraryLine::Guard line(root);
                const LibraryStore store(root);
                Manifest manifest = store.readManifest();
                // Missing prints are filled in before the link is saved, and the manifest is
                // written only when that changed it. Reading, filling and saving happen under one
                // hold of the line, so no other holder can write in between.
                if (FilePrint::fillMissing(root / "files", manifest)) store.save(manifest);
                // A repeat is staged and held back there, and the material removed.
                saved =
                    LinkSaves::saveLinkWithMaterial(root, title, address, "Pasted", board, {}, std::nullopt, material);
            }
            if (saved.item) return DropOutcome::saved({*saved.item});
            if (saved.heldBack) return DropOutcome::duplicate(newPendingHits(pendingBefore));
        }
    }

    // 9. Nothing.
    DropRead said = read;
    // The message is made from a copy of the read that also has the offer's HTML and addresses, so
    // it speaks for everything that was tried.
    said.html = html.empty() ? std::nullopt : std::optional<std::string>(html);
    said.uris = addresses;
    return DropOutcome::nothing(said.nothingMessage());
}

} // namespace roza
