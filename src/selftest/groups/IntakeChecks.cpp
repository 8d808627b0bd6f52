/*
 * Runs the self-test's intake group: intake() calls the groups in order, from pure size and
 * parsing checks to real imports into temporary libraries. Most groups do the work first, with
 * exceptions swallowed or reported, and then hand the outcome to check(), so a failed step shows
 * up as a failed check and the run goes on. The drop and tall-picture groups share one library and
 * one notice sink through IntakeRun, and later steps build on what earlier ones left there. The
 * film and design groups make and remove libraries of their own.
 */
#include "base/Digest.h"
#include "base/Files.h"
#include "intake/DesignPreview.h"
#include "intake/FontNames.h"
#include "intake/Importer.h"
#include "intake/KnownExtensions.h"
#include "intake/SaveThumbnails.h"
#include "intake/VideoConverter.h"
#include "library/IconPaint.h"
#include "library/ItemTexts.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "platform/ChildTool.h"
#include "platform/Places.h"
#include "platform/VideoProbe.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/groups/IntakeGroup.h"
#include "selftest/groups/LinkChecks.h"
#include "selftest/SelfTest.h"
#include "UI/Drag/DropImporter.h"
#include "UI/FullView/FullCanvasView.h"
#include "UI/FullView/SavedIcon.h"
#include "UI/Grid/Thumbnails.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

using Clock = std::chrono::steady_clock;

// The long side's target is fixed at 960 here, so a case states just the picture, the least width
// wanted and the expected result. A minWidth of 0 means that no width is defended.
bool sizeIs(std::uint32_t w, std::uint32_t h, std::uint32_t minWidth, std::uint32_t outW, std::uint32_t outH) {
    return fitPixelSize(w, h, 960, minWidth) == PixelSize{outW, outH};
}

// The safety fixture: entries whose names leave the library, and two that are fine.
constexpr std::string_view kSafetyFixture = R"({"version":1,"items":[
 {"id":"x1","kind":"image","title":"bad","file":"../../Documents","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":true},
 {"id":"x2","kind":"link","title":"bad preview","file":"","size":"1 KB","bytes":1,"format":"","source":"","date":"","addedAt":2,"tags":[],"notes":[],"starred":false,"deleted":false,"previewImage":"/etc/hosts"},
 {"id":"x3","kind":"image","title":"good","file":"FlocktCo..jpg","size":"1 KB","bytes":1,"format":"JPG","source":"","date":"","addedAt":3,"tags":[],"notes":[],"starred":false,"deleted":false,"originalFile":".hidden..mkv"},
 {"id":"x4","kind":"font","title":"Sohne","file":"/Volumes/Elsewhere/Sohne.otf","size":"1 KB","bytes":1,"format":"OTF","source":"","date":"","addedAt":4,"tags":[],"notes":[],"starred":false,"deleted":false},
 {"id":"x5","kind":"image","title":"the folder","file":"./","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":5,"tags":[],"notes":[],"starred":false,"deleted":true}
],"tags":[],"folders":[]})";

// The title goes into the JSON as it stands, with no escaping, so it must not hold quotes or
// backslashes. The id m1 is the one intakeLibraryReads later updates.
std::string oneItemLibrary(std::string_view title) {
    return R"({"version":1,"items":[{"id":"m1","kind":"image","title":")" + std::string(title) +
           R"(","file":"m.png","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],)"
           R"("notes":[],"starred":false,"deleted":false}],"tags":[],"folders":[]})";
}

// The error_code overload doesn't throw: a path that can't be examined counts as a missing
// thumbnail.
bool thumbExists(const fs::path& library, const std::string& name) {
    std::error_code error;
    return fs::exists(library / "thumbs" / name, error);
}

// Opens a new reading on each call, so the answer reflects the library as it is now and not as an
// earlier caller saw it. The item is returned by value because the reading ends with the function.
std::optional<LibraryItem> itemWithId(const fs::path& library, const std::string& id) {
    const LibraryReading reading(library);
    for (const auto& item : reading.manifest().items)
        if (item.id == id) return item;
    return std::nullopt;
}

// The star icon, styled on its <svg> tag, as a file and as the drawing an icon item keeps.
constexpr std::string_view kStarFile =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" )"
    R"(stroke-width="1.5"><path d="M12 3l2.6 5.6 6.1.7-4.5 4.2 1.2 6L12 16.6 6.6 19.5l1.2-6-4.5-4.2 6.1-.7z"/></svg>)";
// The expected drawing: the paint attributes of the svg element move to a g element around the
// untouched path, while xmlns and viewBox stay out of it. It is compared character for character,
// so attribute order and spacing matter.
constexpr std::string_view kStyledStar =
    R"(<g fill="none" stroke="currentColor" stroke-width="1.5"><path d="M12 3l2.6 5.6 6.1.7-4.5 4.2 1.2 6L12 )"
    R"(16.6 6.6 19.5l1.2-6-4.5-4.2 6.1-.7z"/></g>)";

