// The "drag" group: how drags and pastes read, what drops save into a library and what cards carry
// when they are dragged out, over a copy of the edge library that ROZA_LIBRARY names for the run.

#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "intake/LinkPreviews.h"
#include "library/KnownLibrary.h"
#include "platform/Picture.h"
#include "selftest/DragFixtures.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/groups/DragGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Drag/DropRead.h"
#include "UI/Drag/WindowDropTarget.h"
#include "UI/Notch/plain/NotchRules.h"

#include <QUrl>

#include <cmath>
#include <variant>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace DragGroup {

namespace {

// The desk lies inside the library copy, so removing the library at the end of the group takes
// these files too. Write errors are swallowed here and show up later as failed reading or saving
// checks.
Desk makeDesk(const fs::path& library) {
    Desk desk;
    desk.folder = library / "desk";
    std::error_code ignored;
    fs::create_directories(desk.folder, ignored);
    desk.poster = (desk.folder / "poster.png").string();
    desk.loop = (desk.folder / "loop.gif").string();
    desk.clip = (desk.folder / "clip.mp4").string();
    desk.photo = (desk.folder / "photo.jpg").string();
    desk.notes = (desk.folder / "notes.txt").string();
    writeQuietly(desk.poster, makeGreyPNG(40, 30, 0.3));
    writeQuietly(desk.loop, tinyGIF());
    // Plain words under a video's name: savingChecks still expects a video of format MP4 from it,
    // so the file name has to be enough for the importer.
    writeQuietly(desk.clip, "not really a film");
    writeQuietly(desk.photo, greyJPEG());
    writeQuietly(desk.notes, "x");
    return desk;
}

// The notch's cutout as it grows out of the top edge, and its words as they come in behind it.
void notchLines() {
    const NotchRules::Frame tab{10, 0, 200, 40};
    // Cuts the same tab at a given progress, with the other measures held fixed, so that the
    // frames below differ by progress alone.
    const auto grown = [&](double progress) { return NotchRules::cutout(tab, 18, 12, progress).rect; };
    const NotchRules::Frame small = grown(0), half = grown(0.5);
    // The tab's middle is 10 + 200 / 2 = 110, and the half-grown frame must share it while its top
    // stays at 0: the shape grows evenly to both sides and downwards. At 0 it has no height yet
    // but is already 110 wide. The widths and middles are compared with a tolerance because they
    // are computed in floating point.
    check("notch: the tab whole at 1 and grown from a small tab at the top",
          grown(1) == tab && small.height == 0 && std::abs(small.width - 110) <= 0.01 && half.y == 0 &&
              std::abs((half.x + half.width / 2) - (tab.x + tab.width / 2)) <= 0.001);
    // The notch's bloom: at every step the words are no further in than the shape is grown, and both
    // are whole at the end.
    bool behind = true;
    // Walks 0 to 1 in steps of 0.05. The flag is carried along, so one step where the words are
    // ahead of the shape fails the check at the end.
    for (int step = 0; step <= 20; ++step) {
        const NotchRules::Bloom look = NotchRules::bloom(step / 20.0, false);
        behind = behind && look.opacity <= look.maskY;
    }
    // At 0.3 the shape has begun to open while the words are still fully clear, which proves the
    // delay; the loop alone would also accept both moving together.
    const NotchRules::Bloom early = NotchRules::bloom(0.3, false), whole = NotchRules::bloom(1, false);
    check("notch: its words come in after its shape and are whole by the time it is",
          behind && early.opacity == 0 && early.maskY > 0 && whole.opacity == 1 && whole.scale == 1 &&
              whole.blur == 0 && whole.maskX == 1 && whole.maskY == 1);
}

// Tells the program's own drags, grid items or a sidebar board, from the ones that come from
// outside.
bool isOwnDrag(const DropRead::Origin& origin) {
    return std::holds_alternative<DropRead::Items>(origin) || std::holds_alternative<DropRead::Board>(origin);
}

// Files travel on a pasteboard as file URLs, so a path is percent-encoded here; a space in the
// library's path becomes %20.
std::string fileAddress(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

Pasteboard::Written plainText(const std::string& text) {
    return Pasteboard::Written{{{std::string(Pasteboard::stringType), text}}};
}

// The desk's PNG as TIFF, as a browser puts a dragged picture's pixels beside its address.
std::string deskTIFF() {
    // Answers an empty string when the picture can't be decoded or encoded, so the caller needs no
    // error path of its own.
    const auto pixels = Picture::decodeData(makeGreyPNG(40, 30, 0.3));
    return pixels ? Picture::encodeTIFF(*pixels).value_or("") : std::string();
}

} // namespace

void readingChecks(const Desk& desk) {
    {
        // Each block makes a pasteboard of its own, so what one block wrote can't be read by the
        // next.
        const auto board = makePrivateDragPasteboard();
        // Two pasteboard items with one file address each, since several files are dragged as
        // several items. The check also holds the paths to this order.
        board->write({{{{std::string(Pasteboard::fileURLType), fileAddress(desk.poster)}}},
                      {{{std::string(Pasteboard::fileURLType), fileAddress(desk.loop)}}}});
        const DropRead read = DropRead::fromPasteboard(board->read());
        check("drop: Finder files read as their paths",
              read.origin() == DropRead::Origin(DropRead::Files{{desk.poster, desk.loop}}));
        check("drop: Finder files show the cover and summon the shelf",
              WindowDropJudge::acceptable(read) && read.hasSomethingToSave() && !isOwnDrag(read.origin()));
    }
    {
        const std::string picture = "https://pictures.example.com/a.jpg";
        const auto board = makePrivateDragPasteboard();
        // One item in four forms. Address, HTML and text all name the same picture, and the read
        // must list it once in its uris.
        board->write({{{{std::string(Pasteboard::urlType), picture},
                        {std::string(Pasteboard::htmlType), "<img src=\"" + picture + "\" alt=\"A pin\">"},
                        {std::string(Pasteboard::stringType), picture},
                        {std::string(Pasteboard::tiffType), deskTIFF()}}}});
        const DropRead read = DropRead::fromPasteboard(board->read());
        check("drop: a browser picture is a web drop with its address",
              std::holds_alternative<DropRead::Outside>(read.origin()) &&
                  read.uris == std::vector<std::string>{picture} && read.hasSomethingToSave());
        // The snapshot, unlike the plain read, also stores the decoded pixels as a file. That file
        // sits in a folder of its own, which is why the cleanup below removes the parent, and does
        // so after the check has looked at the file.
        const DropSnapshot snapshot = DropSnapshot::fromPasteboard(board->read());
        std::error_code error;
        check("drop: the decoded picture is kept for a page behind a login",
              snapshot.imagePath && fs::is_regular_file(*snapshot.imagePath, error));
        if (snapshot.imagePath) removeQuietly(fs::path(*snapshot.imagePath).parent_path());
    }
    {
        const auto board = makePrivateDragPasteboard();
        // A type private to the design tool plus a single byte labelled as TIFF: there is data on
        // the board but no address, which must not count as something to save.
        Pasteboard::Written shape{{{"com.figma.shape", std::string("\x01\x02\x03", 3)},
                                   {std::string(Pasteboard::tiffType), std::string("\x04", 1)}}};
        board->write({shape});
        const DropRead read = DropRead::fromPasteboard(board->read());
        check("drop: a Figma shape wiggle never summons the shelf (D069)",
              !read.hasSomethingToSave() && std::holds_alternative<DropRead::Nothing>(read.origin()));
        // The same shape with an address added as text, so the changed answer can come from
        // nothing but that address.
        shape.strings.emplace_back(std::string(Pasteboard::stringType), "https://www.figma.com/file/abc");
        board->write({shape});
        check("drop: a canvas drag carrying a real address does",
              DropRead::fromPasteboard(board->read()).hasSomethingToSave());
    }
    {
        const auto board = makePrivateDragPasteboard();
        board->write({plainText("roza-board:UX")});
        const DropRead first = DropRead::fromPasteboard(board->read());
        // Reads the same board a second time: a drag is read more than once on its way, and an
        // earlier read must not use it up.
        const DropRead second = DropRead::fromPasteboard(board->read());
        check("drop: a board being moved in the sidebar is a reorder, never an import",
              first.origin() == DropRead::Origin(DropRead::Board{"UX"}) && isOwnDrag(second.origin()));
        // The ids follow the prefix with one on each line, so "a\nb" reads as the two items a and
        // b.
        board->write({plainText("roza-items:a\nb")});
        check("drop: the sidebar's own items drag still reads as grid items",
              DropRead::fromPasteboard(board->read()).origin() == DropRead::Origin(DropRead::Items{{"a", "b"}}));
        board->write({plainText("just some words")});
        const DropRead words = DropRead::fromPasteboard(board->read());
        check("drop: plain words are nothing to save",
              std::holds_alternative<DropRead::Nothing>(words.origin()) && !words.hasSomethingToSave());
    }
}

} // namespace DragGroup

