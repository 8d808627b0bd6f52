/*
 * Keeps sync records as files on a WebDAV server: a JSON file per record in its zone's folder, a
 * separate file for an asset, and a folder of numbered logs per writer. A send empties the queues
 * in `state_`, deletes and saves the records, and then writes one log naming what it touched. A
 * fetch reads the logs it has not yet read, loads the records they name as they stand now and
 * hands them to the delegate. Requests go through `call`, which throws when the store cannot be
 * used and returns other refusals for the caller to read. Changed state goes to the delegate to be
 * kept.
 */
#include "sync/WebDavCloudKit.h"

#include "base/Digest.h"
#include "base/WebAddress.h"
#include "platform/HttpClient.h"
#include "platform/SecretStore.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

namespace roza {

namespace {

using Kind = CloudFailure::Kind;

// How long the server keeps a fresh write's ETag weak.
constexpr auto kWeakTagSpell = std::chrono::milliseconds(1100);

// With this header a PUT succeeds only where nothing stands yet; otherwise the server answers 412.
const std::vector<std::pair<std::string, std::string>> kMustBeNew = {{"If-None-Match", "*"}};

bool isSuccess(int status) { return status >= 200 && status < 300; }

// Works byte by byte, so a space becomes %20 and a slash inside a name becomes %2F and cannot add
// a level to the path.
std::string percentEncoded(std::string_view part) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : part) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string recordPath(const CloudRecord::ID& id) {
    return WebDavCloudKit::zonePath(id.zone) + percentEncoded(id.name) + ".rec";
}

std::string logFolder(std::string_view writer) { return "log/" + percentEncoded(writer) + "/"; }

// The number of a log name: the name less its last four characters, as a decimal.
std::optional<std::int64_t> logNumber(std::string_view name) {
    // "000000012.log" gives 12. The extension itself is not looked at here; a caller that cares
    // tests it.
    if (name.size() <= 4) return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - 4);
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must fill the whole name: "12a.log" stops at the "a" and gives nothing, as do a
    // negative number and one too large for 64 bits.
    if (error != std::errc() || end != digits.data() + digits.size() || number < 0) return std::nullopt;
    return number;
}

// One pass from left to right, so what a replacement yields is not decoded again: "&amp;lt;"
// becomes "&lt;" and not "<".
std::string xmlDecoded(std::string_view text) {
    static const std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&')
            for (const auto& [entity, c] : entities)
                if (text.substr(i).starts_with(entity)) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out += text[i++];
    }
    return out;
}

// The text inside each element of the local name `element` (any namespace prefix) in `xml`, in order.
std::vector<std::string_view> elementTexts(std::string_view xml, std::string_view element) {
    // The pieces are views into `xml`, which must outlive them.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        // A closing tag has its "/" right after the "<", so its name reads as empty and it is
        // passed over like an element of another name.
        const std::size_t nameEnd = xml.find_first_of(" \t\r\n/>", at + 1);
        if (nameEnd == std::string_view::npos) break;
        const std::string_view fullName = xml.substr(at + 1, nameEnd - at - 1);
        std::string_view name = fullName;
        if (const auto colon = name.find(':'); colon != std::string_view::npos) name = name.substr(colon + 1);
        const std::size_t close = xml.find('>', nameEnd);
        if (close == std::string_view::npos) break;
        // Only the tag itself is skipped, not its content, so an element nested inside others is
        // still found. A self-closed element holds no text and adds nothing to the result.
        if (name != element || xml[close - 1] == '/') {
            at = close;
            continue;
        }
        // The closing tag is searched with the prefix the opening one had: "D:href" ends at
        // "</D:href>".
        const std::size_t end = xml.find("</" + std::string(fullName) + ">", close);
        if (end == std::string_view::npos) break;
        out.push_back(xml.substr(close + 1, end - close - 1));
        at = end;
    }
    return out;
}

} // namespace

// MARK: - the place and the record form