// The opaque pixels of an item's icon drawn at 48 in the light appearance.
int opaquePixels(const std::optional<LibraryItem>& item) {
    // A missing item and a failed render both count as 0, the same as an icon that draws nothing,
    // so a check for "more than 40" covers all three.
    if (!item) return 0;
    const auto image = SavedIcon::render(*item, Appearance::light, 48);
    if (!image) return 0;
    // Alpha runs from 0 to 255 and a pixel counts from 128 up, so the faint edges left by
    // antialiasing are not taken for strokes.
    int count = 0;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            if (qAlpha(image->pixel(x, y)) > 127) ++count;
    return count;
}

// A font every machine of this program has (fonts-dejavu-core), standing in for the Mac's Arial.
constexpr std::string_view kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace

void intakeSizes() {
    // 12800 bytes are 12.5 KB and are written without the fraction, while 1572864 bytes are
    // exactly 1.5 MB and keep it.
    check("sizes are written as expected",
          formatFileSize(512) == "512 B" && formatFileSize(12800) == "12 KB" && formatFileSize(1572864) == "1.5 MB");
    // The scale is 960 over the long side: 1200 × 900 shrinks by 0.8 to 960 × 720, and 300 × 2000
    // by 0.48 to 144 × 960.
    check("a thumbnail aims its long side at 960", sizeIs(1200, 900, 0, 960, 720) && sizeIs(300, 2000, 0, 144, 960));
    check("a very wide picture keeps its full width (was 957 × 29)", sizeIs(3201, 97, 0, 960, 29));
    // 2 × 960 / 5000 is about 0.4, which would round to a height of 0, an image that can't be
    // written. The short side is therefore held at 1.
    check("a sliver keeps at least one pixel", sizeIs(5000, 2, 0, 960, 1));
    check("a small picture keeps its size", sizeIs(31, 17, 0, 31, 17));
    // Fitting 8000 into 960 would leave a width of 1440 × 0.12, about 173. As that is under 640,
    // the width sets the scale instead: 640 / 1440 × 8000 gives 3556, well past 960.
    check("a tall thumbnail keeps its width (was 173 × 960)", sizeIs(1440, 8000, 640, 640, 3556));
    // Keeping the full 640 would need a height of 16000. The height limit of 8000 wins over the
    // least width, which halves both sides to 320 × 8000.
    check("a very tall one stops at 8000", sizeIs(640, 16000, 640, 320, 8000));
    // The least width never enlarges: a picture 100 wide stays at 100. The second one reaches 768
    // at the usual scale of 0.96, already above 640, so the least width changes nothing.
    check("a phone picture and a narrow one stay within their pixels",
          sizeIs(100, 2000, 640, 100, 2000) && sizeIs(800, 1000, 640, 768, 960));
    check("a wide thumbnail is as before", sizeIs(8000, 1440, 640, 960, 173));
}

void intakeMovingPictures() {
    // No file exists at this path, so the answer has to come from the extension alone.
    check("a GIF always counts as moving", isMovingPicture("/nowhere.gif", ".gif"));
    // The explicit lengths matter: the zero bytes would end a plain C string early. The result is
    // the PNG signature, a zero chunk length, the acTL chunk name that marks an animated PNG, and
    // four more zero bytes.
    const std::string apng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4, '\0') + "acTL" + std::string(4, '\0');
    check("an APNG moves, a PNG does not", pngIsAnimated(apng) && !pngIsAnimated(makeGreyPNG(2, 2, 0.5)));
}