void drag() {
    // Without the copy there is no library to work on, so the group reports one failed check and
    // stops.
    const auto copied = copyEdgeLibrary("drag");
    if (!copied) {
        check("drag: the edge fixture copies", false);
        return;
    }
    const fs::path library = *copied;
    const DragGroup::Desk desk = DragGroup::makeDesk(library);
    {
        // Put back in this order on every way out: the web, ROZA_LIBRARY, then the library goes.
        const Environment::StandIn libraryChoice("ROZA_LIBRARY", library.string());
        std::optional<StandInWeb> web;
        DragGroup::notchLines();
        const auto droppable = KnownLibrary::writableLibraryRoot();
        // Both paths are standardised first, so two spellings of one folder compare as equal.
        check("drag: ROZA_LIBRARY is the library a drop may change",
              droppable && KnownLibrary::standardised(*droppable) == KnownLibrary::standardised(library));
        MainActor::run([&] {
            DragGroup::readingChecks(desk);
            DragGroup::dragOutIdChecks();
        });
        // The drag-out part looks up the pictures and the link that savingChecks put into the
        // library, so it runs only when that call answers true. savingChecks itself is called
        // directly, while the parts that need the main thread go through MainActor::run.
        if (const auto root = KnownLibrary::writableLibraryRoot())
            if (DragGroup::savingChecks(*root, desk, web)) MainActor::run([&] { DragGroup::dragOutChecks(*root); });
        // Link pages still being read go on through the stand-in web, never past it.
        LinkPreviews::shared().waitUntilAllOperationsAreFinished();
    }
    // Comes after the inner block, when the link readings have finished and ROZA_LIBRARY no longer
    // names this folder.
    removeQuietly(library);
}

} // namespace roza::SelfTest
