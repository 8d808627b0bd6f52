// The bridge's routes: what one request that passed the head check does to the library.

#include "base/Digest.h"
#include "base/JSONParser.h"
#include "base/Text.h"
#include "bridge/Bridge.h"
#include "bridge/DragOffers.h"
#include "intake/FilePrint.h"
#include "intake/Importer.h"
#include "intake/LinkKey.h"
#include "intake/LinkSaves.h"
#include "intake/SaveThumbnails.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"

#include <algorithm>
#include <future>
#include <mutex>

namespace roza {

namespace {

// A static inside a function is built on first use, so the lock exists even for a caller that runs
// during the program's static initialization. It guards the entry below.
std::mutex& boardOfferLock() {
    static std::mutex lock;
    return lock;
}

// Empty until setBoardOfferEntry fills it. Read or change it with boardOfferLock held.
Bridge::BoardOfferEntry& boardOfferEntry() {
    static Bridge::BoardOfferEntry entry;
    return entry;
}

// Built once and shared; capture and captureLink return copies of it for a repeat. It carries no
// id, because no new item was made.
const Bridge::Reply& alreadySaved() {
    static const Bridge::Reply answer{
        200, JSONValue::object(JSONObject::fromMembers(
                 {{"ok", JSONValue::boolean(true)}, {"status", JSONValue::string("already saved")}}))};
    return answer;
}

Bridge::Reply savedAnswer(const LibraryItem& item) {
    return {200, JSONValue::object(JSONObject::fromMembers({{"ok", JSONValue::boolean(true)},
                                                            {"status", JSONValue::string("saved")},
                                                            {"id", JSONValue::string(item.id)},
                                                            {"title", JSONValue::string(item.title)}}))};
}

// A missing member and one that is not text look the same to callers. Empty text is still a value,
// so callers to whom it means "none" must turn it into that themselves.
std::optional<std::string> textMember(const JSONValue& body, std::string_view key) {
    const JSONValue* value = body.valueForKey(key);
    if (!value || !value->stringValue()) return std::nullopt;
    return *value->stringValue();
}

// "source" when present (its text, else the fallback), else "pageUrl" the same way, else the fallback.
std::string sourceOf(const JSONValue& body, const std::string& fallback) {
    // The first key present decides, even when it holds no text: {"source": 5, "pageUrl": "x"}
    // gives the fallback, not "x".
    for (const std::string_view key : {"source", "pageUrl"})
        if (const JSONValue* value = body.valueForKey(key))
            return value->stringValue() ? *value->stringValue() : fallback;
    return fallback;
}

// An empty folder name means no board, the same as no name at all.
std::optional<std::string> boardOf(const JSONValue& body) {
    auto folder = textMember(body, "folder");
    if (folder && folder->empty()) return std::nullopt;
    return folder;
}

JSONValue foldersBody(const Manifest& manifest) {
    JSONValue::Array folders;
    folders.reserve(manifest.folders.size());
    for (const auto& name : manifest.folders) folders.push_back(JSONValue::string(name));
    return JSONValue::object(
        JSONObject::fromMembers({{"ok", JSONValue::boolean(true)}, {"folders", JSONValue::array(std::move(folders))}}));
}

// The encoded folders answer of a cached list, made once while that list stays the cached one (it
// is not held alive for it).
std::shared_ptr<const std::string> foldersAnswer(const std::shared_ptr<const Manifest>& manifest) {
    // Lists are compared by identity, not by content. Once the remembered list is gone, the weak
    // pointer locks to null and cannot equal the caller's list, even if a new one was given the
    // same memory.
    static std::mutex lock;
    static std::weak_ptr<const Manifest> answered;
    static std::shared_ptr<const std::string> answer;
    {
        std::lock_guard guard(lock);
        if (answer && answered.lock() == manifest) return answer;
    }
    // Encoding runs outside the lock so that other requests need not wait for it. Two threads may
    // both encode; the later one is remembered, and each returns the answer for its own list.
    auto made = std::make_shared<const std::string>(foldersBody(*manifest).encoded());
    std::lock_guard guard(lock);
    answered = manifest;
    answer = made;
    return made;
}

} // namespace

// A change reaches the next offer; one already under way works with the copy it took.
void Bridge::setBoardOfferEntry(BoardOfferEntry entry) {
    std::lock_guard guard(boardOfferLock());
    boardOfferEntry() = std::move(entry);
}

// The order of the tests is the rule here: /ping and /mcp are answered before the origin and token
// checks, and every route below them has passed both. A new route that touches the library belongs
// below the token check.
Bridge::Reply Bridge::route(Request request) const {
    try {
        const std::string_view path = request.path();
        const bool get = request.method == "GET", post = request.method == "POST";
        if (get && path == "/ping") return {200, pingAnswer()};
        if (path == "/mcp") return mcp ? mcp(request) : failure(404, "unknown");
        // A request without an Origin header goes on to the token check; one that names an origin
        // must come from a browser extension, so a web page's https origin gets 403.
        if (const auto origin = header("Origin", request); origin && !origin->starts_with("chrome-extension://"))
            return refusal(403, "bad origin");
        if (!tokenMatches(token_, header("X-Roza-Token", request))) return refusal(401, "bad token");

        if (get && path == "/library/folders") {
            const auto root = library();
            if (!root) return failure(503, "read only");
            // The board names only: the cached list's answer when the file is unchanged, else one reading.
            if (auto cached = ReadMemory::shared().cachedManifest(*root / LibraryReading::kListName))
                return {200, std::nullopt, foldersAnswer(cached)};
            return {200, foldersBody(LibraryReading(*root).manifest())};
        }
        if (post && path == "/capture") return capture(request);
        if (post && path == "/drag/offer") {
            // An unreadable body counts as an empty object, so the offer is still put, with
            // nothing in it, and answered ok.
            const JSONValue body = JSONValue::decode(request.body).value_or(JSONValue::object({}));
            std::vector<std::string> urls;
            if (const JSONValue* list = body.valueForKey("urls"); list && list->arrayValue())
                for (const JSONValue& element : *list->arrayValue())
                    if (element.stringValue())
                        if (std::string url = trimmed(*element.stringValue()); !url.empty())
                            urls.push_back(std::move(url));
            // The single address goes first unless the list has it already: "c" with [a, b] gives
            // [c, a, b], while "b" leaves [a, b] in its order.
            if (auto one = textMember(body, "url")) {
                std::string url = trimmed(*one);
                if (!url.empty() && std::find(urls.begin(), urls.end(), url) == urls.end())
                    urls.insert(urls.begin(), std::move(url));
            }
            auto html = textMember(body, "html");
            if (html && html->empty()) html.reset();
            // Absent, non-text and empty sources all come out as no source.
            std::optional<std::string> source = sourceOf(body, "");
            if (source->empty()) source.reset();
            DragOffers::shared().put(std::move(urls), std::move(html), std::move(source));
            return {200, JSONValue::object(JSONObject::fromMembers({{"ok", JSONValue::boolean(true)}}))};
        }
        if (post && path == "/boards/import") return offerBoards(request);
        if (post && path == "/capture/link") return captureLink(request);
        // A known path with the wrong method also ends here, such as GET on /capture.
        return failure(404, "unknown");
    } catch (...) {
        // A save that failed: the library stays as the intake left it.
        return {500, std::nullopt};
    }
}

// The request is taken by reference to be emptied: its body is parsed in place and then reused or
// released, so the caller must not read it afterwards. Failures are answered 413 for size, 500 for
// an unreadable body, 503 without a library, 502 for the media and 415 when the intake keeps
// nothing.
Bridge::Reply Bridge::capture(Request& request) const {
    // The whole body is measured, not the picture. Base64 spends four characters on three bytes,
    // so a body of 100 MiB carries at most about 75 MiB of media.
    if (static_cast<std::int64_t>(request.body.size()) > kMostMediaBytes) return failure(413, "too large");
    // A capture's body may be 100 MiB: it is read in place, and its data address is decoded from
    // the parser's own copy into the body's room, so at most about twice the body is held at a time.
    MediaResult media;
    JSONValue body;
    std::optional<std::filesystem::path> root;
    {
        // The parser must outlive `dataUrl`, which is a view into its text; hence the decoding
        // happens inside this block, while the other members are copied out to be used after it.
        JSONParser parser;
        const auto parsed = parser.parseInPlace(request.body);
        if (!parsed) return {500, std::nullopt}; // answered as a failed save is
        JSONObject members;
        std::optional<std::string_view> dataUrl;
        for (const auto& [key, element] : parsed->members()) {
            // Held as a view and left out of `members`, so that the largest value is not copied
            // once more. When it is not text, the capture falls back to "url" through
            // mediaFromBody.
            if (key == "dataUrl") {
                dataUrl = element.string();
                continue;
            }
            members.set(std::string(key), element.value());
        }
        // Asked before decoding or fetching, so that no such work is done when there is no library
        // to save into.
        root = library();
        if (!root) return failure(503, "read only");
        body = JSONValue::object(std::move(members));
        if (dataUrl) {
            media = decodeDataAddress(*dataUrl, std::move(request.body));
        } else {
            // Swapping with an empty string gives the memory back, which clear() need not do,
            // before a fetched file takes up its own.
            std::string().swap(request.body);
            media = mediaFromBody(body);
        }
    }
    if (const auto* error = std::get_if<std::string>(&media)) return failure(502, *error);
    const std::string title = textMember(body, "title").value_or("capture");
    const std::string source = sourceOf(body, "Imported");
    const auto board = boardOf(body);

    Media& found = std::get<Media>(media);
    // A picture's thumbnails are drawn from its bytes while they are hashed and saved, and written
    // once the save has named its file.
    std::future<std::optional<SaveThumbnails::DrawnThumbnails>> drawing;
    // The task reads `found` by reference, so its bytes must not be changed or moved until it
    // ends. If something below throws, the future of std::async waits for the task when it is
    // destroyed, and `media`, declared earlier, is destroyed after that.
    if (SaveThumbnails::drawsFromBytes(found.extension))
        drawing = std::async(std::launch::async,
                             [&found] { return SaveThumbnails::drawThumbnails(found.bytes, found.extension); });
    // Hashed before the library's line is taken, so that a large file does not keep other savers
    // waiting.
    const std::string digest = sha256Hex(found.bytes);
    const Importer importer(*root);
    Importer::SaveResult saved;
    {
        LibraryLine::Guard line(*root);
        saved = importer.saveData(found.bytes, digest, title, source, found.extension, board);
        if (saved.item && (saved.item->kind == "image" || saved.item->kind == "video") && !saved.item->converting) {
            // This waits for the drawing while the line is held. When no drawing was started, or
            // it came to nothing, the thumbnail is made from the saved file instead.
            const auto drawn = drawing.valid() ? drawing.get() : std::nullopt;
            if (drawn)
                SaveThumbnails::keepThumbnails(*root, saved.item->file, *drawn);
            else
                importer.thumbnailURLForSave(saved.item->file);
        }
    }
    // A repeat's held-back save stays: the intake has handed it to the window, whose repeat-save
    // question keeps or replaces it.
    if (!saved.item) return saved.alreadySaved ? alreadySaved() : failure(415, "not a media type Roza keeps");
    // Told after the line is released, and just for an item that was saved; a repeat returns
    // above.
    host_->saved(*saved.item, *root, true);
    return savedAnswer(*saved.item);
}

Bridge::Reply Bridge::captureLink(const Request& request) const {
    const std::optional<JSONValue> body = JSONValue::decode(request.body);
    if (!body) return {500, std::nullopt};
    const auto root = library();
    if (!root) return failure(503, "read only");
    const std::string title = textMember(*body, "title").value_or("Link");
    // A missing address becomes empty text, which takes the branch for unusable addresses below
    // and ends as 400.
    const std::string address = textMember(*body, "url").value_or("");
    const std::string source = sourceOf(*body, address);
    const auto board = boardOf(*body);

    // The page is fetched before anything of the library is locked.
    const LinkMaterial material = LinkSaves::linkMaterial(*root, address);
    std::optional<LibraryItem> item;
    bool heldBack = false;
    {
        LibraryLine::Guard line(*root);
        const std::string trimmedAddress = trimmed(address);
        if (trimmedAddress.empty() || !address.starts_with("http")) {
            // The material may have brought thumbnails with it. No item will own them here, so
            // they are removed; `item` stays empty and leads to the 400 below.
            LinkSaves::removeThumbs(*root, material);
        } else {
            const LibraryStore store(*root);
            // Read while the line is held, so the position found below still fits the list when
            // the held-back save is staged. Prints that were filled in are saved at once, whatever
            // becomes of the link.
            Manifest manifest = store.readManifest();
            if (FilePrint::fillMissing(*root / "files", manifest)) store.save(manifest);
            if (const auto position = findSavedLink(address, manifest)) {
                PendingSave save;
                save.title = title;
                save.source = source;
                save.folder = board;
                save.url = trimmedAddress;
                // Staged, the held-back save is the window's to settle (the intake tells it).
                if (LinkSaves::stagePending(*root, manifest, *position, save)) {
                    LinkSaves::removeThumbs(*root, material);
                    heldBack = true;
                }
            }
            // Reached for a new address, and also for a repeat that could not be staged, which is
            // then saved as an item of its own.
            if (!heldBack) item = LinkSaves::saveLink(*root, material, address, title, source, board);
        }
    }
    if (heldBack) return alreadySaved();
    if (!item) return failure(400, "invalid link url");
    host_->saved(*item, *root, false);
    return savedAnswer(*item);
}

// The import itself belongs to the entry set through setBoardOfferEntry; this method checks the
// request and shapes the answer. An unreadable body gets 400 here, where captureLink answers 500.
Bridge::Reply Bridge::offerBoards(const Request& request) const {
    const std::optional<JSONValue> body = JSONValue::decode(request.body);
    if (!body) return failure(400, "unreadable");
    const auto root = library();
    if (!root) return failure(503, "read only");
    // The entry is copied under the lock and called without it. A long import therefore does not
    // block setBoardOfferEntry, and an entry that calls it does not deadlock.
    BoardOfferEntry entry;
    {
        std::lock_guard guard(boardOfferLock());
        entry = boardOfferEntry();
    }
    if (!entry) return failure(409, "This copy of Roza can't import boards");
    auto answer = entry(*body, *root);
    // Text from the entry is its reason for refusing and is passed on as the message.
    if (const auto* refused = std::get_if<std::string>(&answer)) return failure(409, *refused);
    JSONObject reply = JSONObject::fromMembers({{"ok", JSONValue::boolean(true)}});
    const JSONObject& record = std::get<JSONObject>(answer);
    // Only these three members are passed on, and only as text: a record with "id": "x" and
    // "count": 3 is answered with ok and the id.
    for (const std::string_view key : {"id", "status", "board"})
        if (const JSONValue* value = record.find(key); value && value->stringValue())
            reply.set(std::string(key), *value);
    return {200, JSONValue::object(std::move(reply))};
}

} // namespace roza