// Changes one library in three ways, through the store, by outside writes and by an update under
// the library line, and reads it again after each. The point is that no reading may serve
// remembered contents that are out of date.
void intakeLibraryReads() {
    const fs::path library = makeTempLibrary("memory");
    const LibraryStore store(library);
    // Each call builds its own LibraryReading. An empty library gives nullopt, which equals none
    // of the expected titles, so a lost file can't pass as a read.
    auto firstTitle = [&]() -> std::optional<std::string> {
        const LibraryReading reading(library);
        if (reading.manifest().items.empty()) return std::nullopt;
        return reading.manifest().items.front().title;
    };
    // A failed write leaves the reads below to fail the check.
    quietly([&] { store.save(Manifest::parse(oneItemLibrary("First"))); });
    const auto first = firstTitle();
    // These two writes go past the store, by two different helpers. "Other" and "Third" have the
    // same length, so the file's size is the same after both writes and a change can't be noticed
    // by size alone.
    writeQuietly(library / "library.json", oneItemLibrary("Other"));
    const auto other = firstTitle();
    writeInPlace(library / "library.json", oneItemLibrary("Third"));
    const auto third = firstTitle();
    // The line is held around the update and released after the try block, so an exception from
    // updateItems, which is caught and reported, can't leave it held for the groups that follow.
    LibraryLine::hold(library);
    try {
        store.updateItems({"m1"}, JSONValue::object(JSONObject::fromMembers({{"starred", JSONValue::boolean(true)}})));
    } catch (...) {
        reportThrown("intake: starring an item");
    }
    LibraryLine::release();
    const LibraryReading last(library);
    // The title is checked along with the star: had the update started from remembered contents,
    // it would have written "First" or "Other" back over the outside change.
    const bool starred = !last.manifest().items.empty() && last.manifest().items.front().starred &&
                         last.manifest().items.front().title == "Third";
    check("save: a read after Roza's own change sees it; an outside change is read afresh",
          first == "First" && other == "Other" && third == "Third" && starred);
    // The file holds a single space and is no real JPEG, so the list of thumbnails has to be built
    // from names without opening the files.
    writeQuietly(library / "thumbs" / "new.grid.v1.jpg", " ");
    const LibraryReading reading(library);
    const auto& thumbs = reading.thumbs();
    check("save: a new thumbnail is seen", std::find(thumbs.begin(), thumbs.end(), "new.grid.v1.jpg") != thumbs.end());
    removeQuietly(library);

    // x1 climbs out with "..", x2 has an absolute preview path and x5 names the folder itself.
    // These three land in unreadableItems. x3 stays because its dots are inside a name, and x4
    // because a font may point outside the library.
    const Manifest safety = Manifest::parse(kSafetyFixture);
    std::vector<std::string> ids;
    for (const auto& item : safety.items) ids.push_back(item.id);
    check("safety: file names that leave the library are kept aside; two dots in a name and a font kept where it is "
          "are fine",
          ids == std::vector<std::string>{"x3", "x4"} && safety.unreadableItems.size() == 3);
}

void intakeFontsVideosAndIconText() {
    // Starts as true so that a machine without this font passes; the name is tested just where the
    // file exists.
    bool fontNamed = true;
    std::error_code error;
    if (fs::exists(kSystemFont, error)) {
        const auto names = readFontNames(kSystemFont);
        fontNamed = names && names->family == "DejaVu Sans" && names->style == "Book";
    }
    check("a saved font is named by its name table", fontNamed);

    // Matroska and WebM files open with the same four bytes, so the sniffer must go on to the
    // document type that follows them. The AVI sample is 16 bytes with its length given, as it has
    // zero bytes inside.
    const std::string ebml("\x1A\x45\xDF\xA3", 4);
    check("MKV and AVI are told from WebM",
          sniffVideoContainer(ebml + "matroska") == std::optional<std::string>(".mkv") &&
              !sniffVideoContainer(ebml + "webm") &&
              sniffVideoContainer(std::string("RIFF\0\0\0\0AVI LIST", 16)) == std::optional<std::string>(".avi"));
    // The codec is the first word after "Video:" or "Audio:", without the profile in brackets or
    // the comma. The second line also has a language mark after the stream number, which must not
    // upset the match.
    const auto codecs = readStreamCodecs("  Stream #0:0: Video: h264 (High), yuv420p\n"
                                         "  Stream #0:1(eng): Audio: ac3, 48000 Hz\n");
    check("ffmpeg's report gives the codecs", codecs.video == "h264" && codecs.audio == "ac3");
    check("ffmpeg is found", findVideoConverter().has_value());

    // The leading comment must be skipped to reach the svg element, and the drawing is what lies
    // between its tags, without the element itself.
    const auto icon = IconPaint::parseSVG(R"(<!-- x --><svg viewBox="0 0 32 32"><path d="M1 1"/></svg>)");
    check("an icon keeps its drawing and viewBox",
          icon && icon->drawing == R"(<path d="M1 1"/>)" && icon->viewBox == "0 0 32 32");
    // The fourth number is missing and a word stands in its place. The icon is still accepted, but
    // with the default box of 0 0 24 24 and not the text it came with.
    const auto unsafe = IconPaint::parseSVG(R"(<svg viewBox="0 0 javascript"></svg>)");
    check("an unsafe viewBox falls back", unsafe && unsafe->viewBox == "0 0 24 24");
}

