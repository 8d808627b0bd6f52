/*
 * Turns pasted pictures, addresses and paths, and screenshots, into library items. A paste goes
 * through savePasted, whose text goes on to savePastedText and, for a web address, to
 * saveLinkText, which chooses between saving a link and saving fetched media. Slow fetching is
 * done before the library's line is taken, and reading the list, finding a repeat and saving
 * happen under it. A repeat may yield no item but the id of a held-back save, which callers
 * collect in `staged`. Screenshots take two calls: takeScreenshot returns the bytes and
 * saveScreenshot stores them.
 */
#include "bridge/Capture.h"

#include "base/Calendar.h"
#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "boards/BoardSources.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/KnownExtensions.h"
#include "intake/LinkKey.h"
#include "intake/LiveWeb.h"
#include "intake/SiteRules.h"
#include "library/ItemIds.h"
#include "library/ItemTexts.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "platform/ChildTool.h"
#include "platform/Places.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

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

// A fetched picture or video saved from its bytes, or held back when the library has the same bytes.
LinkSaveAnswer saveFetchedMedia(const fs::path& root, const LiveWeb::Media& media,
                                const std::optional<std::string>& board) {
    Importer importer(root);
    Importer::SaveResult saved;
    {
        LibraryLine::Guard line(root);
        saved = importer.saveData(media.bytes, sha256Hex(media.bytes), webImageTitle(media.address), "web",
                                  media.extension, board);
    }
    // Made after the line is released, so other savers need not wait for the drawing. An item that
    // is still converting is passed over.
    if (saved.item && (saved.item->kind == "image" || saved.item->kind == "video") && !saved.item->converting)
        importer.thumbnailURLForSave(saved.item->file);
    // An item means saved; no item with the repeat flag means the library had the bytes already,
    // and the id, if there is one, names the held-back save.
    return {saved.item, saved.alreadySaved, saved.pendingId};
}

} // namespace

// The order of the attempts matters: an ordinary page is begun as a link without looking for
// media, then media is tried unless the address is a board's, and what remains is saved as a link
// from its page.
LinkSaveAnswer saveLinkText(std::string_view text, const fs::path& root, const std::optional<std::string>& board) {
    const std::string address(text);
    const std::string title = linkTitle(address);
    if (looksLikeWebAddress(address)) return LinkSaves::beginLinkSave(root, title, address, board, true);

    // A board address is saved as a link: its page is a whole collection, not one picture to fetch.
    if (!std::holds_alternative<BoardSource>(BoardSources::recognize(address))) {
        // A failed fetch, or media with an extension the library does not know, is no error here:
        // the address goes on to be saved as a link.
        auto fetched = LiveWeb::fetchFirstMedia(address);
        if (auto* media = std::get_if<LiveWeb::Media>(&fetched); media && isKnownMediaExtension(media->extension))
            return saveFetchedMedia(root, *media, board);
    }

    // Gathered before the line is taken, because fetching can be slow. Every way out that does not
    // save the link must remove the thumbnails that came with it.
    LinkMaterial material = LinkSaves::linkMaterial(root, address);
    const std::string trimmedAddress = trimmed(address);
    if (trimmedAddress.empty() || !address.starts_with("http")) {
        LinkSaves::removeThumbs(root, material);
        // No item, no repeat and no held-back save: the address could not be used.
        return {};
    }
    LibraryStore store(root);
    // Held from reading the list to the end of the method, so no other holder of the line can
    // change the library between the search for a repeat and the save.
    LibraryLine::Guard line(root);
    Manifest manifest = store.readManifest();
    if (FilePrint::fillMissing(root / "files", manifest)) store.save(manifest);
    if (auto found = findSavedLink(address, manifest)) {
        PendingSave save;
        save.title = title;
        save.source = "Pasted";
        save.folder = board;
        save.url = trimmedAddress;
        if (auto token = LinkSaves::stagePending(root, manifest, *found, save)) {
            LinkSaves::removeThumbs(root, material);
            return {std::nullopt, true, std::move(token)};
        }
    }
    // A repeat that could not be staged also arrives here and is saved as a new item.
    return {LinkSaves::saveLink(root, material, address, title, "Pasted", board), false, std::nullopt};
}

