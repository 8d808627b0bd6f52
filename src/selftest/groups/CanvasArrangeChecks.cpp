// The "canvas" group's snapping, arranging, drop and export checks, on the model of the board "Board"
// that the model scenario lends them: how edges snap and show guides, how a drag is measured, how
// Align and Space Evenly arrange things in one Undo step, where dropped pictures land, and what the
// PNG and PDF exports hold.

#include "base/Clock.h"
#include "boards/CanvasSnap.h"
#include "platform/Picture.h"
#include "selftest/groups/CanvasGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/CanvasExport.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>

#include <cmath>
#include <fstream>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Rect = BoardCanvas::Rect;
using Edge = CanvasSnap::Edge;

// An id with no place gives a zero rectangle, not an error, so a note that failed to land shows up
// as a wrong frame in the checks that compare positions.
Rect placedFrame(const BoardCanvasModel& model, const std::string& id) {
    const auto index = model.state().placedIndexOf(id);
    return index ? model.state().placed()[*index].frame : Rect{};
}

double middleY(const Rect& r) { return r.y + r.h / 2; }

// Calls the snap function directly, with one fixed rectangle spanning 0 to 100 both ways and a
// reach of 6, so these checks need no model and leave nothing to clean up.
void snapping() {
    const std::vector<Rect> other{{0, 0, 100, 100}};
    const auto& all = CanvasSnap::kAllEdges;
    // The moved box's left edge is at 104, 4 past the other's right edge at 100, hence dx -4. The
    // upright guide at x 100 runs from the top of the upper box, 0, to the bottom of the lower
    // one, 300 + 50 = 350.
    auto near = CanvasSnap::snap(other, all, all, {104, 300, 50, 50}, 6);
    check("canvas: an edge within reach snaps to another's, and a guide shows it",
          near.dx == -4 && near.dy == 0 && near.guides == std::vector<CanvasSnap::Guide>{{true, 100, 0, 350}});
    // The left edge is now 10 away, beyond the reach of 6, and the box's middle (135) and right
    // edge (160) are farther still.
    auto far = CanvasSnap::snap(other, all, all, {110, 300, 50, 50}, 6);
    check("canvas: farther than the reach, nothing snaps", far.dx == 0 && far.dy == 0 && far.guides.empty());
    // The middle is at 27 + 25 = 52, 2 below the other's middle at 50. The top (27) and bottom
    // (77) are out of reach of 0, 50 and 100.
    auto middles = CanvasSnap::snap(other, all, all, {300, 27, 50, 50}, 6);
    check("canvas: middles line up too", middles.dx == 0 && middles.dy == -2);
    // The left edge already sits exactly on the other's at 0. With Edge::max alone passed for
    // across, and no edge for down, it must be ignored and the right edge must move from 97 to
    // 100.
    auto corner = CanvasSnap::snap(other, {Edge::max}, {}, {0, 200, 97, 40}, 6);
    check("canvas: a corner being dragged snaps only its own edge", corner.dx == 3 && corner.dy == 0);
}

// The brightness of the PNG at a canvas point.
double brightness(const QImage& image, const QRectF& bounds, double scale, double x, double y) {
    // A canvas point becomes a pixel by taking off the corner of the exported bounds and then
    // multiplying by the scale. The point must lie inside the bounds, or there is no such pixel.
    // The result is the mean of the three channels, from 0 for black to 1 for white.
    const QColor colour = image.pixelColor(int((x - bounds.x()) * scale), int((y - bounds.y()) * scale));
    return (colour.redF() + colour.greenF() + colour.blueF()) / 3;
}

// The size of the document's one page; none when it does not read or holds another number of pages.
QSizeF pdfPage(const QByteArray& data) {
    // The buffer is declared before the document so that it is destroyed after it, since the
    // document reads from it. Its data has to be set before it is opened.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // A default QSizeF is invalid, with negative sides, so it cannot equal the size of a real
    // scene.
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() != 1) return {};
    return document.pagePointSize(0);
}

} // namespace

