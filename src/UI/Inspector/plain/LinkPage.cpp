/*
 * Fetches a web page and draws from it a title and one picture cut to a card's shape.
 * fetchLinkPage() leads: it checks the reply, takes the title from the markup, then goes through
 * the page's picture addresses until one decodes. What cannot be had is left unset in the result,
 * so a failed fetch gives an empty page.
 */
#include "UI/Inspector/plain/LinkPage.h"

#include "base/Text.h"
#include "intake/HTMLText.h"
#include "intake/KnownExtensions.h"
#include "intake/LiveWeb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>

namespace roza {

namespace LinkCardRules {

std::string siteName(const WebAddress& address) {
    if (!address.host) return address.text();
    std::string_view host = *address.host;
    if (host.starts_with("www.")) host.remove_prefix(4);
    return std::string(host);
}

// Only the path is tested, in lower case, so "/Clip.MP4" is compared as "/clip.mp4". An address
// that does not parse counts as no video and stays a candidate.
bool namesVideo(std::string_view candidate) {
    const std::optional<WebAddress> address = WebAddress::parse(candidate);
    if (!address) return false;
    const std::string path = asciiLowercased(address->path);
    const std::vector<std::string>& videos = KnownExtensions::videos();
    return std::any_of(videos.begin(), videos.end(), [&](const std::string& end) { return path.ends_with(end); });
}

namespace {

// The start is held to the text's length because substr() throws when it begins past the end.
bool startsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    return startsWithIgnoringAsciiCase(text.substr(std::min(at, text.size())), word);
}

// The first "<title…>text</title>" whose text is at least one character with no "<" in it, the
// match a regular expression "<title[^>]*>([^<]+)</title>" (any case, "." across lines) finds.
std::optional<std::string_view> titleElementText(std::string_view html) {
    // In "<title></title><title>A</title>" the first element has no text, so the scan moves on and
    // finds "A". A text with another tag inside it does not match. The result is a view into html
    // and lives no longer than that does.
    for (std::size_t at = 0; at < html.size(); ++at) {
        if (html[at] != '<' || !startsWithNoCase(html, at + 1, "title")) continue;
        const std::size_t close = html.find('>', at + 6);
        if (close == std::string_view::npos) return std::nullopt; // no later start has a ">" either
        const std::size_t end = html.find('<', close + 1);
        if (end == std::string_view::npos) return std::nullopt;
        if (end > close + 1 && startsWithNoCase(html, end, "</title>")) return html.substr(close + 1, end - close - 1);
    }
    return std::nullopt;
}

} // namespace

// The title in the page's meta data wins over the title element. One of nothing but spaces counts
// as none.
std::optional<std::string> pageTitle(std::string_view html) {
    if (auto title = htmlMetaTitle(html)) return title;
    const std::optional<std::string_view> text = titleElementText(html);
    if (!text) return std::nullopt;
    std::string title = decodeHTMLEntities(trimmed(*text));
    if (title.empty()) return std::nullopt;
    return title;
}

std::optional<Picture::Pixels> cardPicture(std::string_view bytes) {
    const std::optional<Picture::Size> size = Picture::pixelSizeOfData(bytes);
    if (!size || size->width == 0 || size->height == 0) return std::nullopt;
    // Scaled while decoding to the least that still covers the widest card's picture area.
    const double areaHeight = std::round(kMostPictureWidth / kPictureAspect);
    // The larger of the two ratios makes the picture cover the area on both sides, and the cap of
    // 1 keeps small ones from being enlarged. With a width limit of 400 and an aspect of 2, say, a
    // 1000 by 1000 picture gets max(0.4, 0.2) = 0.4 and is decoded at 400 by 400.
    const double scale = std::min(1.0, std::max(kMostPictureWidth / double(size->width), areaHeight / size->height));
    Picture::DecodeOptions options;
    options.maxWidth = std::max(1, int(std::lround(size->width * scale)));
    options.maxHeight = std::max(1, int(std::lround(size->height * scale)));
    options.keepAlpha = true;
    std::optional<Picture::Pixels> pixels = Picture::decodeData(bytes, options);
    if (!pixels || pixels->width <= 0 || pixels->height <= 0) return std::nullopt;
    int width = pixels->width, height = pixels->height;
    // Only the side that is too long for the aspect is cut. In the same example the height falls
    // from 400 to 200, and the copy below starts at row 100 to keep the middle.
    if (width > height * kPictureAspect)
        width = std::max(1, int(std::lround(height * kPictureAspect)));
    else
        height = std::max(1, int(std::lround(width / kPictureAspect)));
    width = std::min(width, kMostPictureWidth);
    if (width == pixels->width && height == pixels->height) return pixels;
    Picture::Pixels cropped;
    cropped.width = width;
    cropped.height = height;
    cropped.bands = pixels->bands;
    cropped.data.resize(std::size_t(width) * height * pixels->bands);
    const int left = (pixels->width - width) / 2, top = (pixels->height - height) / 2;
    // Bytes in one cropped row. Rows are copied one at a time because the source rows are longer
    // when the sides are cut.
    const std::size_t row = std::size_t(width) * pixels->bands;
    for (int y = 0; y < height; ++y) std::memcpy(cropped.data.data() + y * row, pixels->pixel(left, top + y), row);
    return cropped;
}

} // namespace LinkCardRules

LinkPage fetchLinkPage(std::string_view address) {
    LinkPage page;
    const auto answer = LiveWeb::get(address, {{"User-Agent", std::string(LiveWeb::kBrowserUserAgent)}},
                                     LiveWeb::kPageBytes, LiveWeb::kPageSeconds);
    const auto* reply = std::get_if<LiveWeb::Reply>(&answer);
    // An error status or a body that is not valid UTF-8 ends here, before the markup is searched.
    if (!reply || reply->status < 200 || reply->status > 299 || !isValidUtf8(reply->body)) return page;
    page.title = LinkCardRules::pageTitle(reply->body);
    // Pictures are named relative to the page where it was found, after any redirect.
    const std::string& where = reply->finalAddress.empty() ? std::string(address) : reply->finalAddress;
    std::size_t tried = 0;
    for (const std::string& candidate : LiveWeb::pagePictures(reply->body, where)) {
        if (LinkCardRules::namesVideo(candidate)) continue;
        // Videos are skipped above without using up a try. With a limit of 3, the fourth other
        // candidate finds tried at 3 and stops the loop before it is fetched.
        if (tried++ == LinkCardRules::kMostPictureTries) break;
        auto media = LiveWeb::fetchMedia(candidate, where);
        // A picture that was fetched but does not decode leaves page.picture unset, and the loop
        // goes on to the next candidate.
        if (const auto* got = std::get_if<LiveWeb::Media>(&media))
            if ((page.picture = LinkCardRules::cardPicture(got->bytes))) break;
    }
    return page;
}

} // namespace roza
