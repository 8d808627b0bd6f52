#pragma once

// The rules of the guides that follow the welcome, without a window: the feature tour's pages and
// its paging, What's New's pages and pager, the tips with the choice of the next one and the seen
// list, and where the tour's and the tips' pictures are looked for among the resources.

#include "base/JSONValue.h"
#include "UI/Screens/plain/ReleaseNote.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

// --- the feature tour ---

struct TourPage {
    std::string id;
    std::string icon; // a glyph's name
    std::string title;
    std::string accent;
    std::string line;

    bool operator==(const TourPage& other) const { return id == other.id; }

    // The seven pages, always in this order. The capture page says how this session captures: with
    // one shortcut from any app where the desktop lets the program take keys in other apps (X11) and
    // a capture key is set, else from the File menu, and from the tray where one shows.
    static const std::vector<TourPage>& all(bool keysInOtherApps = true, bool tray = true);
    // The position of the page with that id in the table; the first page for an id no page has.
    static int indexOf(std::string_view id);
};

class TourState {
public:
    // Starts at `start`, brought inside the pages.
    TourState(std::vector<TourPage> pages, int start);

    const std::vector<TourPage>& pages() const { return pages_; }
    int index() const { return index_; }
    bool forward() const { return forward_; }
    const TourPage& page() const { return pages_[std::size_t(index_)]; }
    bool isFirst() const { return index_ == 0; }
    bool isLast() const { return index_ == int(pages_.size()) - 1; }

    // Still mode: a page change happens at once, with no sound, no motion and no clip.
    bool still = false;

    // Goes to page n, brought inside the pages; whether the page changed (nothing happens, not even
    // the direction, when it is the page already shown).
    bool go(int n);
    bool next() { return go(index_ + 1); }
    bool back() { return go(index_ - 1); }

private:
    std::vector<TourPage> pages_;
    int index_ = 0;
    bool forward_ = true;
};

// --- What's New ---

struct WhatsNewPage {
    std::string title;
    std::string line; // may be empty
    std::string icon; // a glyph's name
    bool operator==(const WhatsNewPage&) const = default;
};

// The pages of a note: one per change (at most seven), or the one "You're up to date" page. An icon
// name `isGlyph` does not know reads as "sparkle".
std::vector<WhatsNewPage> whatsNewPages(const std::optional<ReleaseNote>& note, std::string_view appVersion,
                                        const std::function<bool(std::string_view)>& isGlyph);

class WhatsNewPager {
public:
    // At least one page; the start brought inside them.
    WhatsNewPager(int count, int start);
    int count() const { return count_; }
    int index() const { return index_; }
    bool onLast() const { return index_ + 1 == count_; }
    // One page on, unless on the last page; whether it moved.
    bool next();
    // One page on without a look at the end (the Return key checks first).
    void advance() { ++index_; }

private:
    int count_;
    int index_;
};

// The page picture of a version ("1.5.0-1.png", then ".jpg") and the release's own ("1.5.0.png",
// then ".jpg"): the files that exist, in the order they are tried.
std::vector<std::filesystem::path> pagePictureCandidates(const std::filesystem::path& folder, std::string_view version,
                                                         int pageIndex);
std::vector<std::filesystem::path> releasePictureCandidates(const std::filesystem::path& folder,
                                                            std::string_view version);

// --- tips ---

struct Tip {
    std::string id;
    std::string title;
    std::string line;
    std::string picture;
    std::string tourPage; // what "Show me" opens: the tour at this page

    bool operator==(const Tip&) const = default;

    // The tip table of a session where the drop spot at the top of the screen comes for other apps'
    // drags, or of one where it never does (Wayland), whose tip pictures a drop on the window.
    static const std::vector<Tip>& all(bool dropSpot);
    // The first tip of the table not seen yet, once onboarding is complete and the tour was seen
    // (each as the JSON boolean true).
    static std::optional<Tip> next(const JSONValue& tipsSeen, const JSONValue& onboardingComplete,
                                   const JSONValue& tourSeen, const std::vector<Tip>& table);
    // The string members of a seen list; none for a value that is no array.
    static std::vector<std::string> seenIDs(const JSONValue& tipsSeen);
    // The seen list with the id added once, as an array of strings only.
    static JSONValue markingSeen(std::string_view id, const JSONValue& tipsSeen);
};

// --- the pictures among the resources ---

// The tour's file of a page for the appearance and the extension: "tour/<id>-<dark|light>.<ext>",
// then "tour/<id>.<ext>", then the drop-style clip's own file for the one page that borrows it.
std::optional<std::filesystem::path> tourMediaPath(const std::filesystem::path& resources, std::string_view pageID,
                                                   bool dark, std::string_view extension);
// The files a tip's picture is looked for in, in order.
std::vector<std::filesystem::path> tipPictureCandidates(const std::filesystem::path& resources, std::string_view name,
                                                        bool dark);

} // namespace roza