void intakeIconPaint() {
    const std::string unsafe =
        R"svg(fill="url(https://example.com/a)" stroke='red' onload="x" style="fill:red" class="a")svg";
    // The fill goes because it refers to a URL, and onload, style and class because they are not
    // plain paint. The stroke survives, rewritten with double quotes and a leading space, so it
    // can be placed straight after a tag name.
    check("only safe paint is kept from <svg>", IconPaint::safePaint(unsafe) == R"( stroke="red")");
    const auto tabler = IconPaint::parseSVG(
        R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-linecap="round"><path stroke="none" )"
        R"(d="M0 0h24v24H0z" fill="none"/><path d="M5 12h14"/></svg>)");
    // hasPaint must look at values and not just at attribute names: the last sample has a stroke,
    // a fill and a stroke width, yet paints nothing because both paints are "none".
    check("a Tabler icon keeps its stroke and caps",
          tabler && tabler->drawing.starts_with(R"(<g fill="none" stroke="currentColor" stroke-linecap="round">)") &&
              IconPaint::hasPaint(tabler->drawing) &&
              !IconPaint::hasPaint(R"(<path stroke="none" fill="none" stroke-width="2"/>)"));

    const fs::path library = makeTempLibrary("icon-paint");
    writeQuietly(library / "star.svg", kStarFile);
    // Stays empty if the ingest throws or saves nothing. The lookups below then give nullopt and
    // the checks fail without touching a missing item.
    std::optional<std::string> id;
    quietly([&] {
        const auto items = IconPaint::ingest({(library / "star.svg").string()}, std::string("icon"), std::nullopt,
                                             std::nullopt, LibraryStore(library))
                               .items;
        if (!items.empty()) id = items.front().id;
    });
    const auto saved = id ? itemWithId(library, *id) : std::nullopt;
    check("an icon styled on <svg> is saved with its stroke",
          saved && saved->kind == "icon" && saved->rare().path == std::string(kStyledStar));
    check("the saved star draws on its card", opaquePixels(saved) > 40);

    // An icon saved by an older build, without the styling of its <svg> tag.
    std::optional<LibraryItem> blank;
    // The read, the change and the save happen under one hold of the library line, so no other
    // holder can write in between. The release stands at the end of both paths because an
    // exception would skip the first.
    try {
        LibraryLine::hold(library);
        const LibraryStore store(library);
        Manifest manifest = store.readManifest();
        for (auto& item : manifest.items.changing())
            if (id && item.id == *id) {
                // The same outline as kStyledStar but without the g element around it, so nothing
                // says how to stroke it.
                item.makeRare().path =
                    R"(<path d="M12 3l2.6 5.6 6.1.7-4.5 4.2 1.2 6L12 16.6 6.6 19.5l1.2-6-4.5-4.2 6.1-.7z"/>)";
                // The copy is taken before the save, because a later read of the library is
                // expected to give the item back already repaired.
                blank = item;
            }
        quietly([&] { store.save(manifest); });
        LibraryLine::release();
    } catch (...) {
        LibraryLine::release();
    }
    if (!blank) {
        check("an old blank icon gets its stroke back on open", false);
    } else {
        // Shows first that the stripped path really draws nothing. Without this, the pixel count
        // after reopening would prove little.
        check("an old blank icon is the blank one", opaquePixels(blank) == 0);
        const auto reopened = itemWithId(library, *id);
        check("an old blank icon gets its stroke back on open",
              reopened && reopened->rare().path == std::string(kStyledStar) && opaquePixels(reopened) > 40);
    }
    removeQuietly(library);
}

