#pragma once

// What a comment's link card shows of the page its address names: the site's name, and the page's
// title and picture, fetched through the guarded web fetcher (`LiveWeb`: every hop checked by the
// network guard and connected only to the address it checked), so an address on this machine or
// the local network is never asked, whoever wrote the comment. Pages and pictures are read into
// memory only. Blocking; any thread.

#include "base/WebAddress.h"
#include "platform/Picture.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

struct LinkPage {
    std::optional<std::string> title;
    // Decoded at the card's size: cropped about its middle to the card's 1.91 : 1 and at most 840
    // pixels wide (twice the widest panel), never enlarged.
    std::optional<Picture::Pixels> picture;
};

namespace LinkCardRules {
inline constexpr double kPictureAspect = 1.91;
inline constexpr int kMostPictureWidth = 840;
inline constexpr std::size_t kMostPictureTries = 3;

// The host without a leading "www.", or the whole address when it has no host.
std::string siteName(const WebAddress& address);
// Whether a picture candidate is a video address by its path's extension (a candidate that does not
// parse is not).
bool namesVideo(std::string_view candidate);
// The page's title as the card names it: its og:title, else its twitter:title (each entities decoded
// and trimmed, passed over when blank), else the first title element that holds text and no "<"
// before its "</title>" (any case): that text trimmed, entities decoded, as the page writes it (line
// breaks and runs of spaces kept); none when that leaves nothing, and none for a title left open.
std::optional<std::string> pageTitle(std::string_view html);
// Picture bytes decoded through the picture layer (its pixel cap holds) at the card's size; none
// when they do not decode.
std::optional<Picture::Pixels> cardPicture(std::string_view bytes);
} // namespace LinkCardRules

// The page's title (og:title, twitter:title, else the title element) and the first of its first
// three pictures that decodes, video addresses passed over. Nothing when the page is refused, does
// not answer 2xx within 4 MiB and 30 s, or is not UTF-8.
LinkPage fetchLinkPage(std::string_view address);

} // namespace roza
