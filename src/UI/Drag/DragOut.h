#pragma once

// Dragging library items out of the grid: onto the desktop or another program (which get each
// item's own file, or a link's address) or onto a sidebar board (which reads the program's own item
// ids). It decides which ids go, builds one pasteboard item per library item, picks the pictures
// shown under the pointer, starts the window system's drag and remembers that a drag out is under
// way, so that the program's own drop targets do not take the items in a second time. Main thread
// only.

#include "desktop/Pasteboard.h"

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <Qt>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QWidget;

namespace roza {

class LibraryReading;
struct LibraryItem;

namespace DragOut {

// One dragged library item.
struct Entry {
    std::string id;
    std::string title;
    std::optional<std::string> file;   // the item's own file (a path), for every kind but links
    std::optional<std::string> link;   // the saved address, for links
    std::vector<std::string> pictures; // paths of pictures that may show the item, best first
    bool operator==(const Entry&) const = default;
};

// True from the moment a drag out starts until the window system says it ended.
extern bool dragging;

// The drag's source: what it offers, and its end.
class Source {
public:
    static Source& shared();
    // Inside the program: copy, link and move; outside it: copy only, so another program never
    // takes a library file away.
    Qt::DropActions operationMask(bool insideApplication) const;
    // The drag ended, whatever became of it: `dragging` is cleared on the main thread (at once when
    // called there).
    void ended();
};

// The ids a press on `pressed` drags: none in the Trash; the pressed card alone when fewer than two
// ids are picked or it is not among them; else all picked ids in the given order.
std::vector<std::string> idsToDrag(const std::string& pressed, const std::vector<std::string>& picked, bool trash);

// The entries of those ids that can leave, in the order of the ids; the others are left out.
std::vector<Entry> entries(const std::vector<std::string>& ids, const LibraryReading& reading);
// One id's entry: none for an unknown id, a link without a usable address or an item whose file is
// not on disk.
std::optional<Entry> entry(const std::string& id, const std::unordered_map<std::string, const LibraryItem*>& items,
                           const LibraryReading& reading);

// The pasteboard item of an entry: its file address, or its address as address and text with its
// title as the address's name; and every dragged id, as a JSON array, in the program's own type.
Pasteboard::Written pasteboardItem(const Entry& entry, const std::vector<std::string>& ids);

// The first of the entry's pictures that can be read, at most 320 pixels on its longest side and
// sized in points for the screen; else the desktop's icon for web addresses or for the file.
QPixmap dragImage(const Entry& entry);
// The size shown for a picture of `width` × `height` points under a card of the given size: at most
// 160 points on its longest side and never bigger than the card; 64 × 64 for a picture of no size.
QSize dragImageSize(double width, double height, double cardWidth, double cardHeight);

// The picture a drag shows at the pointer, half see-through, so that what it lies over (the board row
// a drag is over) stays seen through it: drawn at half its opacity where the desktop composites; on an
// X desktop without a compositor, which shows a drag's picture opaque and cut to its pixels that are
// at least half opaque, every other pixel of it is cleared and the others kept whole, so what lies
// under it shows through the gaps.
QPixmap seeThrough(const QPixmap& picture, bool desktopComposites);

// Where the pointer stands on the drag's picture, given where it stands on the fanned pictures as
// laid out (centred on the first). Where the desktop composites, there: the half see-through picture
// lies over the pointer. Without a compositor the gaps of the picture still hide half of what it lies
// over, too much of a board's name to read, so the picture stands below and right of the pointer
// (kBeside) and the board row under the pointer shows whole.
inline constexpr QPoint kBeside{12, 20};
QPoint pointerOnPicture(QPoint laidOut, bool desktopComposites);

// One started drag as it goes to the window system.
struct Drag {
    struct Item {
        Pasteboard::Written pasteboard;
        QRectF frame;        // in the source view's coordinates
        std::size_t picture; // index into `pictures`
    };
    std::vector<std::string> ids;
    std::vector<Item> items;
    std::vector<QPixmap> pictures; // at most five
    QPointF pointer;               // in the source view's coordinates
    bool pile = false;             // several items go as a pile
    QPointer<QWidget> source;
};

// Hands a built drag to the window system; by default a QDrag of the items' data with their pictures
// fanned out under the pointer and made see-through, which calls `Source::ended` when it returns. Tests put their own
// here.
std::function<void(const Drag&)>& performer();

// The end of a drag out as the window system reports it: one cancelled, or dropped where nothing took
// it (`action` IgnoreAction), glides its picture (`picture`, held at `hotSpot`) from the pointer at
// `letGo` back to where the drag began, `startedAt` in `source`'s coordinates, as the items going back
// to their places; where the desktop draws drags and places windows itself it ends as the desktop
// ends it. Any other end leaves the picture where it went.
void glideHomeIfRefused(Qt::DropAction action, const QPixmap& picture, QPoint hotSpot, QPoint letGo, QWidget* source,
                        QPointF startedAt);

// Starts dragging `ids` out of `source`, the pointer at `at` (the press, in the source's
// coordinates), with pictures sized for a card of `cardWidth` × `cardHeight`. When nothing can leave
// it shows "Couldn't drag that out" and answers false.
bool begin(const std::vector<std::string>& ids, const LibraryReading& reading, QWidget* source, QPointF at,
           double cardWidth, double cardHeight);

} // namespace DragOut

} // namespace roza