std::string WebDavCloudKit::Place::account() const {
    // The password is filed under user and host alone, so another path on the same host finds the
    // same one. An address that cannot be parsed stands in whole for the host.
    auto parsed = WebAddress::parse(address);
    return user + "@" + (parsed && parsed->host ? *parsed->host : address);
}

std::optional<std::string> WebDavCloudKit::Place::problem() const {
    auto parsed = WebAddress::parse(address);
    if (!parsed || !parsed->host || (parsed->scheme != "https" && parsed->scheme != "http"))
        return "the record store's address is not an http or https address";
    if (parsed->user || parsed->password) return "the record store's address must not hold a user or password";
    if (parsed->scheme == "https") return std::nullopt;
    // Basic authorization is merely base64, readable by whoever sees the traffic, so plain http is
    // accepted only to this computer: "localhost", the IPv6 loopback, or an IPv4 address whose
    // first byte is 127.
    const std::string& host = *parsed->host;
    auto numeric = IPAddress::parseV4(host);
    const bool loopback = host == "localhost" || host == "[::1]" || host == "::1" ||
                          (numeric && numeric->isV4() && numeric->v4()[0] == 127);
    if (loopback) return std::nullopt;
    return "the password would go over plain HTTP to another computer: use an https address";
}

std::string WebDavCloudKit::zonePath(std::string_view zone) { return "zones/" + percentEncoded(zone) + "/"; }

// Drops the weak mark, so W/"a1" and "a1" compare as the same version. The quotes stay, because
// the tag goes back to the server in If-Match.
std::string WebDavCloudKit::tagOfETag(std::string_view etag) {
    return std::string(etag.starts_with("W/") ? etag.substr(2) : etag);
}

WebDavCloudKit::Upload WebDavCloudKit::upload(const CloudRecord& record, const std::string& writeID) {
    Upload out;
    out.recordPath = recordPath(record.id);
    std::optional<std::string> file;
    if (record.asset) {
        // The write id in the name gives each write its own asset file, so the file that the
        // standing record names is not overwritten by a save that may yet be refused.
        file = record.id.name + "." + writeID + ".file";
        out.assetPath = zonePath(record.id.zone) + percentEncoded(*file);
        out.asset = record.asset;
    }
    out.body = FolderCloudKit::Stored{record.id, record.kind, record.fields, std::nullopt, record.asset.has_value(),
                                      writeID,   file}
                   .json();
    // A record without a tag leaves this empty, which `saveRecord` turns into the condition that
    // nothing stands there yet.
    out.ifMatch = record.tag;
    return out;
}

std::optional<CloudRecord> WebDavCloudKit::readRecord(std::string_view body, std::string_view etag,
                                                      std::optional<std::string> asset) {
    auto stored = FolderCloudKit::Stored::fromJSON(body);
    // A record that says it has a file is not handed out without one; in the other direction, an
    // asset given for a record without a file is dropped.
    if (!stored || (stored->hasFile && !asset)) return std::nullopt;
    if (!stored->hasFile) asset.reset();
    return CloudRecord{std::move(stored->id), stored->kind, std::move(stored->fields), std::move(asset),
                       tagOfETag(etag)};
}

WebDavCloudKit::WebDavCloudKit(Place place, std::string mac, std::optional<std::string> state)
    : place_(std::move(place)), base_(place_.address), mac_(std::move(mac)) {
    // Request paths are appended without a leading slash, so the base must end in one.
    if (base_.empty() || base_.back() != '/') base_ += '/';
    if (auto password = SecretStore::read(kSecretService, place_.account()))
        authorization_ = "Basic " + base64Encode(place_.user + ":" + *password);
    // State that cannot be read leaves the fresh one in place, and the next fetch then begins from
    // the first logs.
    if (state)
        if (auto restored = FolderCloudKit::State::fromJSON(*state)) state_ = std::move(*restored);
}

