/*
 * Recognises addresses of a few sites by their shape and works out what can be had from them:
 * larger picture copies, X post ids and media, Figma keys and names. Text given as an address
 * first passes webAddress, so anything but http or https with a host yields nothing. For an X
 * post, xPostId gives the id, xEmbedRecordAddress builds the address of its record, and
 * xEmbedMedia reads the record after the caller has fetched it. Nothing here uses the network or
 * keeps state that changes between calls.
 */
#include "intake/SiteRules.h"

#include "base/JSONParser.h"
#include "base/Text.h"
#include "base/WebAddress.h"
#include "intake/FormText.h"
#include "intake/KnownExtensions.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace roza {

namespace {

// Empty parts are dropped, so "/a//b/" gives "a" and "b", and the positions callers test count
// only parts that hold text.
std::vector<std::string> pathParts(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = path.find('/', at);
        const std::size_t stop = slash == std::string::npos ? path.size() : slash;
        if (stop > at) parts.push_back(path.substr(at, stop - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return parts;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits are checked before std::stoi, which throws on text that is no number. A
        // stray "%", as in "50%" or "%zz", is kept as it stands.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    // Checked only once all bytes are in place, because one character can span several escapes:
    // "%C3%A9" is a single letter.
    return validUtf8(out);
}

bool isHost(const WebAddress& address, std::initializer_list<std::string_view> hosts) {
    if (!address.host) return false;
    std::string_view host = *address.host;
    if (host.starts_with("www.")) host.remove_prefix(4);
    return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

std::optional<WebAddress> webAddress(std::string_view text) {
    auto parsed = WebAddress::parse(trimmed(text));
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host || parsed->host->empty())
        return std::nullopt;
    return parsed;
}

} // namespace

std::vector<std::string> largerPictureCopies(std::string_view text) {
    auto address = webAddress(text);
    if (!address) return {};
    std::vector<std::string> copies;
    if (address->host == "i.pinimg.com") {
        // Pinterest serves a pin's picture in sizes named by the first path part ("236x", "736x",
        // "140x140_RS"); "originals" holds the picture as it was pinned.
        static const std::regex sized("^/[0-9]+x[0-9]*(_[A-Za-z0-9]+)?/(.+)$");
        std::smatch match;
        // "/236x/ab/cd.jpg" becomes "/originals/ab/cd.jpg". An address already under "/originals/"
        // does not match and gives no copy.
        if (std::regex_match(address->path, match, sized)) {
            WebAddress original = *address;
            original.path = "/originals/" + match[2].str();
            copies.push_back(original.text());
        }
    } else if (address->host == "pbs.twimg.com" && address->path.starts_with("/media/")) {
        // X names a picture's size in its "name" query item; "orig" is the picture as posted.
        std::vector<std::string> items;
        bool hadName = false, wasOriginal = false;
        std::string query = address->query.value_or("");
        std::size_t at = 0;
        while (at <= query.size() && !query.empty()) {
            const std::size_t amp = query.find('&', at);
            std::string item = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
            if (item.starts_with("name=")) {
                hadName = true;
                wasOriginal = item == "name=orig";
                // The item is rewritten where it stands and the others keep their order:
                // "format=jpg&name=small" becomes "format=jpg&name=orig".
                item = "name=orig";
            }
            if (!item.empty()) items.push_back(item);
            if (amp == std::string::npos) break;
            at = amp + 1;
        }
        // An address that already asks for "orig" gives no copy, since the result would be the
        // same picture again.
        if (!wasOriginal) {
            if (!hadName) items.push_back("name=orig");
            WebAddress original = *address;
            std::string joined;
            for (const auto& item : items) joined += (joined.empty() ? "" : "&") + item;
            original.query = joined;
            copies.push_back(original.text());
        }
    }
    return copies;
}

std::optional<std::string> xPostId(std::string_view text) {
    auto address = webAddress(text);
    if (!address || !isHost(*address, {"x.com", "twitter.com", "mobile.twitter.com", "mobile.x.com"}))
        return std::nullopt;
    const auto parts = pathParts(address->path);
    // The expected path is "/<user>/status/<id>"; parts after the id, such as "/photo/1", are
    // ignored.
    if (parts.size() < 3 || parts[1] != "status") return std::nullopt;
    const std::string& id = parts[2];
    if (id.empty() || id.size() > 20 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return id;
}

// Writes id / 1e15 * pi in base 36 with 11 places after the point, then drops the point and all
// zeros. The id 1000000000000000 gives pi itself, "3.53i..." in base 36, so its token starts
// "353i". Ids beyond 2^53 may be rounded, as the sum is done in doubles.
std::string xEmbedToken(std::string_view postId) {
    double id = 0;
    for (char c : postId)
        if (c >= '0' && c <= '9') id = id * 10 + (c - '0');
    double value = id / 1e15 * M_PI;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    double whole = std::floor(value);
    double fraction = value - whole;
    std::string integer;
    while (whole >= 1) {
        const double digit = std::fmod(whole, 36);
        // The remainders come lowest digit first, so each goes in at the front: 37 gives "1", then
        // "1" again, for "11".
        integer.insert(integer.begin(), digits[static_cast<int>(digit)]);
        whole = std::floor(whole / 36);
    }
    std::string text = integer.empty() ? "0" : integer;
    text += '.';
    for (int i = 0; i < 11; ++i) {
        fraction *= 36;
        const double digit = std::floor(fraction);
        // The clamp keeps the index inside the digit table whatever the floating-point arithmetic
        // yields.
        text += digits[std::clamp(static_cast<int>(digit), 0, 35)];
        fraction -= digit;
    }
    std::string token;
    for (char c : text)
        if (c != '0' && c != '.') token += c;
    // Only zeros were written, as for the id "0", so a stand-by letter keeps the token from being
    // empty.
    return token.empty() ? "x" : token;
}

std::string xEmbedRecordAddress(std::string_view postId) {
    return "https://cdn.syndication.twimg.com/tweet-result?" +
           formQuery({{"id", std::string(postId)}, {"lang", "en"}, {"token", xEmbedToken(postId)}});
}

// Lists the video clips first, highest bitrate first, then the pictures in the order of the
// record. A record that does not parse, or holds no media list, gives an empty list.
std::vector<std::string> xEmbedMedia(std::string_view recordJSON) {
    JSONParser parser;
    auto root = parser.parse(recordJSON);
    if (!root || !root->isObject()) return {};
    std::vector<std::pair<double, std::string>> clips;
    std::vector<std::string> pictures;
    auto details = root->member("mediaDetails");
    if (details && details->isArray()) {
        for (const auto& media : details->elements()) {
            // An entry with video information contributes its MP4 clips only; its own picture
            // address is not listed, even when no clip is usable.
            if (auto info = media.member("video_info"); info && info->isObject()) {
                if (auto variants = info->member("variants"); variants && variants->isArray())
                    for (const auto& variant : variants->elements()) {
                        auto type = variant.member("content_type");
                        auto url = variant.member("url");
                        if (!type || type->string() != "video/mp4" || !url || !url->string()) continue;
                        auto bitrate = variant.member("bitrate");
                        // A clip without a bitrate counts as 0 and sorts last: 256000, none,
                        // 832000 come out as 832000, 256000, none.
                        clips.emplace_back(bitrate && bitrate->number() ? *bitrate->number() : 0,
                                           std::string(*url->string()));
                    }
            } else if (auto picture = media.member("media_url_https"); picture && picture->string()) {
                pictures.push_back(std::string(*picture->string()) + "?name=orig");
            }
        }
    }
    // The stable sort leaves clips of equal bitrate in the order the record lists them.
    std::stable_sort(clips.begin(), clips.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (auto& clip : clips) out.push_back(std::move(clip.second));
    for (auto& picture : pictures) out.push_back(std::move(picture));
    return out;
}

std::optional<FigmaLink> figmaLinkInfo(std::string_view text) {
    auto address = webAddress(text);
    if (!address || !isHost(*address, {"figma.com"})) return std::nullopt;
    const auto parts = pathParts(address->path);
    static constexpr std::string_view kinds[] = {"design", "file", "proto", "board", "slides", "deck", "site", "make"};
    if (parts.size() < 2 || std::find(std::begin(kinds), std::end(kinds), parts[0]) == std::end(kinds))
        return std::nullopt;
    const std::string& key = parts[1];
    // Only letters and digits pass, which lets figmaThumbnailAddress put the key into a path
    // without escaping it.
    if (key.size() < 10 || key.size() > 64 ||
        !std::all_of(key.begin(), key.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    FigmaLink link{key, std::nullopt};
    if (parts.size() >= 3) {
        // Figma writes a file's name into its address with "-" for each blank, so " - " becomes "---".
        std::string slug = percentDecoded(parts[2]);
        // The control character holds the place of "---" while single dashes turn into blanks;
        // otherwise its dashes would be lost as well. "My-File---Draft" ends as "My File - Draft".
        std::string name = replacingAll(replacingAll(slug, "---", "\x01"), "-", " ");
        name = trimmed(replacingAll(name, "\x01", " - "));
        if (!name.empty()) link.name = name;
    }
    return link;
}

std::string figmaThumbnailAddress(std::string_view key) {
    return "https://www.figma.com/file/" + std::string(key) + "/thumbnail";
}

std::optional<std::string> mediaExtensionOfAddress(std::string_view text) {
    auto address = webAddress(text);
    if (!address) return std::nullopt;
    const auto parts = pathParts(address->path);
    if (parts.empty()) return std::nullopt;
    const std::string last = asciiLowercased(percentDecoded(parts.back()));
    const std::size_t dot = last.rfind('.');
    // A last part that only starts with a dot, such as ".jpg", is a name without an extension.
    // Only the path is looked at, so an extension in the query does not count.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    const std::string extension = last.substr(dot);
    if (KnownExtensions::isPictureOrVideo(extension)) return extension;
    return std::nullopt;
}

bool isVideoExtension(std::string_view extension) { return KnownExtensions::isVideo(extension); }

// True for a web address that none of the picture, video and X post rules claims. Figma links are
// not asked about, so they answer true as well; text that is no web address answers false.
bool savesLinkFirst(std::string_view text) {
    if (!webAddress(text)) return false;
    return !mediaExtensionOfAddress(text) && largerPictureCopies(text).empty() && !xPostId(text);
}

} // namespace roza
