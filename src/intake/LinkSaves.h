#pragma once

// Saving web links into a library: the material gathered from the page before the library is
// touched (its HTML, its clip, its cover made into a thumbnail), the link-first save that lands a
// card at once, the saves that keep a page's own name, repeats held back as pending saves, and the
// covers fetched for links saved without one. The library line is never held across a web fetch.

#include "intake/PendingSaves.h"
#include "library/LibraryItem.h"
#include "library/Manifest.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// What a link save gathers before the library is touched.
struct LinkMaterial {
    std::string id; // the new item's id
    std::optional<std::string> html;
    std::optional<std::string> video;        // the address of the clip the page carries
    std::optional<std::string> previewImage; // the cover's thumbnail, a name in "thumbs"
    // The file fetched for a direct picture or video address, or for the page's clip, already kept
    // in "files" with its thumbnails: the fields it gives the saved item.
    std::optional<LibraryItem> media;
};

// The answer of one link's save: the item, or none and whether the save was held back as a repeat,
// with the id of the pending save this call staged for it (so a caller settles its own, never another
// save's).
struct LinkSaveAnswer {
    std::optional<LibraryItem> item;
    bool heldBack = false;
    std::optional<std::string> pendingId;
};

namespace LinkSaves {

// A link cover's thumbnail: "<id>.preview.png.thumb.v2.jpg" in "thumbs".
inline constexpr std::string_view kPreviewSuffix = ".preview.png.thumb.v2.jpg";

// The page of an http or https address (or the given HTML), its clip and its cover, made into a
// thumbnail under "thumbs" (the full picture is not kept). Runs without the library line.
LinkMaterial linkMaterial(const std::filesystem::path& root, std::string_view address,
                          std::optional<std::string> html = std::nullopt);
// Deletes the material's cover thumbnail (a name in "thumbs", or a path beginning with "/" as it
// is) and the media file it kept, with its thumbnails; failures are ignored.
void removeThumbs(const std::filesystem::path& root, const LinkMaterial& material);

// True when a title was made up rather than typed: empty, the address's host, or its host and port
// (apart from a leading "www." and trailing "/"), "link" in any letter case, or beginning "Paste ".
bool isGuessedTitle(std::string_view title, std::string_view address);
// Fills a link item from its page: the name (og:title, twitter:title, then the title element; a
// Figma page's bare "Figma" gives way to the file's name from the address) replaces a guessed title
// and always becomes the preview title; the description (og:description, twitter:description,
// description) the preview description; the fallback picture the cover when it has none.
void applyPageText(std::string_view html, LibraryItem& item, std::string_view pageAddress,
                   const std::optional<std::string>& fallbackPicture = std::nullopt);

// The link item a save of the material makes, not yet in any list: the rules of saveLink below. None
// for an address that is not http or https.
std::optional<LibraryItem> linkItem(const std::filesystem::path& root, const LinkMaterial& material,
                                    std::string_view address, std::string_view title, std::string_view source,
                                    const std::optional<std::string>& board, const std::vector<std::string>& tags = {},
                                    const std::optional<std::string>& note = std::nullopt);
// Appends the item to the list, its board and tags to the list's boards and tags when they lack them.
void addToList(Manifest& manifest, const LibraryItem& item);

// Saves a link item from its material (the caller holds the library line): its page's name over a
// guessed title, the board and tags added to the library's lists, the note as a comment; the media
// the material fetched (a direct picture or video, or the page's clip) becomes the item's file. Gives the
// item, or none for an address that is not http or https. Throws the store's errors.
std::optional<LibraryItem> saveLink(const std::filesystem::path& root, const LinkMaterial& material,
                                    std::string_view address, std::string_view title, std::string_view source,
                                    const std::optional<std::string>& board, const std::vector<std::string>& tags = {},
                                    const std::optional<std::string>& note = std::nullopt);

// Stages a pending save for the item at `position` (the link already saved): its record under
// "pending/<token>" and its entry in PendingSaves; gives the token, or none when it cannot be staged.
std::optional<std::string> stagePending(const std::filesystem::path& root, const Manifest& manifest,
                                        std::size_t position, PendingSave save);

// Under the line: a repeat of a saved link is staged as a pending save and held back; else the link
// is saved from its material. Only http and https addresses; the material is removed when not saved.
LinkSaveAnswer saveLinkWithMaterial(const std::filesystem::path& root, std::string_view title, std::string_view address,
                                    std::string_view source, const std::optional<std::string>& folder,
                                    const std::vector<std::string>& tags, const std::optional<std::string>& note,
                                    const LinkMaterial& material);
// A repeat (by link key) is held back before any fetch; else the page is fetched and the link saved.
LinkSaveAnswer saveLinkAddress(const std::filesystem::path& root, std::string_view title, std::string_view address,
                               std::string_view source);
// The link-first save of an http or https address: a repeat is held back; else a link item titled
// as given, with the source "Pasted", is saved at once (on the board when one is named) and its page
// read in the background (LinkPreviews). None and not held back for any other address.
LinkSaveAnswer beginLinkSave(const std::filesystem::path& root, std::string_view title, std::string_view address,
                             const std::optional<std::string>& board, bool withCover);

// Fetches a candidate cover (resolved against the page's address) and makes it the item's cover
// thumbnail; gives its name in "thumbs", or none when the picture cannot be fetched or read.
std::optional<std::string> saveLinkCover(const std::filesystem::path& root, const std::string& id,
                                         std::string_view candidate, std::string_view pageAddress);
// The slow catch-up's cover fetch: reads the link's page again and keeps the first cover it gives.
void fetchCoverAgain(const std::filesystem::path& root, const std::string& id);

// Reads a waiting link's page and completes the item (see LinkPreviews::readPage).
void completeFromPage(const std::filesystem::path& root, const std::string& id);

// Writes fetched media bytes as a new file in "files" named from `title`, with its thumbnails, and
// gives the item fields of that file (kind, file, size, bytes, format, width, height, animated,
// hash); none when the file cannot be written.
std::optional<LibraryItem> keepMediaFile(const std::filesystem::path& root, std::string_view bytes,
                                         std::string_view extension, std::string_view title, LibraryItem item);

} // namespace LinkSaves

} // namespace roza