void WebDavCloudKit::saveState() {
    if (delegate) delegate->handle({CloudEvent::StateUpdate{state_.json()}});
}

// MARK: - requests

WebDavCloudKit::Answer WebDavCloudKit::call(const std::string& method, const std::string& path, std::string body,
                                            std::vector<std::pair<std::string, std::string>> headers,
                                            std::optional<std::int64_t> readUpTo) {
    if (auto problem = place_.problem()) {
        // Shared by every store in the process, so the complaint is printed once, while each call
        // still fails.
        static std::atomic<bool> said{false};
        if (!said.exchange(true)) std::fprintf(stderr, "✗ [sync] %s: %s\n", place_.address.c_str(), problem->c_str());
        throw CloudFailure(Kind::notAuthenticated);
    }
    Http::Request request;
    request.method = method;
    request.url = base_ + path;
    request.headers = std::move(headers);
    if (authorization_) request.headers.emplace_back("Authorization", *authorization_);
    // Must come before the body is moved into the request, since the test reads it.
    if (method == "PUT" && body.empty()) request.headers.emplace_back("Content-Length", "0");
    request.body = std::move(body);
    request.timeoutSeconds = 120;
    // A caller that gives no limit does not read the body, so a long answer to it is cut without
    // being a failure; with a limit, a cut body throws below.
    request.maxBytes = readUpTo.value_or(kIgnoredAnswer);
    ++requests_;
    auto result = Http::perform(request);
    auto* response = std::get_if<Http::Response>(&result);
    if (!response) throw CloudFailure(Kind::networkUnavailable);
    // These codes are told apart before the general test for 500 and above, which would otherwise
    // make 503 and 507 plain network failures. Codes such as 404, 405, 409, 412 and 413 are
    // returned, because their meaning depends on the request.
    switch (response->status) {
    case 401:
    case 403:
        throw CloudFailure(Kind::notAuthenticated);
    case 507:
        throw CloudFailure(Kind::quotaExceeded);
    case 429:
    case 503:
        throw CloudFailure(Kind::rateLimited);
    default:
        break;
    }
    if (response->status >= 500 || response->status < 200) throw CloudFailure(Kind::networkUnavailable);
    if (response->cut && readUpTo) {
        // Printed once per method and path, though the failure is thrown each time.
        if (saidTooLong_.insert(method + " " + path).second)
            std::fprintf(stderr, "✗ [sync] %s%s answered %s with more than %lld bytes; it was not read\n",
                         base_.c_str(), path.c_str(), method.c_str(), static_cast<long long>(*readUpTo));
        throw CloudFailure(Kind::limitExceeded);
    }
    Answer answer{response->status, std::move(response->body), {}};
    if (auto etag = response->headers.find("etag"); etag != response->headers.end()) answer.etag = etag->second;
    return answer;
}

std::optional<std::vector<WebDavCloudKit::Entry>> WebDavCloudKit::list(const std::string& path) {
    static const std::string kAsk = "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\">"
                                    "<D:prop><D:getetag/></D:prop></D:propfind>";
    Answer answer =
        call("PROPFIND", path, kAsk, {{"Depth", "1"}, {"Content-Type", "application/xml"}}, kLargestListing);
    // Nothing returned means the folder is not there, unlike an empty list, which is a folder
    // without children. Other unexpected answers throw.
    if (answer.status == 404 || answer.status == 409) return std::nullopt;
    if (answer.status != 207) throw CloudFailure(Kind::networkUnavailable);
    auto here = WebAddress::parse(base_ + path);
    if (!here) return std::nullopt;
    const std::vector<std::string> ownPieces = here->pathPieces();
    std::vector<Entry> entries;
    for (const std::string_view response : elementTexts(answer.body, "response")) {
        auto hrefs = elementTexts(response, "href");
        if (hrefs.empty()) continue;
        // An href may be a full address or only a path; resolving it against the folder's own
        // address brings both to one form.
        auto address = here->resolved(xmlDecoded(hrefs.front()));
        if (!address) continue;
        std::vector<std::string> pieces = address->pathPieces();
        // Depth 1 also reports the folder itself. For a folder of pieces [dav, log], that entry
        // has two pieces and is dropped, while [dav, log, m1] has one more and is kept as "m1".
        if (pieces.size() != ownPieces.size() + 1 || !std::equal(ownPieces.begin(), ownPieces.end(), pieces.begin()))
            continue;
        auto etags = elementTexts(response, "getetag");
        entries.push_back({std::move(pieces.back()), etags.empty() ? std::string() : xmlDecoded(etags.front())});
    }
    // A name the answer gives twice is one child, asked after once.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    // Removing duplicates works on neighbours, which is why the entries are sorted first; the
    // stable sort keeps the entry that the server gave first.
    entries.erase(
        std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name == b.name; }),
        entries.end());
    return entries;
}