// Takes one picture through its whole life: saved, offered again and refused, pasted and put in
// place of the old one, then given colours and a missing thumbnail. The steps depend on each
// other, so their order can't be changed freely.
void intakeDrops(IntakeRun& run) {
    const fs::path drop = run.library / "drop";
    std::error_code ignored;
    fs::create_directories(drop, ignored);
    // The bytes are kept because the paste further down sends the same ones; any difference would
    // make it a new picture and not a duplicate.
    const std::string shot = makeGreyPNG(40, 30, 0.3);
    writeQuietly(drop / "shot.png", shot);
    writeQuietly(drop / "notes.txt", "x");
    // The sink holds its own share of this list. It stays installed after this function returns,
    // until intake() puts the former one back, so a reference to a local would dangle.
    auto notices = std::make_shared<std::vector<Importer::Notice>>();
    run.keptNoticeSink =
        Importer::setOnNotice([notices](const Importer::Notice& notice) { notices->push_back(notice); });
    const Importer importer(run.library);

    Importer::ImportResult first;
    quietly([&] {
        first = importer.importFilesAndFinish({(drop / "shot.png").string(), (drop / "notes.txt").string()});
    });
    const LibraryItem* picture = first.items.empty() ? nullptr : &first.items.front();
    check("a picture is saved with its size, fingerprint and origin",
          picture && picture->width == 40 && picture->height == 30 && picture->hash &&
              picture->rare().originPath.value_or("").ends_with("shot.png"));
    check("both thumbnails are made",
          thumbExists(run.library, "shot.png.thumb.v2.jpg") && thumbExists(run.library, "shot.png.grid.v1.jpg"));
    check("a file Roza does not keep is named, not saved", first.turnedAway == std::vector<std::string>{"notes.txt"});

    Importer::ImportResult again;
    quietly([&] { again = importer.importFilesAndFinish({(drop / "shot.png").string()}); });
    // The token names a folder of its own under pending/, where the second copy waits for an
    // answer. An empty token means no duplicate was reported, and the steps below test for that
    // before building a path from it.
    const std::string token = again.duplicates.empty() ? std::string() : again.duplicates.front().token;
    check("the same bytes again wait in pending/",
          again.items.empty() && !token.empty() && fs::exists(run.library / "pending" / token / "shot.png", ignored));
    check("the window is told", std::any_of(notices->begin(), notices->end(), [](const Importer::Notice& notice) {
              return notice.kind == Importer::Notice::Kind::duplicates;
          }));

    bool keptOld = false;
    quietly([&] {
        if (!token.empty()) importer.discardPending({token}, false);
        // The count must be exactly 2, so anything that adds or trashes a live item in this shared
        // library before this point changes the outcome.
        keptOld = !token.empty() && !fs::exists(run.library / "pending" / token, ignored) &&
                  Importer::liveItems(LibraryStore(run.library)) == 2;
    });
    check("Keep it throws the new one away", keptOld);

    // The list of waiting saves is shared, so the ids present before the paste are noted, and just
    // those that appear after it are answered with Replace.
    const auto before = PendingSaves::shared().ids();
    Importer::SaveResult held;
    quietly([&] { held = importer.saveMediaData(shot, "Paste: one", "Pasted", "png", std::nullopt); });
    std::vector<std::string> staged;
    for (const auto& id : PendingSaves::shared().ids())
        if (std::find(before.begin(), before.end(), id) == before.end()) staged.push_back(id);
    std::vector<LibraryItem> replaced;
    quietly([&] { replaced = importer.discardPending(staged, true); });
    const LibraryReading reading(run.library);
    const auto& items = reading.manifest().items;
    const auto trashed =
        std::count_if(items.begin(), items.end(), [](const LibraryItem& item) { return item.deleted; });
    // Looks the new item up by id in a fresh reading, which shows that its source survived the
    // wait in the library file as well as in the returned value.
    const bool sourceKept = !replaced.empty() && std::any_of(items.begin(), items.end(), [&](const LibraryItem& item) {
        return item.id == replaced.front().id && item.source == "Pasted";
    });
    // While the answer is awaited, the save reports alreadySaved and carries no item. The colon of
    // "Paste: one" comes back as a hyphen in the title.
    check("Replace it puts the old one in Trash and saves the new",
          held.alreadySaved && !held.item && !replaced.empty() && replaced.front().title == "Paste- one" &&
              trashed == 1 && sourceKept);

    const auto newPicture = std::find_if(items.begin(), items.end(),
                                         [](const LibraryItem& item) { return !item.deleted && item.kind == "image"; });
    std::vector<std::string> colours;
    quietly([&] {
        if (newPicture != items.end()) colours = importer.paletteOf(newPicture->id);
    });
    // The picture is one flat grey, so its palette has a single colour.
    check("its colours are worked out and kept", colours.size() == 1);

    std::vector<std::string> missing, made;
    if (!replaced.empty()) {
        // Deleting the grid thumbnail makes the gap the sweep has to find. The list of missing
        // ones must be asked for first, since makeMissingThumbs then fills the gap.
        fs::remove(run.library / "thumbs" / (replaced.front().file + ".grid.v1.jpg"), ignored);
        quietly([&] {
            missing = importer.missingGridThumbs();
            made = importer.makeMissingThumbs();
        });
    }
    check("the grid sweep makes what is missing",
          !replaced.empty() && missing == std::vector<std::string>{replaced.front().file} && made.size() == 1);
}

