// The drag group's last part: which ids a dragged card takes along, and what the cards of the
// library carry out: their own files, a link's address, every id of the drag; the program reading
// its own drag back as items; the size of the drag picture.

#include "library/LibraryReading.h"
#include "selftest/DragFixtures.h"
#include "selftest/Fixtures.h"
#include "selftest/groups/DragGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Drag/DragOut.h"
#include "UI/Drag/DropRead.h"

#include <QUrl>

#include <algorithm>
#include <variant>

namespace fs = std::filesystem;

namespace roza::SelfTest::DragGroup {

namespace {

// The paths of the pasteboard's file addresses, in order.
std::vector<std::string> filePaths(const Pasteboard& pasteboard) {
    std::vector<std::string> paths;
    // Items without a file address, such as a dragged link, are passed over, and so are addresses
    // that are not local files. The result can therefore be shorter than the pasteboard.
    for (std::size_t item = 0; item < pasteboard.itemCount(); ++item)
        if (const auto address = pasteboard.itemString(item, Pasteboard::fileURLType)) {
            const QUrl url(QString::fromStdString(*address));
            if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
        }
    return paths;
}

// A pasteboard of one item alone.
bool itemCarriesIds(const Pasteboard::Written& item, const std::vector<DragOut::Entry>& entries) {
    // The item goes onto a fresh pasteboard by itself, so ids carried by a neighbouring item can't
    // make it pass.
    const auto board = makePrivateDragPasteboard();
    board->write({item});
    return pasteboardCarriesIds(board->read(), entries);
}

} // namespace

// The card under the pointer decides: b is part of the pick a, b, c, so all three go along, while
// z is not part of a, b and travels alone.
void dragOutIdChecks() {
    check("drag out: a card in a pick of two or more carries the whole pick, in grid order",
          DragOut::idsToDrag("b", {"a", "b", "c"}, false) == std::vector<std::string>{"a", "b", "c"});
    check("drag out: a card outside the pick carries only itself",
          DragOut::idsToDrag("z", {"a", "b"}, false) == std::vector<std::string>{"z"});
}

void dragOutChecks(const fs::path& library) {
    const std::vector<LibraryItem> items = libraryItems(library);
    // These titles exist only because savingChecks saved the desk's files earlier, so this
    // function must run after it on the same library.
    std::vector<std::string> ids = idsForTitles({"poster", "loop", "clip", "photo"}, titleMap(items));
    // Added after the four files so that the link ends up as the last entry once the missing item
    // is dropped; the link checks below read the last pasteboard item.
    if (const auto article = linkWithAddress(items, kArticleAddress)) ids.push_back(article->id);
    ids.push_back("a1d1"); // an item of the edge library whose file is missing
    const std::vector<DragOut::Entry> entries = DragOut::entries(ids, LibraryReading(library));
    const std::vector<Pasteboard::Written> written = pasteboardItemsOf(entries);
    const auto board = makePrivateDragPasteboard();
    board->write(written);
    const Pasteboard pasteboard = board->read();

    // Six ids go in, four files, the link and a1d1, and five entries come out. The count alone
    // would not show which one was left out, so the id is looked for as well.
    check("drag out: a missing file is left out",
          entries.size() == 5 && std::none_of(entries.begin(), entries.end(),
                                              [](const DragOut::Entry& entry) { return entry.id == "a1d1"; }));
    const std::vector<std::string> paths = filePaths(pasteboard);
    // Four paths from five entries, since the link has no file address. Their order follows the
    // ids asked for, and each path must lead to a file of this library.
    check("drag out: a JPG leaves as a JPG, a GIF as a GIF, a video as the video",
          pathExtensions(paths) == std::vector<std::string>{"png", "gif", "mp4", "jpg"} &&
              std::all_of(paths.begin(), paths.end(),
                          [&](const std::string& path) { return isLibraryFile(path, library); }));
    {
        // Written as one item of its own, and read back as the drag's address and its words.
        const bool writtenAsLink = !written.empty() && written.back().string(Pasteboard::urlType) == kArticleAddress &&
                                   written.back().string(Pasteboard::stringType) == kArticleAddress &&
                                   !written.back().string(Pasteboard::fileURLType);
        // Wraps round to a huge number on an empty pasteboard. The count is therefore tested first
        // in the next expression, which keeps this index from being used.
        const std::size_t last = pasteboard.itemCount() - 1;
        const bool readAsLink = pasteboard.itemCount() > 0 &&
                                pasteboard.itemString(last, Pasteboard::urlType) == kArticleAddress &&
                                !pasteboard.itemString(last, Pasteboard::fileURLType) &&
                                pasteboard.string(Pasteboard::stringType) == kArticleAddress;
        check("drag out: a link leaves as its address, as URL and as text", writtenAsLink && readAsLink);
    }
    // The test for emptiness is needed because all_of is true for an empty list. The ids must be
    // found item by item and on the pasteboard as a whole.
    check("drag out: every item carries all the ids, for a board",
          !written.empty() &&
              std::all_of(written.begin(), written.end(),
                          [&](const Pasteboard::Written& item) { return itemCarriesIds(item, entries); }) &&
              pasteboardCarriesIds(pasteboard, entries));
    {
        // The first reading must give the exact ids in order. The second shows that the drag is
        // still known as the program's own after it has been read once.
        const DropRead first = DropRead::fromPasteboard(board->read());
        const DropRead::Origin second = DropRead::fromPasteboard(board->read()).origin();
        check("drop: Roza's own drag reads as grid items — a board moves them, the window never re-imports them",
              first.origin() == DropRead::Origin(DropRead::Items{entryIds(entries)}) &&
                  (std::holds_alternative<DropRead::Items>(second) || std::holds_alternative<DropRead::Board>(second)));
    }
    {
        // A 960 × 720 picture on a 300-wide card is held to 160, and its height follows as 720 ×
        // 160 / 960 = 120. A square one on a 100-wide card takes the card's width instead and
        // comes out 100 × 100.
        bool sizes = DragOut::dragImageSize(960, 720, 300, 200) == QSize(160, 120) &&
                     DragOut::dragImageSize(400, 400, 100, 90) == QSize(100, 100);
        // A picture is drawn only when the sizes were right and there is an entry to draw, so
        // front() is not called on an empty list.
        if (sizes) sizes = !entries.empty() && DragOut::dragImage(entries.front()).width() > 0;
        check("drag out: the drag picture is the card's own, at most 160 and never bigger than the card", sizes);
    }
}

} // namespace roza::SelfTest::DragGroup