std::optional<CloudRecord> WebDavCloudKit::load(const CloudRecord::ID& id, bool withAsset,
                                                std::optional<std::string>* fileName, bool* missing) {
    Answer answer = call("GET", recordPath(id), {}, {}, kLargestRecordFile);
    // Tells a record that is gone from one that could not be read, since both return nothing.
    // `applyLine` relies on the difference to report a deletion only on a 404.
    if (missing) *missing = answer.status == 404;
    if (answer.status != 200) return std::nullopt;
    auto stored = FolderCloudKit::Stored::fromJSON(answer.body);
    // A record file that claims another id than its place is none of this store's.
    if (!stored || stored->id != id) return std::nullopt;
    // Set even when the asset is not asked for, so that a delete can remove the asset file too.
    if (fileName) *fileName = stored->file;
    CloudRecord record{id, stored->kind, std::move(stored->fields), std::nullopt, tagOfETag(answer.etag)};
    if (stored->hasFile && withAsset) {
        // The file name comes from the stored text, so it is checked before it becomes part of a
        // path.
        if (!stored->file || !FolderCloudKit::isSafeName(*stored->file)) return std::nullopt;
        Answer asset = call("GET", zonePath(id.zone) + percentEncoded(*stored->file), {}, {}, kLargestAsset);
        // A record whose asset cannot be had counts as unreadable and is not returned without it.
        if (asset.status != 200) return std::nullopt;
        record.asset = std::move(asset.body);
    }
    return record;
}

// MARK: - saving and deleting