// Saves a 1440 × 8000 picture, measures both thumbnails, then swaps the big one for a narrow one
// and runs the redo sweep, to see that it is found, redrawn and no longer listed.
void intakeTallPictures(IntakeRun& run) {
    const Importer importer(run.library);
    // Three bytes per pixel, all zero, so a black picture of about 34.6 million bytes before
    // compression.
    std::vector<unsigned char> pixels(std::size_t(1440) * 8000 * 3, 0);
    const auto png = makePNG(1440, 8000, pixels);
    std::optional<LibraryItem> item;
    if (png) {
        LibraryLine::hold(run.library);
        quietly([&] { item = importer.saveData(*png, sha256Hex(*png), "tall", "", ".png", std::nullopt).item; });
        LibraryLine::release();
    }
    if (!item) {
        check("a tall picture saves", false);
        return;
    }
    // saveData is followed by this call for its effect, not its result: both thumbnail files are
    // measured right afterwards.
    if ((item->kind == "image" || item->kind == "video") && !item->converting) importer.thumbnailURLForSave(item->file);
    const fs::path big = run.library / "thumbs" / (item->file + ".thumb.v2.jpg");
    const fs::path grid = run.library / "thumbs" / (item->file + ".grid.v1.jpg");
    const auto bigSize = imagePixelSize(big, ".jpg");
    check("a tall save's big thumbnail is 640 wide", bigSize && bigSize->width == 640);
    // The grid thumbnail has no least width: its long side is 480, and 1440 × 480 / 8000 gives 86.
    check("a tall save's grid thumbnail stays small", imagePixelSize(grid, ".jpg") == PixelSize{86, 480});
    // A failure gives nullopt and not an empty list, since an empty list is the good result after
    // the sweep. That is also why the check on today's thumbnail asks for a list before it asks
    // what is missing from it.
    auto due = [&]() -> std::optional<std::vector<std::string>> {
        try {
            return importer.thumbnailsToRedo();
        } catch (...) {
            return std::nullopt;
        }
    };
    auto holds = [&](const std::optional<std::vector<std::string>>& list) {
        return list && std::find(list->begin(), list->end(), item->file) != list->end();
    };
    const auto today = due();
    check("a thumbnail made today is left alone", today && !holds(today));

    // A card asks for a picture of its own size: the grid thumbnail first, then the big one.
    const std::vector<std::string> sources{grid.string(), big.string()};
    // The card wants 400 pixels. The grid thumbnail, first in the list, has 86, so the decoder
    // must move on to the big one with 640.
    const auto large = Thumbnails::decode({sources, 400, 952, Thumbnails::Crop::top(0.42)});
    check("a card skips a thumbnail too narrow for it", large && large->width() == 400);
    const auto small = Thumbnails::decode({sources, 80, 0, Thumbnails::Crop::none()});
    check("a small card keeps the small thumbnail", small && small->width() == 80);

    // Shrinks the big thumbnail onto itself with a long side of 960 and no least width: 640 × 3556
    // becomes about 173 wide. That is under the 200 tested next, and narrow enough for the sweep
    // to list it.
    writeThumbnailFile(big, big, 960, 92);
    const auto oldSize = imagePixelSize(big, ".jpg");
    check("a thumbnail from before the fix is found", oldSize && oldSize->width < 200 && holds(due()));

    std::vector<std::string> batch, announced;
    if (const auto list = due()) {
        for (const auto& name : *list) {
            if (importer.redoThumbnailFile(name)) batch.push_back(name);
            // Names are announced in groups of 12, and the insert after the loop passes on the
            // last, smaller group. Without it a short list like this one would never be announced.
            if (batch.size() > 11) {
                announced.insert(announced.end(), batch.begin(), batch.end());
                batch.clear();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    announced.insert(announced.end(), batch.begin(), batch.end());
    const auto redrawn = imagePixelSize(big, ".jpg");
    const auto after = due();
    // The list must be empty and not merely lack this item, so one thumbnail that fails to redraw,
    // or is listed again after redrawing, fails the check.
    check("the sweep redraws it and says so",
          redrawn && redrawn->width == 640 &&
              std::find(announced.begin(), announced.end(), item->file) != announced.end() && after && after->empty());
    bool drafts = false;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(run.library / "thumbs", error))
        if (entry.path().filename().string().ends_with(".redo.jpg")) drafts = true;
    check("the sweep leaves no drafts", !drafts);
}

// Tests the limit on helper tools and the choice of input format, then imports two real films and
// a damaged one and waits for the background conversion to settle each of them.
void convertChecks() {
    const fs::path fixtures = fixtureFolder("convert");
    const ProcessOwnTime took;
    // Stays false when the tool can't be started at all, so a missing program fails the check and
    // doesn't pass for one that was stopped.
    bool stopped = false;
    try {
        // A tool that would run 5 s, stopped at 0.3 s, comes back long before; one left to run ends
        // well, and late.
        stopped = !runQuietTool("/bin/sleep", {"5"}, 0.3);
    } catch (const ToolStartError&) {
        reportThrown("intake: starting a tool that hangs");
    }
    // Stopped, a forced kill included, within 3 s: counted without the time this process's threads
    // stood ready while a loaded machine ran others, so a late stop fails and a busy machine does not.
    check("a stuck tool is stopped at its limit", stopped && took.seconds() < 3.0);

    using Args = std::vector<std::string>;
    // The expected arguments limit ffmpeg to local files and name the demuxer, so it doesn't guess
    // the format from the contents. An unknown ending gives nullopt and so no arguments.
    auto input = [](const char* path, const char* format) {
        return videoInputArguments(path) == std::optional<Args>(Args{"-protocol_whitelist", "file", "-f", format});
    };
    // The upper-case MP4 shows that the ending is matched without regard to case. A playlist is
    // refused because it can point to other media, and a name with no ending because it states no
    // kind.
    check("each film is read only as the kind its name says (D159)",
          input("/a/b.webm", "matroska") && input("/a/b.MP4", "mov") && input("/a/b.wmv", "asf") &&
              !videoInputArguments("/a/b.m3u8") && !videoInputArguments("/a/b"));

    // The probe separates two answers: this film can be opened, so its size is known, yet it
    // doesn't play. For the WebM film there is no result at all.
    const auto hevc = VideoProbe::probe(fixtures / "hevc-hev1.mp4");
    const bool hevcRight = hevc && !hevc->plays && hevc->width == 160 && hevc->height == 90;
    check("the Mac's player is asked first", hevcRight && !VideoProbe::probe(fixtures / "vp9-opus.webm"));

    const fs::path library = makeTempLibrary("films");
    writeQuietly(library / "damaged.mp4", "not really a film");
    std::vector<LibraryItem> saved;
    try {
        saved = Importer(library)
                    .importFilesAndFinish({(fixtures / "vp9-opus.webm").string(), (fixtures / "hevc-hev1.mp4").string(),
                                           (library / "damaged.mp4").string()})
                    .items;
    } catch (...) {
        reportThrown("intake: importing the films");
    }
    check("each is saved at once, waiting to convert, with no Quick Look picture",
          saved.size() == 3 && std::all_of(saved.begin(), saved.end(), [&](const LibraryItem& item) {
              return item.converting && !thumbExists(library, item.file + ".thumb.v2.jpg");
          }));
    // The second saved item is the HEVC film, as the items follow the order of the paths. Its size
    // is known before conversion because the probe could open it.
    check("a film the player can open keeps its shape",
          saved.size() >= 2 && saved[1].width == 160 && saved[1].height == 90);

    std::vector<LibraryItem> items;
    // Reads the library again every 200 ms and stops when nothing is converting, when the list is
    // empty, or after 60 s. On a timeout the last reading is kept, and the checks below fail on
    // the unfinished items.
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        items = LibraryReading(library).manifest().items;
        if (items.empty() ||
            std::none_of(items.begin(), items.end(), [](const LibraryItem& i) { return i.converting; }))
            break;
    } while (Clock::now() < deadline);
    // The probe opens the file the item now names, while originalFile names the film as it came.
    // Both must be in files/, so conversion may not delete its source.
    auto convertedWell = [&](const LibraryItem& item) {
        std::error_code error;
        const auto facts = VideoProbe::probe(library / "files" / item.file);
        return item.format == "MP4" && item.width == 160 && item.height == 90 && facts && facts->plays &&
               thumbExists(library, item.file + ".thumb.v2.jpg") && item.rare().originalFile &&
               fs::exists(library / "files" / *item.rare().originalFile, error);
    };
    bool bothWell = true;
    for (const char* name : {"vp9-opus.webm", "hevc-hev1.mp4"}) {
        // The converted item is found by its original name, because its own file has become an
        // MP4.
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const LibraryItem& item) { return item.rare().originalFile == name; });
        bothWell = bothWell && found != items.end() && convertedWell(*found);
    }
    check("each becomes an MP4 that plays, with its shape, picture and original, without a relaunch", bothWell);
    // The damaged film is found by its own file name, since a failed conversion leaves that alone.
    // It must also have stopped converting, or its card would wait forever.
    const auto damaged =
        std::find_if(items.begin(), items.end(), [](const LibraryItem& item) { return item.file == "damaged.mp4"; });
    check("a damaged film is kept and says it can't play",
          damaged != items.end() && damaged->rare().convertError && !damaged->converting);
    removeQuietly(library);
}