std::optional<LibraryItem> savePasted(const Clipboard& clipboard, const Importer& importer,
                                      std::vector<std::string>* staged) {
    // A picture settles the paste: even when it turns out to be a repeat, the text is not tried.
    if (clipboard.png) {
        const std::string title = "Paste " + localTimestampText(nowToTheMillisecond());
        Importer::SaveResult saved;
        {
            LibraryLine::Guard line(importer.root);
            saved = importer.saveData(*clipboard.png, sha256Hex(*clipboard.png), title, "Pasted", ".png", std::nullopt);
        }
        // With no `staged` list the save may still be held back; the caller just does not learn
        // its id.
        if (staged && saved.pendingId) staged->push_back(*saved.pendingId);
        if (saved.item && (saved.item->kind == "image" || saved.item->kind == "video") && !saved.item->converting)
            importer.thumbnailURLForSave(saved.item->file);
        return saved.item;
    }
    if (clipboard.text) return savePastedText(*clipboard.text, importer, staged);
    return std::nullopt;
}

std::vector<std::string> screencaptureArguments(Mode mode, const std::string& path) {
    switch (mode) {
    case Mode::area:
        return {"--select", "--silent", path};
    case Mode::window:
        return {"--select", "--border", "--silent", path};
    case Mode::screen:
        break;
    }
    return {"--silent", path};
}

std::optional<std::string> takeScreenshot(Mode mode) {
    // A folder of its own (mode 0700), so that nobody can plant a link where the tool writes.
    std::string pattern = (Places::temporary() / "roza-capture-XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer itself, so the pattern must be writable and holds
    // the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    const fs::path folder = pattern;
    const fs::path file = folder / ("roza-capture-" + std::to_string(wallMillis()) + ".png");
    std::optional<std::string> bytes;
    try {
        // No time limit is given, as a person may be choosing an area. The file counts only when
        // the tool succeeded and the file is not empty.
        if (runQuietTool(std::string(kCaptureTool), screencaptureArguments(mode, file.string()), std::nullopt))
            if (auto read = readFile(file); read && !read->empty()) bytes = std::move(*read);
    } catch (...) {
        // A tool that cannot start takes no picture.
    }
    // Placed after the catch so that the folder is removed on failure too. The error code keeps a
    // failed removal from throwing and losing the picture.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return bytes;
}

std::optional<LibraryItem> saveScreenshot(const std::string& png, const Importer& importer) {
    const std::string title = "Screenshot " + localTimestampText(nowToTheMillisecond());
    Importer::SaveResult saved;
    {
        LibraryLine::Guard line(importer.root);
        saved = importer.saveData(png, sha256Hex(png), title, "", ".png", std::nullopt);
    }
    if (saved.item && (saved.item->kind == "image" || saved.item->kind == "video") && !saved.item->converting)
        importer.thumbnailURLForSave(saved.item->file);
    // A repeat yields no item and so stays silent.
    if (saved.item) playShutterSound();
    return saved.item;
}

void playShutterSound() {
    std::error_code error;
    if (!fs::exists(fs::path(kShutterSound), error)) return;
    // The thread uses constants alone and may outlive its caller. Exceptions must be caught inside
    // it, since one leaving a thread ends the program.
    std::thread([] {
        try {
            runQuietTool(std::string(kSoundPlayer), {std::string(kShutterSound)}, 10.0);
        } catch (...) {
            // No player: no sound.
        }
    }).detach();
}

std::optional<LibraryItem> savePastedText(std::string_view text, const Importer& importer,
                                          std::vector<std::string>* staged) {
    const std::string trimmedText = trimmed(text);
    if (trimmedText.empty()) return std::nullopt;
    if (trimmedText.starts_with("http://") || trimmedText.starts_with("https://")) {
        LinkSaveAnswer answer = saveLinkText(trimmedText, importer.root);
        if (staged && answer.pendingId) staged->push_back(*answer.pendingId);
        return answer.item;
    }
    const std::string path = trimmedText.starts_with("file://") ? trimmedText.substr(7) : trimmedText;
    std::error_code error;
    // System calls end a path at its first NUL, so a path containing one would be tested as a
    // different, shorter path.
    if (path.empty() || path.find('\0') != std::string::npos || !fs::exists(path, error)) return std::nullopt;
    Importer::ImportOptions options;
    options.fillMissingPrints = true;
    const auto imported = importer.importFilesAndFinish({path}, std::move(options));
    // A file the library holds already is held back as a repeat, like a picture or a link.
    if (staged)
        for (const DuplicateHit& hit : imported.duplicates) staged->push_back(hit.token);
    if (imported.items.empty()) return std::nullopt;
    // The first item stands for the whole import.
    return imported.items.front();
}

} // namespace roza::Capture