std::variant<CloudRecord, CloudFailure> WebDavCloudKit::saveRecord(CloudRecord record,
                                                                   std::vector<FolderCloudKit::Line>& lines) {
    // The order matters: the asset goes up first, then the record file that names it, and the
    // replaced asset goes last. The standing record thus keeps its file until the new version is
    // confirmed.
    const CloudRecord::ID id = record.id;
    if (!FolderCloudKit::isSafeName(id.zone) || !FolderCloudKit::isSafeName(id.name))
        return CloudFailure(Kind::limitExceeded);
    if (CloudRecord::fieldBytes(record) > FolderCloudKit::kLargestRecord) return CloudFailure(Kind::limitExceeded);
    // The asset file of the version this save replaces, removed once the save holds.
    std::optional<std::string> oldFile;
    if (record.tag) {
        Answer current = call("GET", recordPath(id), {}, {}, kLargestRecordFile);
        if (current.status == 404) return CloudFailure(Kind::unknownItem);
        // Another version stands there: refused before anything goes up (the PUT's condition holds
        // the same rule against a write in between).
        if (current.status == 200 && tagOfETag(current.etag) != *record.tag)
            return CloudFailure(Kind::serverRecordChanged, tagOfETag(current.etag));
        // With another status the old file stays unknown and is not removed; the conditional PUT
        // below still decides whether the save holds.
        if (current.status == 200)
            if (auto stored = FolderCloudKit::Stored::fromJSON(current.body)) oldFile = stored->file;
    }
    const std::string writeID = uuidString();
    Upload up = upload(record, writeID);
    // Removes only the file carrying this write's id, which no other version of the record names.
    const auto dropOwnAsset = [&] {
        if (up.assetPath) call("DELETE", *up.assetPath);
    };
    if (up.assetPath) {
        Answer asset = call("PUT", *up.assetPath, *up.asset, kMustBeNew);
        // The server answers 409 when the folder a file should go into does not exist, which here
        // means the zone has not been made.
        if (asset.status == 409) return CloudFailure(Kind::zoneNotFound);
        if (asset.status == 413) return CloudFailure(Kind::limitExceeded);
        if (!isSuccess(asset.status)) return CloudFailure(Kind::networkUnavailable);
    }
    for (int attempt = 0;; ++attempt) {
        // A tagged record replaces exactly the version it was read from; an untagged one must be
        // new.
        std::vector<std::pair<std::string, std::string>> condition =
            up.ifMatch ? std::vector<std::pair<std::string, std::string>>{{"If-Match", *up.ifMatch}} : kMustBeNew;
        Answer put = call("PUT", up.recordPath, up.body, std::move(condition));
        if (isSuccess(put.status)) break;
        std::optional<CloudFailure> refusal;
        if (put.status == 409) {
            refusal = CloudFailure(Kind::zoneNotFound);
        } else if (put.status == 413) {
            refusal = CloudFailure(Kind::limitExceeded);
        } else if (put.status == 412) {
            // A 412 says only that the condition failed, so the current state is asked for to tell
            // a deleted record, a weak tag and a newer version apart.
            Answer current = call("HEAD", up.recordPath);
            if (current.status == 404) {
                refusal = CloudFailure(Kind::unknownItem);
            } else if (up.ifMatch && attempt == 0 && current.etag.starts_with("W/") &&
                       tagOfETag(current.etag) == *up.ifMatch) {
                // The version is the one this writer holds; its tag is only weak for a moment yet.
                std::this_thread::sleep_for(kWeakTagSpell);
                // If-Match compares strongly, so a weak tag fails even for the same version. One
                // pause lets it turn strong; a second 412 is reported as a conflict.
                continue;
            } else {
                refusal = CloudFailure(Kind::serverRecordChanged, tagOfETag(current.etag));
            }
        } else {
            refusal = CloudFailure(Kind::networkUnavailable);
        }
        dropOwnAsset();
        return *refusal;
    }
    // The answer to a PUT need not name the new version: read it back, and know it by the write id.
    Answer written = call("GET", up.recordPath, {}, {}, kLargestRecordFile);
    auto stored = written.status == 200 ? FolderCloudKit::Stored::fromJSON(written.body) : std::nullopt;
    if (!stored || stored->write != writeID || written.etag.empty()) {
        // Another writer's save followed this one at once: its version stands.
        dropOwnAsset();
        return CloudFailure(Kind::serverRecordChanged, tagOfETag(written.etag));
    }
    // Another name is required, so the file that the new version uses is not removed with the old
    // one.
    if (oldFile && FolderCloudKit::isSafeName(*oldFile) && oldFile != stored->file)
        call("DELETE", zonePath(id.zone) + percentEncoded(*oldFile));
    lines.push_back(FolderCloudKit::Line{id.zone, id.name, std::nullopt});
    record.tag = tagOfETag(written.etag);
    return record;
}