void designChecks() {
    const fs::path fixtures = fixtureFolder("design");
    // The order is relied on below: the lists of formats and icons follow it, and the palette
    // checks use places 2 (screens.sketch) and 6 (old.fig). A new file belongs at the end, with
    // both lists and the count of 9 adjusted.
    const char* names[] = {"poster.ai",     "logo.eps", "screens.sketch", "landing.fig",    "sketchbook.procreate",
                           "brochure.indd", "old.fig",  "icons.afdesign", "stored.afdesign"};
    const fs::path library = makeTempLibrary("design");
    std::vector<std::string> paths;
    for (const char* name : names) paths.push_back((fixtures / name).string());
    std::optional<Importer::ImportResult> imported;
    try {
        imported = Importer(library).importFilesAndFinish(paths);
    } catch (...) {
        reportThrown("intake: importing the design files");
    }
    std::vector<std::string> formats;
    bool allPictures = imported.has_value();
    if (imported)
        for (const auto& item : imported->items) {
            formats.push_back(item.format);
            allPictures = allPictures && item.kind == "image";
        }
    check("design files are saved as pictures with their format",
          imported &&
              formats == std::vector<std::string>{"AI", "EPS", "SKETCH", "FIG", "PROCREATE", "INDD", "FIG", "AFDESIGN",
                                                  "AFDESIGN"} &&
              allPictures && imported->turnedAway.empty());
    // The count is tested first because a loop over no items would otherwise leave the result
    // true.
    bool thumbnails = imported && imported->items.size() == 9;
    if (imported)
        for (const auto& item : imported->items) {
            if (!thumbnails) break;
            thumbnails = imagePixelSize(library / "thumbs" / (item.file + ".thumb.v2.jpg"), ".jpg") &&
                         imagePixelSize(library / "thumbs" / (item.file + ".grid.v1.jpg"), ".jpg");
        }
    check("each has both thumbnails: the picture inside, else its app's icon", thumbnails);

    std::vector<bool> icons;
    if (imported)
        for (const auto& item : imported->items) {
            const auto preview =
                designPreview(library / "files" / item.file, KnownExtensions::fileExtension(item.file));
            // Anything but a picture counts as an icon. In the order of the names that is expected
            // for old.fig and icons.afdesign; stored.afdesign has a PNG kept inside and so counts
            // as a picture.
            icons.push_back(preview.kind != DesignPreview::Kind::picture);
        }
    check("only a file with no picture inside, nor a PNG kept in an Affinity file, nor Finder's own, shows its app's "
          "icon",
          icons == std::vector<bool>{false, false, false, false, false, false, true, true, false});

    const auto kept = affinityKeptPNG(fixtures / "stored.afdesign");
    check("an Affinity file's kept PNG is found whole",
          kept && isPictureData(*kept) && !affinityKeptPNG(fixtures / "icons.afdesign"));

    const auto start = Clock::now();
    const bool none = !finderThumbnail(fixtures / "icons.afdesign");
    check("Finder's thumbnail service says at once when it has none", none && secondsSince(start) < 5.0);

    bool iconHasNoColours = false, designHasColours = false;
    // Place 6 is read below, so at least seven items are needed. The second palette is tried just
    // when the icon's came back empty, as the check needs both.
    if (imported && imported->items.size() >= 7) {
        try {
            iconHasNoColours = Importer(library).paletteOf(imported->items[6].id).empty();
        } catch (...) {
            reportThrown("intake: reading an icon's colours");
        }
        if (iconHasNoColours) {
            try {
                designHasColours = !Importer(library).paletteOf(imported->items[2].id).empty();
            } catch (...) {
                reportThrown("intake: reading a design file's colours");
            }
        }
    }
    check("an app's icon gives the colour filter no colours; a design's picture does",
          iconHasNoColours && designHasColours);
    check("a turned-away file is named, up to .procreate",
          dropFailureText({"a.procreate"}) == "Couldn't import that .procreate file");

    check("a picture inside must really be one", isPictureData(makeGreyPNG(4, 4, 0.5)) && !isPictureData("<html>"));

    const fs::path spill = Places::temporary() / ("roza-selftest-spill-" + uuidString());
    // 200000 zero bytes against a cap of 100000 must give no result, not a shortened one. With a
    // cap of 300000 the whole size must come back, which also shows that zero bytes don't end the
    // output early.
    writeQuietly(spill, std::string(200000, '\0'));
    const bool capped = !runToolCapped("/bin/cat", {spill.string()}, 100000, 5);
    const auto whole = capped ? runToolCapped("/bin/cat", {spill.string()}, 300000, 5) : std::nullopt;
    check("a tool that says too much is cut off", capped && whole && whole->size() == 200000);
    const auto poster = FullCanvasView::decodeCanvasPicture(fixtures / "poster.ai", 0, true);
    check("a PDF or Illustrator file is drawn large in the full view, not 1 × 1",
          poster && poster->image.width() >= 960);
    removeQuietly(spill);
    removeQuietly(library);
}

