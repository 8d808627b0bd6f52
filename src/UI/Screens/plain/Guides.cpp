/*
 * Decides what the tour, the What's New card and the tips show, without drawing anything. The tour
 * and the pager each take a list or a count of pages and keep an index into it, which their
 * constructors bring into range. Tips are chosen from a fixed table by comparing it with a stored
 * JSON list of seen ids, and marking one returns a new list for the caller to keep. The picture
 * functions build file names from the most specific to the most general; only the tour's looks at
 * the disk.
 */
#include "UI/Screens/plain/Guides.h"

#include <algorithm>

namespace roza {

namespace {

std::string appearanceWord(bool dark) { return dark ? "dark" : "light"; }

// With the error code, a path that cannot be examined counts as missing instead of throwing.
bool isThere(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

} // namespace

// --- the feature tour ---

const std::vector<TourPage>& TourPage::all(bool keysInOtherApps, bool tray) {
    // The tables differ only in the capture page's line, so an id has the same position in each of
    // them.
    const auto table = [](const char* capture) {
        return std::vector<TourPage>{
            {"drop", "box", "Drop anything.", "It's saved.",
             "Drag a picture, link or file from any app onto Roza's window."},
            {"capture", "camera", "Grab your screen.", "Straight in.", capture},
            {"extension", "cursor", "Save as you browse.", "One click.",
             "Roza Capture puts a Save button on the pictures and videos you find."},
            {"imports", "image", "Bring your boards.", "All of them.",
             "Import from Pinterest, Are.na and Cosmos, private boards too."},
            {"boards", "hand", "Sort into boards.", "Lay them out.",
             "Drag saves onto a board, then arrange them freely on its canvas."},
            {"ai", "sparkle", "Ask your library.", "Get answers.",
             "Connect Claude or another AI app and ask about anything you've saved."},
            {"backup", "cloud", "Keep it safe.", "On every computer.",
             "Back up to the folder your sync app keeps and open your library on a second computer."},
        };
    };
    // The tables are static because callers get a reference to one; all three are built on the
    // first call.
    static const std::vector<TourPage> withKeys =
        table("Capture an area, a window or the whole screen from any app with one shortcut.");
    // No key of Roza's is heard in other apps here (Wayland, or no capture key set): the File menu and
    // the tray's menu capture.
    static const std::vector<TourPage> withTray =
        table("Capture an area or the whole screen from the tray or Roza's File menu.");
    static const std::vector<TourPage> menuOnly = table("Capture an area or the whole screen from Roza's File menu.");
    // Keys win over the tray: when they are heard in other apps, the second flag makes no
    // difference.
    return keysInOtherApps ? withKeys : tray ? withTray : menuOnly;
}

// Searches the default table, but the result fits the other two as well.
int TourPage::indexOf(std::string_view id) {
    const auto& pages = all();
    for (std::size_t i = 0; i < pages.size(); ++i)
        if (pages[i].id == id) return int(i);
    return 0;
}

TourState::TourState(std::vector<TourPage> pages, int start) : pages_(std::move(pages)) {
    // With seven pages a start of 9 becomes 6 and a start of -2 becomes 0.
    index_ = std::min(std::max(start, 0), std::max(int(pages_.size()) - 1, 0));
}

bool TourState::go(int n) {
    // On the last of seven pages next() asks for 7, gets 6 again and returns false. The same limit
    // stops back() at the first page.
    const int target = std::min(int(pages_.size()) - 1, std::max(n, 0));
    if (target == index_) return false;
    // The direction has to be worked out before the index is overwritten.
    forward_ = index_ < target;
    index_ = target;
    return true;
}

// --- What's New ---

std::vector<WhatsNewPage> whatsNewPages(const std::optional<ReleaseNote>& note, std::string_view appVersion,
                                        const std::function<bool(std::string_view)>& isGlyph) {
    std::vector<WhatsNewPage> pages;
    if (note && !note->changes.empty()) {
        // Changes after the seventh get no page.
        const std::size_t shown = std::min<std::size_t>(note->changes.size(), 7);
        for (std::size_t i = 0; i < shown; ++i) {
            auto [title, line] = ReleaseNote::titleAndLine(note->changes[i]);
            std::string icon = "sparkle";
            // Icons belong to changes by position, and their list may be shorter. A change without
            // an icon, an unknown name or an empty check leaves "sparkle".
            if (i < note->icons.size() && isGlyph && isGlyph(note->icons[i])) icon = note->icons[i];
            pages.push_back({std::move(title), std::move(line), std::move(icon)});
        }
        return pages;
    }
    // A note without changes still gives its headline as the line; without a note the line is the
    // name and version, such as "Roza 1.5.0".
    pages.push_back({"You're up to date", note ? note->headline : "Roza " + std::string(appVersion), "sparkle"});
    return pages;
}

// The count is settled first because the index is limited by it: a count of 0 with a start of 3
// gives one page at index 0.
WhatsNewPager::WhatsNewPager(int count, int start) : count_(std::max(count, 1)) {
    index_ = std::min(std::max(start, 0), count_ - 1);
}

bool WhatsNewPager::next() {
    // This check is what keeps the index below the count, as advance() has none of its own.
    if (onLast()) return false;
    advance();
    return true;
}

std::vector<std::filesystem::path> pagePictureCandidates(const std::filesystem::path& folder, std::string_view version,
                                                         int pageIndex) {
    // Pages count from 0 and file names from 1, so index 2 of version 1.5.0 looks for "1.5.0-3".
    const std::string stem = std::string(version) + "-" + std::to_string(pageIndex + 1);
    return {folder / (stem + ".png"), folder / (stem + ".jpg")};
}

std::vector<std::filesystem::path> releasePictureCandidates(const std::filesystem::path& folder,
                                                            std::string_view version) {
    // These are names only, not checked against the disk; the caller tries them in order.
    return {folder / (std::string(version) + ".png"), folder / (std::string(version) + ".jpg")};
}

// --- tips ---

const std::vector<Tip>& Tip::all(bool dropSpot) {
    // The drop spot opens at the top of the screen, not at the tray's icon: the tray takes no drops.
    static const std::vector<Tip> tips{
        {"drop-box", "New: the Drop box",
         "Drag anything to the spot that opens at the top of the screen and it is saved at once.", "drop-box", "drop"},
    };
    // The same tip, seen once for both, where no drop spot comes: it pictures a drop on the window.
    static const std::vector<Tip> windowOnly{
        {"drop-box", "New: drop to save", "Drag anything onto Roza's window and it is saved at once.", "drop-window",
         "drop"},
    };
    return dropSpot ? tips : windowOnly;
}

std::optional<Tip> Tip::next(const JSONValue& tipsSeen, const JSONValue& onboardingComplete, const JSONValue& tourSeen,
                             const std::vector<Tip>& table) {
    // Only a value holding true equals this; an empty optional or false means no tip yet.
    const std::optional<bool> yes(true);
    if (onboardingComplete.boolValue() != yes || tourSeen.boolValue() != yes) return std::nullopt;
    const std::vector<std::string> seen = seenIDs(tipsSeen);
    // The table's order decides which unseen tip comes first.
    for (const Tip& tip : table)
        if (std::find(seen.begin(), seen.end(), tip.id) == seen.end()) return tip;
    return std::nullopt;
}

std::vector<std::string> Tip::seenIDs(const JSONValue& tipsSeen) {
    std::vector<std::string> ids;
    // Members that are not strings are skipped, so a damaged list still yields the ids it does
    // hold.
    if (const JSONValue::Array* members = tipsSeen.arrayValue())
        for (const JSONValue& member : *members)
            if (const std::string* id = member.stringValue()) ids.push_back(*id);
    return ids;
}

JSONValue Tip::markingSeen(std::string_view id, const JSONValue& tipsSeen) {
    std::vector<std::string> ids = seenIDs(tipsSeen);
    // A new id goes to the end and a known one is not repeated. Marking "b" in a list of "a" and
    // the number 3 gives "a" and "b", since the number is dropped on reading.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
    JSONValue::Array out;
    for (std::string& seen : ids) out.push_back(JSONValue::string(std::move(seen)));
    return JSONValue::array(std::move(out));
}

// --- the pictures among the resources ---

std::optional<std::filesystem::path> tourMediaPath(const std::filesystem::path& resources, std::string_view pageID,
                                                   bool dark, std::string_view extension) {
    // An empty folder would turn the names below into relative paths, looked up in the working
    // directory.
    if (resources.empty()) return std::nullopt;
    const std::string id(pageID), ext(extension), word = appearanceWord(dark);
    // The file for the appearance comes before the one for both. For the drop page, dark and "png"
    // the order is tour/drop-dark.png, tour/drop.png, then drop-styles/drop-box-dark.png.
    std::vector<std::filesystem::path> candidates{resources / "tour" / (id + "-" + word + "." + ext),
                                                  resources / "tour" / (id + "." + ext)};
    // The drop page borrows the menu-bar drop's own sample in the box style.
    if (pageID == "drop") candidates.push_back(resources / "drop-styles" / ("drop-box-" + word + "." + ext));
    for (const auto& candidate : candidates)
        if (isThere(candidate)) return candidate;
    return std::nullopt;
}

std::vector<std::filesystem::path> tipPictureCandidates(const std::filesystem::path& resources, std::string_view name,
                                                        bool dark) {
    const std::string base(name), word = appearanceWord(dark);
    // The last place lets a tip use a drop-style picture when the tips folder has none of its own.
    // It is looked for by appearance only: "drop-box" in light gives
    // drop-styles/drop-box-light.png.
    return {resources / "tips" / (base + "-" + word + ".png"), resources / "tips" / (base + ".png"),
            resources / "drop-styles" / (base + "-" + word + ".png")};
}

} // namespace roza