void WebDavCloudKit::deleteRecord(const CloudRecord::ID& id, std::vector<FolderCloudKit::Line>& lines) {
    if (!FolderCloudKit::isSafeName(id.zone) || !FolderCloudKit::isSafeName(id.name)) return;
    auto& unlogged = state_.unloggedDeletes;
    // A delete made earlier whose log line could not be written is still owed one, although the
    // record is no longer there to delete.
    const bool wasUnlogged = std::find(unlogged.begin(), unlogged.end(), id) != unlogged.end();
    std::optional<std::string> file;
    bool missing = false;
    // Read before the delete, because the record file is what names the asset file.
    load(id, false, &file, &missing);
    const bool existed = !missing && isSuccess(call("DELETE", recordPath(id)).status);
    if (existed && file && FolderCloudKit::isSafeName(*file)) call("DELETE", zonePath(id.zone) + percentEncoded(*file));
    // With nothing deleted and no line owed there is nothing to tell other machines.
    if (!existed && !wasUnlogged) return;
    std::erase(unlogged, id);
    lines.push_back(FolderCloudKit::Line{id.zone, id.name, std::nullopt});
}

void WebDavCloudKit::makeZone(const std::string& zone) {
    if (!FolderCloudKit::isSafeName(zone)) throw CloudFailure(Kind::limitExceeded);
    // The parent goes first, because MKCOL does not make missing folders above the one it is asked
    // for.
    for (const std::string& path : {std::string("zones/"), zonePath(zone)}) {
        const int status = call("MKCOL", path).status;
        // 405: the collection is there already.
        if (!isSuccess(status) && status != 405) throw CloudFailure(Kind::networkUnavailable);
    }
}

// MARK: - logs and fetching

bool WebDavCloudKit::appendLog(const std::vector<FolderCloudKit::Line>& lines) {
    if (lines.empty()) return true;
    std::string bytes;
    // Each line ends in a line feed, the last one too: the reader takes a log without it as not
    // yet whole and stops there.
    for (const auto& line : lines) bytes += line.json() + "\n";
    try {
        std::int64_t highest = 0;
        for (const auto& entry : list(logFolder(mac_)).value_or(std::vector<Entry>{}))
            if (auto number = logNumber(entry.name)) highest = std::max(highest, *number);
        // Takes the server's word as well as the state's, in case the state is behind: with 4
        // remembered and 000000007.log on the server, the next number is 8.
        state_.nextLog = std::max(state_.nextLog, highest) + 1;
        for (int attempt = 0; attempt < 4; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "%09lld.log", static_cast<long long>(state_.nextLog));
            // Written only if new, so an existing log is not replaced and a number below one
            // already read is not reused by overwriting.
            const int status = call("PUT", logFolder(mac_) + name, bytes, kMustBeNew).status;
            if (isSuccess(status)) return true;
            if (status == 409) {
                // The folders are made at the first log of a writer, and the next attempt uses the
                // same number again.
                call("MKCOL", "log/");
                call("MKCOL", logFolder(mac_));
            } else if (status == 412) {
                ++state_.nextLog; // that number is taken
            } else {
                return false;
            }
        }
    } catch (const CloudFailure&) {
        // False: the caller says the log was not written, and its records go again.
    }
    return false;
}

bool WebDavCloudKit::applyLine(const FolderCloudKit::Line& line, const std::vector<std::string>& skipped,
                               FolderCloudKit::Gathered& gathered) {
    const auto isSkipped = [&](const std::string& zone) {
        return std::find(skipped.begin(), skipped.end(), zone) != skipped.end();
    };
    // A line naming a gone zone is passed on at once, ahead of the records gathered for the end of
    // the fetch.
    if (line.gone) {
        if (!isSkipped(*line.gone) && delegate) delegate->handle({CloudEvent::ZoneDeleted{*line.gone}});
        return true;
    }
    // Lines that are incomplete, skipped or badly named count as done; returning false would hold
    // the reader at this log on each fetch.
    if (!line.zone || !line.name || isSkipped(*line.zone)) return true;
    if (!FolderCloudKit::isSafeName(*line.zone) || !FolderCloudKit::isSafeName(*line.name)) return true;
    const CloudRecord::ID id{*line.zone, *line.name};
    bool missing = false;
    // The line says only which record was touched. What is loaded is its present state, so saves
    // and deletes share one form of line, and a 404 is what makes it a deletion.
    auto record = load(id, true, nullptr, &missing);
    if (missing) {
        gathered.gone(id);
        return true;
    }
    // The record may be there but unreadable, for instance with its asset just replaced. False
    // stops this writer's logs here, to be read again at the next fetch.
    if (!record) return false;
    gathered.found(id, std::move(*record));
    return true;
}