// The groups that use the shared library stand between links.run, which creates it, and its
// removal at the end. The notice sink is put back after the last group, because intakeDrops
// replaced it and the later imports still report to it.
void intake() {
    intakeSizes();
    intakePaletteSizes();
    intakeMovingPictures();
    intakeSavedPalettes(intakePalettes());
    intakeWords();
    intakeLibraryReads();
    intakeLooks();
    intakeLabels();
    intakeAsk();
    intakeFontsVideosAndIconText();
    intakeIconPaint();
    IntakeRun run;
    LinkChecks links;
    // The library is made inside the callback and handed back through run. The path is returned
    // even if ensureLibrary throws, so the later groups still have a folder to work in and to
    // remove.
    run.library = links.run([] {
        const fs::path root = makeTempLibrary("intake");
        try {
            LibraryStore(root).ensureLibrary();
        } catch (...) {
            // shows up as failed checks
        }
        return root;
    });
    intakeDrops(run);
    intakeTallPictures(run);
    intakeSeveralFiles(run.library);
    convertChecks();
    mediaLimitCheck();
    designChecks();
    entityChecks();
    Importer::setOnNotice(run.keptNoticeSink);
    links.releaseMaterial();
    removeQuietly(run.library);
    links.restoreWeb();
}

} // namespace roza::SelfTest
