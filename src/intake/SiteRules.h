#pragma once

// What the program knows of particular sites: where a larger copy of a sized picture lives, which
// addresses are X posts (whose clip is found through the post's embed record), and what a Figma
// address names. Everything else is read from pages like any other site's.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// The addresses of larger copies of a site's sized picture, best first; empty for any other address.
// A Pinterest "/236x/…" picture gives its "/originals/…" copy; an X picture its "name=orig" copy.
std::vector<std::string> largerPictureCopies(std::string_view address);

// The post id of an X (or Twitter) post address ("/someone/status/123"), or nothing.
std::optional<std::string> xPostId(std::string_view address);
// The token the embed record of a post asks for: (id / 10^15 × π) in base 36 with 11 fraction
// digits, every "0" and the point removed; "x" when nothing is left.
std::string xEmbedToken(std::string_view postId);
// The address of a post's embed record.
std::string xEmbedRecordAddress(std::string_view postId);
// The media addresses an embed record names, best first: the clip's MP4 copies by falling bit rate,
// then the pictures at their original size.
std::vector<std::string> xEmbedMedia(std::string_view recordJSON);

struct FigmaLink {
    std::string key;
    std::optional<std::string> name; // from the address's third path part
    bool operator==(const FigmaLink&) const = default;
};
// For an address on Figma's web host (with or without "www.") whose first path part names a file
// kind ("design", "file", "proto", "board", "slides", "deck", "site", "make") and whose second is a
// key of 10 to 64 letters and digits: the key and the file name ("Roza---V2" reads "Roza - V2").
std::optional<FigmaLink> figmaLinkInfo(std::string_view address);
// The file's thumbnail address on Figma's web host.
std::string figmaThumbnailAddress(std::string_view key);

// True only for an http or https address that parses, with a host, that is not the address of a
// media file, has no larger copy of a site's picture and is not a video post: such an address is
// saved as a link at once and its page read afterwards.
bool savesLinkFirst(std::string_view text);
inline bool looksLikeWebAddress(std::string_view text) { return savesLinkFirst(text); }

// The extension (lower case, with its dot) of the address's last path part when it names a picture
// or a video; else nothing.
std::optional<std::string> mediaExtensionOfAddress(std::string_view address);
// Whether a media extension (lower case, with its dot) is one of a video.
bool isVideoExtension(std::string_view extension);

} // namespace roza