// Expects the lent board and the items it was built from. Each arrangement is undone before the
// next, because f1, f2 and f3 are measured once and serve as the expected places all the way
// through.
void canvasArrange(BoardCanvasModel& model, const std::vector<JSONValue>& items) {
    snapping();
    BoardCanvasState& state = model.state();

    // Arranging three notes.
    const auto bounds = state.contentBounds();
    // Puts the notes 600 to the right of all content, so that nothing already on the board shares
    // their space.
    const double x1 = bounds ? bounds->maxX() + 600 : 600;
    const std::string n1 = state.addNote({x1, 2000}).value_or("");
    const std::string n2 = state.addNote({x1 + 300, 2080}).value_or("");
    const std::string n3 = state.addNote({x1 + 700, 2010}).value_or("");
    const Rect f1 = placedFrame(model, n1), f2 = placedFrame(model, n2), f3 = placedFrame(model, n3);
    if (const auto at = state.placedIndexOf(n1)) {
        const ThingList kept = state.things();
        // Each step gives the whole distance from the kept list, ending at 0.37 * 50 = 18.5. If
        // steps were added up and each rounded to a tenth, 0.37 would count as 0.4 and the note
        // would end at 20. The 0.06 allows for one rounding.
        for (int i = 1; i <= 50; ++i) state.moveFromStart({*at}, kept, 0.37 * i, 0);
        check("canvas: a drag moves from where it began, so nothing drifts",
              std::abs(placedFrame(model, n1).x - (f1.x + 18.5)) <= 0.06);
        // The drag has no Undo step of its own here, so one is pushed from the list kept before
        // it. The undo that follows then returns the first note to f1.
        if (!sameThings(state.things(), kept)) {
            state.pushUndoStep("Move Note", kept);
            state.clearRedo();
            state.markDirty();
        }
        state.undo();
    }
    const std::set<std::string> three{n1, n2, n3};
    state.align(three, BoardCanvasState::Align::left);
    check("canvas: Align Left lines three up on the leftmost edge, in one Undo step",
          placedFrame(model, n1).x == f1.x && placedFrame(model, n2).x == f1.x && placedFrame(model, n3).x == f1.x &&
              !state.undoSteps().empty() && state.undoSteps().back().name == "Align Left");
    state.undo();
    state.align(three, BoardCanvasState::Align::middle);
    // The first note has the highest top and the second the lowest bottom, so these two span the
    // box. With notes 200 high, centred at 2000, 2080 and 2010, it runs from 1900 to 2180 and its
    // middle is 2040.
    const double middle = (f1.y + f2.maxY()) / 2;
    bool middles = true;
    for (const std::string& id : {n1, n2, n3})
        if (std::abs(middleY(placedFrame(model, id)) - middle) > 0.06) {
            middles = false;
            break;
        }
    check("canvas: Align Middles puts every middle on the box's", middles);
    state.undo();
    // With notes 200 wide the gaps begin as 100 and 200, so the middle note has to move to make
    // both 150. Its place is rounded to a tenth and counts in both gaps, so they may differ by
    // 0.1, which the 0.11 lets through.
    state.spaceEvenly(three, false);
    const Rect s1 = placedFrame(model, n1), s2 = placedFrame(model, n2), s3 = placedFrame(model, n3);
    check("canvas: Space Evenly Across leaves equal gaps, the ends where they were",
          std::abs((s2.x - s1.maxX()) - (s3.x - s2.maxX())) < 0.11 && s1.x == f1.x && s3.x == f3.x);
    state.undo();
    check("canvas: Undo puts them back",
          placedFrame(model, n1) == f1 && placedFrame(model, n2) == f2 && placedFrame(model, n3) == f3);

    // Two pictures dropped together land round where they were let go.
    std::vector<JSONValue> withDropped = items;
    withDropped.push_back(canvasItem("dropped", std::string("Board"), false, 800, 1000, 300));
    withDropped.push_back(canvasItem("dropped2", std::string("Board"), false, 800, 1000, 301));
    // The drop is announced before placeArrivals runs, since that call is what places the new
    // items and needs to know which belong to the drop and where it was.
    state.setArrivals(BoardCanvasState::Arrivals{{"dropped", "dropped2"}, {-5000, -4000}, wallSeconds() + 60});
    state.placeArrivals(decodeItems(withDropped));
    const Rect d1 = frameOfItem(state, "dropped").value_or(Rect{}),
               d2 = frameOfItem(state, "dropped2").value_or(Rect{});
    // Neither picture has to be centred on the drop point. It is the middle of the box round both
    // that must be within 1 of (-5000, -4000).
    const Rect both = d1.united(d2);
    check("canvas: dropped pictures land round where they were let go",
          state.placedAt().count("dropped") && state.placedAt().count("dropped2") &&
              std::abs(both.x + both.w / 2 + 5000) <= 1 && std::abs(both.y + both.h / 2 + 4000) <= 1);

    // The export of the picture "i2" (now black) and the first note.
    const Rect picture = frameOfItem(state, "i2").value_or(Rect{});
    // The scene is asked for by thing ids, not item ids, so the picture's item id is first turned
    // into the id of the thing that holds it.
    std::string pictureThing;
    if (auto at = state.placedAt().find("i2"); at != state.placedAt().end())
        pictureThing = state.placed()[at->second].thing;
    Picture::Pixels black;
    black.width = 80;
    black.height = 100;
    // Three bytes to a pixel, all zero, makes 24000 bytes of black.
    black.data.assign(std::size_t(80) * 100 * 3, 0);
    if (const auto png = Picture::encodePNG(black)) {
        std::error_code ignored;
        fs::create_directories(state.root() / "files", ignored);
        // The stream is a temporary, so the file is flushed and closed by the end of this
        // statement, before the library is read for the export.
        std::ofstream(state.root() / "files" / "i2.png", std::ios::binary | std::ios::trunc) << *png;
    }
    const LibraryReading reading(state.root());
    const auto scene =
        CanvasExport::makeScene(state, std::set<std::string>{pictureThing, n1}, reading, Appearance::light);
    const auto png = scene ? CanvasExport::pngData(*scene) : std::nullopt;
    const QImage image = png ? QImage::fromData(*png, "PNG") : QImage();
    const char* sizeLabel = "canvas: an export PNG is twice the size of what it holds, with a margin round it";
    if (image.isNull()) {
        check(sizeLabel, false);
    } else {
        const double s = CanvasExport::pixelScale(scene->bounds);
        const Rect held = picture.united(placedFrame(model, n1));
        // At least 31 points must be left free on each of the four sides, hence 62 more in width
        // and height.
        const QRectF wanted(held.x - 31, held.y - 31, held.w + 62, held.h + 62);
        check(sizeLabel,
              image.width() == std::lround(s * scene->bounds.width()) && s == 2 && scene->bounds.contains(wanted));
        const Rect note = placedFrame(model, n1);
        // The picture is sampled at its centre and must be nearly black. The note is sampled 4
        // above its bottom edge and must be light. A shifted or missing drawing would fail one of
        // the two.
        check("canvas: the export draws the picture and the note where they sit",
              brightness(image, scene->bounds, s, picture.x + picture.w / 2, picture.y + picture.h / 2) < 0.1 &&
                  brightness(image, scene->bounds, s, note.x + note.w / 2, note.maxY() - 4) > 0.8);
        const auto pdf = CanvasExport::pdfData(*scene);
        // Compares the page in PDF points with the scene's bounds in canvas points, one to one,
        // without the PNG's doubling.
        check("canvas: an export PDF is one page the size of what it holds",
              pdf && pdfPage(*pdf) == scene->bounds.size());
    }

    // Passes the lent list again, without the two dropped items. The deletion after it names the
    // three notes and nothing else.
    state.placeArrivals(decodeItems(items));
    state.deleteThings(three);
}

} // namespace roza::SelfTest