void WebDavCloudKit::fetchChanges() {
    std::vector<std::string> skipped = delegate ? delegate->zonesFetchedByHand() : std::vector<std::string>{};
    // Progress is kept only once the whole fetch has been handed over: a fetch cut off by the network
    // reads the same logs again next time.
    std::map<std::string, std::int64_t> read = state_.read;
    std::map<std::string, std::string> readFolders = readFolders_;
    FolderCloudKit::Gathered gathered;
    for (const Entry& writer : list("log/").value_or(std::vector<Entry>{})) {
        const std::string folderTag = tagOfETag(writer.etag);
        // An unchanged folder tag saves listing that writer's logs. A server that gives no tag has
        // its folders listed each time.
        if (!folderTag.empty() && readFolders[writer.name] == folderTag) continue;
        auto logs = list(logFolder(writer.name));
        if (!logs) continue;
        std::vector<std::pair<std::int64_t, std::string>> numbered;
        for (const auto& entry : *logs)
            if (entry.name.ends_with(".log"))
                if (auto number = logNumber(entry.name)) numbered.emplace_back(*number, entry.name);
        std::sort(numbered.begin(), numbered.end());
        std::int64_t& done = read[writer.name];
        // Numbers below those already read mean the writer's logs began anew: with 12 read and 3
        // the highest present, reading starts again from 1.
        if (!numbered.empty() && numbered.back().first < done) done = 0;
        bool through = true;
        for (const auto& [number, name] : numbered) {
            if (number <= done) continue;
            Answer log = call("GET", logFolder(writer.name) + name, {}, {}, kLargestLog);
            // A log not ending in a line feed is still being written.
            if (log.status != 200 || log.body.empty() || log.body.back() != '\n') {
                // Later logs wait too, since `done` is a single number and going past this one
                // would skip it for good.
                through = false;
                break;
            }
            std::string_view rest = log.body;
            bool whole = true;
            while (whole && !rest.empty()) {
                const auto feed = rest.find('\n');
                const std::string_view piece = rest.substr(0, feed);
                rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
                if (piece.empty()) continue;
                if (auto line = FolderCloudKit::Line::fromJSON(piece)) whole = applyLine(*line, skipped, gathered);
            }
            if (!whole) {
                through = false;
                break;
            }
            // Moved on only after every line of the log went through; a log left half-way is read
            // again from its first line.
            done = number;
        }
        // Remembered only when nothing was left over, or the unchanged tag would hide the unread
        // logs from the next fetch.
        if (through) readFolders[writer.name] = folderTag;
    }
    // Handed over before the progress below is stored. A failure thrown earlier leaves both maps
    // as they were.
    CloudEvent::Fetched fetched = gathered.take();
    if ((!fetched.modified.empty() || !fetched.deleted.empty()) && delegate) delegate->handle({std::move(fetched)});
    state_.read = std::move(read);
    readFolders_ = std::move(readFolders);
    saveState();
}

// MARK: - the layer's operations

void WebDavCloudKit::addPendingSaves(const std::vector<CloudRecord::ID>& ids) {
    FolderCloudKit::appendQueued(state_.saves, ids);
    saveState();
}

void WebDavCloudKit::addPendingDeletes(const std::vector<CloudRecord::ID>& ids) {
    FolderCloudKit::appendQueued(state_.deletes, ids);
    saveState();
}

