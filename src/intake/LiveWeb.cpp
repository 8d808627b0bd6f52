/*
 * Turns a web address into a page, a picture or a clip, and finds the picture addresses that a
 * page names. Fetches run through get, which follows redirects and hands each hop to the
 * process-wide fetcher; unless it is replaced, that is a LiveWeb, whose fetch makes one guarded
 * connection. The media functions build on fetchMedia, trying candidate addresses in order until
 * one yields bytes of a known kind. Failures come back as text or an empty optional, so a caller
 * can go on to its next candidate. The installed fetcher is the only state shared between calls.
 */
#include "intake/LiveWeb.h"

#include "base/Clock.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "intake/HTMLText.h"
#include "intake/SiteRules.h"
#include "library/ItemTexts.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"

#include <algorithm>
#include <mutex>

namespace roza {

using namespace std::string_view_literals;

namespace {

// Guards the pointer that installed() hands out, not the fetcher behind it: a fetcher may be
// running on several threads at once while the lock is free.
std::mutex sharedLock;
// Gives a reference to the one slot, so callers must hold sharedLock for as long as they read or
// write through it. The slot is filled with a LiveWeb on first use.
std::shared_ptr<WebFetching>& installed() {
    static std::shared_ptr<WebFetching> fetcher = std::make_shared<LiveWeb>();
    return fetcher;
}

// Compares the scheme as written, in lower case only, and does not parse the rest; an address that
// passes can still be refused by get.
bool isWeb(std::string_view address) { return address.starts_with("http://") || address.starts_with("https://"); }

// The content type without its parameters, in lower case.
std::string contentTypeOf(const std::map<std::string, std::string>& headers) {
    // The lookup relies on header names already being in lower case, as get leaves them. A missing
    // header gives an empty type, which fetchMedia lets through to be judged by bytes and address.
    auto found = headers.find("content-type");
    if (found == headers.end()) return {};
    std::string type = asciiLowercased(trimmed(found->second));
    // With no semicolon, find gives npos and substr keeps the whole text. "Image/PNG ; q=1" is
    // lowered, cut to "image/png " and trimmed again to "image/png", the form the type table
    // needs.
    return trimmed(type.substr(0, type.find(';')));
}

// Tells the kind from the leading bytes. The signs are string_view literals because several hold
// zero bytes, which a plain C string would end at.
std::optional<std::string> extensionOfBytes(std::string_view b) {
    const auto at = [&](std::size_t offset, std::string_view sign) {
        // The size test must come first: substr throws when its offset lies past the end, and
        // short or empty bodies do reach this.
        return b.size() >= offset + sign.size() && b.substr(offset, sign.size()) == sign;
    };
    if (at(0, "\x89PNG\r\n\x1a\n"sv)) return ".png";
    if (at(0, "\xFF\xD8\xFF"sv)) return ".jpg";
    if (at(0, "GIF87a"sv) || at(0, "GIF89a"sv)) return ".gif";
    if (at(0, "RIFF"sv) && at(8, "WEBP"sv)) return ".webp";
    if (at(0, "RIFF"sv) && at(8, "AVI "sv)) return ".avi";
    if (at(0, "II*\0"sv) || at(0, "MM\0*"sv)) return ".tiff";
    // Two letters are a weak sign that ordinary text could begin with, so a minimum length is
    // asked for as well.
    if (at(0, "BM"sv) && b.size() >= 26) return ".bmp";
    if (at(0, "\0\0\1\0"sv) && b.size() >= 22) return ".ico";
    if (at(0, "%PDF-"sv)) return ".pdf";
    if (at(0, "8BPS"sv)) return ".psd";
    if (at(0, "FLV\x01"sv)) return ".flv";
    if (at(0, "\0\0\x01\xBA"sv)) return ".mpg";
    // WebM and Matroska share this opening sign; the word "webm" within the first 64 bytes tells
    // them apart, and without it the file counts as ".mkv".
    if (at(0, "\x1A\x45\xDF\xA3"sv)) return b.substr(0, 64).find("webm") != std::string_view::npos ? ".webm" : ".mkv";
    // In this family bytes 4 to 7 read "ftyp" and bytes 8 to 11 hold the brand, hence the 12 byte
    // minimum. Brands are compared in lower case and may be padded with spaces, as in "qt  ". A
    // brand not listed counts as ".mp4".
    if (at(4, "ftyp"sv) && b.size() >= 12) {
        const std::string brand = asciiLowercased(b.substr(8, 4));
        if (brand == "avif" || brand == "avis") return ".avif";
        if (brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "hevc") return ".heic";
        if (brand == "mif1" || brand == "msf1") return ".heif";
        if (brand == "qt  ") return ".mov";
        if (brand.starts_with("3gp")) return ".3gp";
        if (brand.starts_with("3g2")) return ".3g2";
        if (brand == "m4v ") return ".m4v";
        return ".mp4";
    }
    return std::nullopt;
}

// Matches exactly, so the type must come in lower case and without parameters, as contentTypeOf
// gives it. A type outside the table, such as "application/octet-stream", gives none and leaves
// the choice to the address.
std::optional<std::string> extensionOfContentType(std::string_view type) {
    static const std::pair<std::string_view, std::string_view> table[] = {
        {"image/png", ".png"},        {"image/apng", ".png"},
        {"image/jpeg", ".jpg"},       {"image/jpg", ".jpg"},
        {"image/pjpeg", ".jpg"},      {"image/gif", ".gif"},
        {"image/webp", ".webp"},      {"image/avif", ".avif"},
        {"image/heic", ".heic"},      {"image/heif", ".heif"},
        {"image/bmp", ".bmp"},        {"image/tiff", ".tiff"},
        {"image/x-icon", ".ico"},     {"image/vnd.microsoft.icon", ".ico"},
        {"video/mp4", ".mp4"},        {"video/quicktime", ".mov"},
        {"video/webm", ".webm"},      {"video/x-m4v", ".m4v"},
        {"video/3gpp", ".3gp"},       {"video/3gpp2", ".3g2"},
        {"video/x-matroska", ".mkv"}, {"video/x-msvideo", ".avi"},
        {"video/x-flv", ".flv"},      {"video/mpeg", ".mpg"},
        {"video/ogg", ".ogv"},        {"video/mp2t", ".mts"},
        {"video/x-ms-wmv", ".wmv"}};
    for (const auto& [name, extension] : table)
        if (type == name) return std::string(extension);
    return std::nullopt;
}

// Keeps the first place of a repeated address, so a list in order of preference stays in that
// order. Empty addresses are dropped.
void addUnique(std::vector<std::string>& list, std::string address) {
    if (!address.empty() && std::find(list.begin(), list.end(), address) == list.end())
        list.push_back(std::move(address));
}

// The page's own picture addresses (no site rules), resolved against the page, in order.
std::vector<std::string> namedPictures(std::string_view html, std::string_view pageAddress) {
    std::vector<std::string> found;
    // When the page's address cannot be parsed there is no base, and only links that are absolute
    // by themselves survive.
    auto base = WebAddress::parse(pageAddress);
    const auto add = [&](std::string_view written) {
        // Attribute text may carry entities: "p.jpg?a=1&amp;b=2" has to become "p.jpg?a=1&b=2"
        // before it is resolved, or the request would ask for another address.
        const std::string link = trimmed(decodeHTMLEntities(written));
        if (link.empty()) return;
        std::optional<WebAddress> resolved = base ? base->resolved(link) : WebAddress::parse(link);
        // Drops links that cannot be fetched over the web, such as inline "data:" pictures.
        if (resolved && (resolved->scheme == "http" || resolved->scheme == "https")) found.push_back(resolved->text());
    };
    for (const char* key : {"og:image:secure_url", "og:image", "twitter:image:src", "twitter:image"})
        if (auto content = htmlMetaContent(html, key)) add(*content);
    for (const auto& tag : htmlTags(html, "link")) {
        auto rel = tag.attributes.find("rel");
        auto href = tag.attributes.find("href");
        if (rel != tag.attributes.end() && href != tag.attributes.end() &&
            asciiLowercased(trimmed(rel->second)) == "image_src")
            add(href->second);
    }
    for (const auto& tag : htmlTags(html, "img")) {
        auto srcset = tag.attributes.find("srcset");
        // An img without a srcset adds nothing here; its src is not read.
        if (srcset == tag.attributes.end()) continue;
        // "a.jpg 1x, b.jpg 2x": each entry is an address and an optional size word.
        const std::string set = decodeHTMLEntities(srcset->second);
        std::size_t at = 0;
        while (at < set.size()) {
            // Splits at a comma followed by a space, not at every comma, since addresses may hold
            // commas themselves: "a,b.jpg 1x, c.jpg 2x" gives "a,b.jpg" and "c.jpg".
            const std::size_t comma = set.find(", ", at);
            std::string entry = trimmed(set.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            // Cuts the size word off at the first blank; an entry without one is kept whole,
            // because find_first_of then gives npos.
            if (!entry.empty()) add(entry.substr(0, entry.find_first_of(" \t\n")));
            if (comma == std::string::npos) break;
            at = comma + 2;
        }
    }
    std::vector<std::string> unique;
    for (auto& address : found) addUnique(unique, std::move(address));
    return unique;
}

} // namespace

bool LiveWeb::Media::isVideo() const { return isVideoExtension(extension); }

std::shared_ptr<WebFetching> LiveWeb::shared() {
    std::lock_guard guard(sharedLock);
    return installed();
}

// Passing null puts a fresh LiveWeb in place, so shared() never hands out an empty pointer. Calls
// already under way keep the fetcher they took.
std::shared_ptr<WebFetching> LiveWeb::setShared(std::shared_ptr<WebFetching> fetcher) {
    std::lock_guard guard(sharedLock);
    // The move leaves the slot empty until the next line fills it; both happen under the lock, so
    // no other thread sees the gap.
    auto previous = std::move(installed());
    installed() = fetcher ? std::move(fetcher) : std::make_shared<LiveWeb>();
    return previous;
}

// Reports any HTTP status as a response, redirects and errors included; judging the status is left
// to get and its callers. A WebError means a refusal or a failed transport.
WebResult LiveWeb::fetch(const WebRequest& request) {
    auto address = WebAddress::parse(request.url);
    if (!address || (address->scheme != "http" && address->scheme != "https")) return WebError{std::string(kRefused)};
    // The guard's look-up, once: the connection goes to exactly these addresses, so a name cannot
    // answer a public address for the check and a private one for the fetch.
    const auto allowed = NetGuard::current().allowedAddresses(*address);
    if (!allowed) return WebError{std::string(kRefused)};
    Http::Request http;
    for (const auto& one : *allowed) http.pinnedAddresses.push_back(one.text());
    http.method = request.method;
    http.url = address->text();
    http.headers = request.headers;
    http.timeoutSeconds = request.timeoutSeconds;
    http.maxBytes = std::max<std::int64_t>(0, request.maxBytes);
    auto result = Http::perform(http);
    if (auto* error = std::get_if<Http::Error>(&result)) return WebError{error->description};
    auto& response = std::get<Http::Response>(result);
    return WebResponse{response.status, std::move(response.headers), std::move(response.body)};
}

std::variant<LiveWeb::Reply, std::string> LiveWeb::get(std::string_view text, const Headers& headers,
                                                       std::int64_t byteLimit, double timeLimitSeconds) {
    auto current = WebAddress::parse(text);
    if (!current) return std::string(kRefused);
    // Taken once, so that a replacement made during a chain of redirects does not split it between
    // two fetchers.
    const auto fetcher = shared();
    const double deadline = monotonicSeconds() + timeLimitSeconds;
    const std::int64_t limit = std::max<std::int64_t>(0, byteLimit);
    for (int hop = 0;; ++hop) {
        // Checked on every hop and apart from the check in LiveWeb::fetch, so the guard also
        // covers a replaced fetcher and a redirect that leads to a refused address.
        if (NetGuard::current().blocks(*current)) return std::string(kRefused);
        // Each hop gets only what is left of the whole allowance: with 30 seconds given and 12
        // spent on the first hop, the second may take 18.
        const double remaining = deadline - monotonicSeconds();
        if (remaining <= 0) return std::string("The request timed out.");
        WebResult result = fetcher->fetch(WebRequest{current->text(), "GET", headers, remaining, limit});
        if (auto* error = std::get_if<WebError>(&result)) return error->description;
        auto& response = std::get<WebResponse>(result);
        std::map<std::string, std::string> lowered;
        // Lowered names make the "location" and "content-type" lookups independent of the server's
        // spelling. Names that differ only in case fall together, and the last one read wins.
        for (auto& [name, value] : response.headers) lowered[asciiLowercased(name)] = std::move(value);
        auto location = lowered.find("location");
        // A status in this range without a "location" is no redirect to follow; it is returned as
        // an ordinary reply, which the callers here reject by its status.
        if (response.status >= 300 && response.status <= 399 && location != lowered.end()) {
            // Hops count from 0, so six requests are possible: the first and five redirects. A
            // redirect in the sixth answer is refused.
            if (hop >= kMostRedirects) return std::string(kRefused);
            auto next = current->resolved(trimmed(location->second));
            if (!next) return std::string(kRefused);
            current = std::move(next);
            continue;
        }
        // Holds the limit even when the fetcher gives more than it was asked for. For fetchMedia
        // the cut is still one byte over its maximum, so the body is still seen as too large.
        if (static_cast<std::int64_t>(response.body.size()) > limit)
            response.body.resize(static_cast<std::size_t>(limit));
        return Reply{response.status, std::move(lowered), std::move(response.body), current->text()};
    }
}

std::optional<std::string> LiveWeb::fetchPage(std::string_view address) {
    auto result = get(address, {{"User-Agent", std::string(kBrowserUserAgent)}}, kPageBytes, kPageSeconds);
    auto* reply = std::get_if<Reply>(&result);
    if (!reply || reply->status < 200 || reply->status > 299) return std::nullopt;
    return std::move(reply->body);
}

// The bytes are asked first since a server's label can be wrong: a PNG sent as "image/jpeg" is
// kept as ".png".
std::optional<std::string> LiveWeb::mediaExtension(std::string_view bytes, std::string_view contentType,
                                                   std::string_view address) {
    if (auto fromBytes = extensionOfBytes(bytes)) return fromBytes;
    if (auto fromType = extensionOfContentType(contentType)) return fromType;
    return mediaExtensionOfAddress(address);
}

LiveWeb::MediaResult LiveWeb::fetchMedia(std::string_view address, std::optional<std::string_view> referer) {
    if (!address.starts_with("http")) return std::string("not a web address");
    Headers headers = {{"User-Agent", std::string(kBrowserUserAgent)}, {"Accept", "image/*,video/*"}};
    // A referring page that is not a web address, such as a local file, is left out of the
    // request.
    if (referer && isWeb(*referer)) headers.emplace_back("Referer", std::string(*referer));
    // One byte past the limit, so that a longer body shows itself and is refused rather than kept cut.
    auto result = get(address, headers, kMostMediaBytes + 1, 30);
    if (auto* failure = std::get_if<std::string>(&result)) return *failure;
    auto& reply = std::get<Reply>(result);
    if (reply.status < 200 || reply.status > 299) return "http " + std::to_string(reply.status);
    if (static_cast<std::int64_t>(reply.body.size()) > kMostMediaBytes) return std::string("too large");
    const std::string type = contentTypeOf(reply.headers);
    // Judged by the declared type before the bytes are looked at, so a web page sent in place of a
    // picture fails here. "image/svg+xml" contains "xml" and fails too.
    if (type.starts_with("text/") || type.find("json") != std::string::npos || type.find("xml") != std::string::npos)
        return "not media: " + type;
    if (reply.body.empty()) return std::string("empty");
    auto extension = mediaExtension(reply.body, type, reply.finalAddress);
    // A redirect may lead to an address without an ending: when ".../clip.mp4" answers from
    // ".../d/81", the address first asked for can still tell the kind.
    if (!extension) extension = mediaExtensionOfAddress(address);
    if (!extension) return "not media: " + type;
    return Media{std::move(reply.body), *extension, reply.finalAddress};
}

std::vector<std::string> LiveWeb::mediaCandidates(std::string_view address) {
    std::vector<std::string> candidates;
    for (auto& copy : largerPictureCopies(address)) addUnique(candidates, std::move(copy));
    const std::string given(address);
    // The larger copies may include the given address itself. Removing it and adding it at the end
    // makes it the last resort, tried once.
    candidates.erase(std::remove(candidates.begin(), candidates.end(), given), candidates.end());
    if (!given.empty()) candidates.push_back(given);
    return candidates;
}

LiveWeb::MediaResult LiveWeb::fetchFirstMedia(std::string_view address) {
    std::vector<std::string> candidates;
    // For a post only the media in its record are tried, never the post's own address. If the
    // record cannot be read, the list stays empty and the answer is "no url".
    if (auto post = xPostId(address)) {
        // An X post's page is script; its clip and pictures are named by the post's embed record.
        auto record =
            get(xEmbedRecordAddress(*post), {{"User-Agent", std::string(kBrowserUserAgent)}}, kPageBytes, kPageSeconds);
        if (auto* reply = std::get_if<Reply>(&record); reply && reply->status >= 200 && reply->status <= 299)
            candidates = xEmbedMedia(reply->body);
    } else if (isWeb(trimmed(address))) {
        candidates = mediaCandidates(trimmed(address));
    }
    if (candidates.empty()) return std::string("no url");
    MediaResult last = std::string("no url");
    for (const auto& candidate : candidates) {
        // Each try has its own 30 second allowance, so a long list of failing candidates can take
        // many times that.
        last = fetchMedia(candidate);
        if (std::holds_alternative<Media>(last)) return last;
    }
    return last;
}

std::optional<LiveWeb::Media> LiveWeb::tryMedia(std::string_view address, const std::vector<std::string>& candidates) {
    std::vector<std::string> list = {std::string(address)};
    int extra = 0;
    for (const auto& candidate : candidates) {
        // Only candidates that are added count towards the three; skipped ones do not. With the
        // address itself, at most four fetches are made.
        if (extra == 3) break;
        if (!isWeb(candidate) || candidate == address) continue;
        list.push_back(candidate);
        ++extra;
    }
    for (const auto& one : list) {
        auto result = fetchMedia(one);
        if (auto* media = std::get_if<Media>(&result)) return std::move(*media);
    }
    return std::nullopt;
}

std::optional<LiveWeb::Picture> LiveWeb::fetchPicture(std::string_view first,
                                                      const std::vector<std::string>& candidates,
                                                      std::string_view titleHint,
                                                      std::optional<std::string_view> referer) {
    std::vector<std::string> list = candidates;
    // An address already among the candidates keeps its place there instead of being moved to the
    // front or tried twice.
    if (!first.empty() && std::find(list.begin(), list.end(), first) == list.end())
        list.insert(list.begin(), std::string(first));
    const auto titled = [&](Media media, std::optional<std::string> pageTitle) {
        // The title is settled before the bytes are moved out of media. A hint of blanks counts as
        // none; any other hint is used as written.
        std::string title =
            trimmed(titleHint).empty() ? pageTitle.value_or(webImageTitle(media.address)) : std::string(titleHint);
        return Picture{std::move(media.bytes), media.extension, media.address, std::move(title)};
    };
    // All candidates are tried as direct pictures before any is read as a page, so a later direct
    // picture wins over one named by an earlier page. Clips are passed over.
    for (const auto& candidate : list) {
        auto result = fetchMedia(candidate, referer);
        if (auto* media = std::get_if<Media>(&result); media && !media->isVideo())
            return titled(std::move(*media), std::nullopt);
    }
    int pages = 0;
    for (const auto& candidate : list) {
        if (!isWeb(candidate)) continue;
        // Counts pages asked for, not pages read: a failed page uses up one of the three, while a
        // candidate that is not a web address does not.
        if (++pages > 3) break;
        auto page = get(candidate, {{"User-Agent", std::string(kBrowserUserAgent)}}, kPageBytes, kPageSeconds);
        auto* reply = std::get_if<Reply>(&page);
        if (!reply || reply->status < 200 || reply->status > 299) continue;
        std::optional<std::string> pageTitle;
        if (auto og = htmlMetaContent(reply->body, "og:title"); og && !trimmed(decodeHTMLEntities(*og)).empty())
            pageTitle = trimmed(decodeHTMLEntities(*og));
        else
            pageTitle = htmlTitle(reply->body);
        // The page's final address serves twice: relative picture links resolve against it after
        // redirects, and it is sent as the referring page, not the caller's referer.
        for (const auto& picture : pagePictures(reply->body, reply->finalAddress)) {
            auto result = fetchMedia(picture, reply->finalAddress);
            if (auto* media = std::get_if<Media>(&result); media && !media->isVideo())
                return titled(std::move(*media), pageTitle);
        }
    }
    return std::nullopt;
}

std::vector<std::string> LiveWeb::figmaPreview(std::string_view html, std::string_view address) {
    std::vector<std::string> pictures = namedPictures(html, address);
    if (auto figma = figmaLinkInfo(address)) addUnique(pictures, figmaThumbnailAddress(figma->key));
    return pictures;
}

std::vector<std::string> LiveWeb::pagePictures(std::string_view html, std::string_view pageAddress) {
    // A Figma address takes its own path, without larger copies; the file's thumbnail is added
    // last, so a page that names no picture still gives one candidate.
    if (figmaLinkInfo(pageAddress)) return figmaPreview(html, pageAddress);
    std::vector<std::string> pictures;
    // May list an address twice, as when two sizes of a picture share one larger copy. From named
    // pictures s1 and s2 with the larger copy L it gives L, s1, L, s2; coverCandidates reduces
    // that to L, s1, s2.
    for (auto& picture : namedPictures(html, pageAddress)) {
        // A sized copy of a site's picture is worth its larger copy first.
        for (auto& copy : largerPictureCopies(picture)) pictures.push_back(std::move(copy));
        // Must follow the loop above, which still reads the address that is moved away here.
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

std::vector<std::string> LiveWeb::coverCandidates(std::string_view html, std::string_view address) {
    std::vector<std::string> unique;
    for (auto& picture : pagePictures(html, address)) addUnique(unique, std::move(picture));
    return unique;
}

} // namespace roza