void WebDavCloudKit::sendChanges() {
    if (state_.saves.empty() && state_.deletes.empty()) return;
    // The queues are emptied before the delegate is called, so ids queued during the send land in
    // the new lists and are kept for the next one.
    const auto takenSaves = std::exchange(state_.saves, {});
    const auto takenDeletes = std::exchange(state_.deletes, {});
    std::vector<FolderCloudKit::Line> lines;
    CloudEvent::Sent sent;
    // The store stopped answering part-way: what is left waits for the next send.
    std::optional<CloudFailure> broke;
    for (const auto& id : takenDeletes) {
        try {
            if (!broke) {
                deleteRecord(id, lines);
                sent.deleted.push_back(id);
                continue;
            }
        } catch (const CloudFailure& failure) {
            broke = failure;
        }
        // Reached by the delete that broke the send and by each one after it; they go back in the
        // queue.
        FolderCloudKit::appendQueued(state_.deletes, {id});
    }
    for (const auto& id : takenSaves) {
        // The record is asked for only at its turn, so its latest form is sent. If the delegate
        // has none, the id leaves the queue without a report.
        std::optional<CloudRecord> record = delegate ? delegate->recordToSend(id) : std::nullopt;
        if (!record) continue;
        if (broke) {
            // Saves not tried after a break are reported as failed with the same reason, whereas
            // deletes are queued again.
            sent.failed[id] = *broke;
            continue;
        }
        try {
            auto result = saveRecord(std::move(*record), lines);
            if (auto* saved = std::get_if<CloudRecord>(&result))
                sent.saved.push_back(std::move(*saved));
            else
                sent.failed[id] = std::get<CloudFailure>(result);
        } catch (const CloudFailure& failure) {
            broke = failure;
            sent.failed[id] = failure;
        }
    }
    if (!appendLog(lines)) {
        std::fprintf(stderr, "✗ [sync] a send log on %s could not be written; its %zu records go again\n",
                     place_.address.c_str(), lines.size());
        FolderCloudKit::holdUnlogged(lines, takenDeletes, sent, state_.deletes, state_.unloggedDeletes);
    }
    // The result and the state are handed over before the failure is thrown, so what did succeed
    // is not forgotten.
    if (delegate) delegate->handle({std::move(sent)});
    saveState();
    if (broke) throw *broke;
}

std::map<CloudRecord::ID, CloudFailure> WebDavCloudKit::saveRecords(const std::vector<CloudRecord>& records) {
    std::map<CloudRecord::ID, CloudFailure> failures;
    // Collected because `saveRecord` needs a place for them, but not written to a log: these saves
    // are not announced to other machines that way.
    std::vector<FolderCloudKit::Line> unannounced;
    for (const auto& record : records) {
        auto result = saveRecord(record, unannounced);
        if (auto* failure = std::get_if<CloudFailure>(&result)) failures[record.id] = *failure;
    }
    return failures;
}

std::map<CloudRecord::ID, CloudRecord>
WebDavCloudKit::fetchRecords(const std::vector<CloudRecord::ID>& ids,
                             const std::optional<std::vector<std::string>>& fields) {
    std::map<CloudRecord::ID, CloudRecord> found;
    for (const auto& id : ids) {
        if (!FolderCloudKit::isSafeName(id.zone) || !FolderCloudKit::isSafeName(id.name)) continue;
        // The asset is downloaded only when whole records are wanted. Records that are missing or
        // unreadable are simply absent from the result.
        auto record = load(id, !fields, nullptr);
        if (!record) continue;
        found[id] = fields ? record->withOnlyFields(*fields) : std::move(*record);
    }
    return found;
}

std::unique_ptr<SyncCloudKit> makeCloudDatabase(const std::optional<WebDavCloudKit::Place>& store,
                                                const std::filesystem::path& folderRoot, const std::string& mac,
                                                std::optional<std::string> state) {
    // A configured WebDAV place wins; the folder is used only without one, and either store takes
    // up the saved state it is given.
    if (store) return std::make_unique<WebDavCloudKit>(*store, mac, std::move(state));
    return std::make_unique<FolderCloudKit>(folderRoot, mac, std::move(state));
}

} // namespace roza
