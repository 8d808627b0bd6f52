/*
 * Checks the helpers that take files into the library: thumbnail sizes, moving pictures, stored
 * file names, fonts, video kinds, icons, outside tools and design previews. The intake entry runs
 * the sections one after another on its caller's thread, including sections defined elsewhere.
 * Most sections stand alone and make or open their own fixtures. The temporary library made for
 * the link checks is handed over through the run record and is deleted only after the last
 * section.
 */
#include "base/Files.h"
#include "intake/DesignPreview.h"
#include "intake/FontNames.h"
#include "intake/IconPaint.h"
#include "intake/KnownExtensions.h"
#include "intake/SaveThumbnails.h"
#include "intake/VideoConverter.h"
#include "library/ItemTexts.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "platform/ChildTool.h"
#include "platform/Places.h"
#include "base/Digest.h"
#include "platform/VideoProbe.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/IntakeGroup.h"
#include "selftest/LinkChecks.h"
#include "selftest/SelfTest.h"

#include <chrono>

namespace roza::SelfTest {

namespace {

using Clock = std::chrono::steady_clock;

// The long side aims at 960 throughout; only the minimum width varies, and 0 asks for none. Both
// sides must match exactly, so rounding is checked too.
bool sizeIs(std::uint32_t w, std::uint32_t h, std::uint32_t minWidth, std::uint32_t outW, std::uint32_t outH) {
    return fitPixelSize(w, h, 960, minWidth) == PixelSize{outW, outH};
}

// Measured on a steady clock, so a change of the system time cannot upset the time limits checked
// below.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A failed write does not stop the group; the check that needs the file fails instead. Only
// FileError is swallowed.
void writeQuietly(const fs::path& file, std::string_view bytes) {
    try {
        writeReplacing(file, bytes);
    } catch (const FileError&) {
    }
}

// The safety fixture: entries whose names leave the library, and two that are fine.
constexpr std::string_view kSafetyFixture = R"({"version":1,"items":[
 {"id":"x1","kind":"image","title":"bad","file":"../../Documents","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":true},
 {"id":"x2","kind":"link","title":"bad preview","file":"","size":"1 KB","bytes":1,"format":"","source":"","date":"","addedAt":2,"tags":[],"notes":[],"starred":false,"deleted":false,"previewImage":"/etc/hosts"},
 {"id":"x3","kind":"image","title":"good","file":"FlocktCo..jpg","size":"1 KB","bytes":1,"format":"JPG","source":"","date":"","addedAt":3,"tags":[],"notes":[],"starred":false,"deleted":false,"originalFile":".hidden..mkv"},
 {"id":"x4","kind":"font","title":"Sohne","file":"/Volumes/Elsewhere/Sohne.otf","size":"1 KB","bytes":1,"format":"OTF","source":"","date":"","addedAt":4,"tags":[],"notes":[],"starred":false,"deleted":false},
 {"id":"x5","kind":"image","title":"the folder","file":"./","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":5,"tags":[],"notes":[],"starred":false,"deleted":true}
],"tags":[],"folders":[]})";

// A font every machine of this program has (fonts-dejavu-core), standing in for the Mac's Arial.
constexpr std::string_view kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

} // namespace

void intakeSizes() {
    check("sizes are written as expected",
          formatFileSize(512) == "512 B" && formatFileSize(12800) == "12 KB" && formatFileSize(1572864) == "1.5 MB");
    // 1200 × 900 shrinks by 0.8 to 960 × 720, and 300 × 2000 by 0.48 to 144 × 960.
    check("a thumbnail aims its long side at 960", sizeIs(1200, 900, 0, 960, 720) && sizeIs(300, 2000, 0, 144, 960));
    check("a very wide picture keeps its full width (was 957 × 29)", sizeIs(3201, 97, 0, 960, 29));
    // 2 × 960 / 5000 is about 0.38, which would round to no height at all.
    check("a sliver keeps at least one pixel", sizeIs(5000, 2, 0, 960, 1));
    check("a small picture keeps its size", sizeIs(31, 17, 0, 31, 17));
    // Fitting the height to 960 would leave a width of 173, so the minimum of 640 takes over: 8000
    // × 640 / 1440 gives 3556.
    check("a tall thumbnail keeps its width (was 173 × 960)", sizeIs(1440, 8000, 640, 640, 3556));
    // Keeping the width of 640 would leave the height at 16000; halving to reach 8000 brings the
    // width to 320, so the height limit wins over the minimum width.
    check("a very tall one stops at 8000", sizeIs(640, 16000, 640, 320, 8000));
    // The minimum width never enlarges: a picture 100 wide stays 100. At 800 × 1000 the plain fit
    // gives 768, already above 640, so the minimum changes nothing.
    check("a phone picture and a narrow one stay within their pixels",
          sizeIs(100, 2000, 640, 100, 2000) && sizeIs(800, 1000, 640, 768, 960));
    check("a wide thumbnail is as before", sizeIs(8000, 1440, 640, 960, 173));
}

void intakeMovingPictures() {
    check("a GIF always counts as moving", isMovingPicture("/nowhere.gif", ".gif"));
    // The smallest data that shows the mark of an animated PNG: the eight-byte signature, a zero
    // chunk length, the chunk name acTL and four bytes in the checksum's place.
    const std::string apng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(4, '\0') + "acTL" + std::string(4, '\0');
    check("an APNG moves, a PNG does not", pngIsAnimated(apng) && !pngIsAnimated(makeGreyPNG(2, 2, 0.5)));
}

void intakeLibraryReads() {
    const fs::path library = makeTempLibrary("memory");
    // Written before the reading is made, so the listing can include it. Only the name matters;
    // the content is a single space.
    writeQuietly(library / "thumbs" / "new.grid.v1.jpg", " ");
    const LibraryReading reading(library);
    const auto& thumbs = reading.thumbs();
    check("save: a new thumbnail is seen", std::find(thumbs.begin(), thumbs.end(), "new.grid.v1.jpg") != thumbs.end());
    removeQuietly(library);

    // x1 climbs out of the library, x2 has an absolute preview path and x5 names the folder
    // itself, so these three are set aside, and counted, not silently lost. x3 only has double
    // dots inside its names, and x4 is a font, which may point to a file elsewhere.
    const Manifest safety = Manifest::parse(kSafetyFixture);
    std::vector<std::string> ids;
    for (const auto& item : safety.items) ids.push_back(item.id);
    check("safety: file names that leave the library are kept aside; two dots in a name and a font kept where it is "
          "are fine",
          ids == std::vector<std::string>{"x3", "x4"} && safety.unreadableItems.size() == 3);
}

void intakeFontsVideosAndIconText() {
    // Starts as true, so a computer without this font passes the check without reading anything.
    bool fontNamed = true;
    std::error_code error;
    if (fs::exists(kSystemFont, error)) {
        const auto names = readFontNames(kSystemFont);
        fontNamed = names && names->family == "DejaVu Sans" && names->style == "Book";
    }
    check("a saved font is named by its name table", fontNamed);

    // MKV and WebM files begin with the same four bytes, so the type word after them has to
    // decide. The AVI sample gives its length of 16 because the zeros inside would otherwise end
    // the string early.
    const std::string ebml("\x1A\x45\xDF\xA3", 4);
    check("MKV and AVI are told from WebM", sniffVideoContainer(ebml + "matroska") == std::optional<std::string>(".mkv") &&
                                                !sniffVideoContainer(ebml + "webm") &&
                                                sniffVideoContainer(std::string("RIFF\0\0\0\0AVI LIST", 16)) ==
                                                    std::optional<std::string>(".avi"));
    // The codec is the bare word after the stream kind: the profile in brackets and what follows
    // the comma must not come along.
    const auto codecs = readStreamCodecs("  Stream #0:0: Video: h264 (High), yuv420p\n"
                                         "  Stream #0:1(eng): Audio: ac3, 48000 Hz\n");
    check("ffmpeg's report gives the codecs", codecs.video == "h264" && codecs.audio == "ac3");
    check("ffmpeg is found", findVideoConverter().has_value());

    // The comment before the drawing and the outer svg element are both dropped; only the inner
    // markup and the viewBox remain.
    const auto icon = IconPaint::parseSVG(R"(<!-- x --><svg viewBox="0 0 32 32"><path d="M1 1"/></svg>)");
    check("an icon keeps its drawing and viewBox", icon && icon->drawing == R"(<path d="M1 1"/>)" &&
                                                       icon->viewBox == "0 0 32 32");
    const auto unsafe = IconPaint::parseSVG(R"(<svg viewBox="0 0 javascript"></svg>)");
    check("an unsafe viewBox falls back", unsafe && unsafe->viewBox == "0 0 24 24");
}

void intakeIconPaint() {
    // The raw string needs its own delimiter because the text contains a closing bracket followed
    // by a quote. Of the five attributes only the plain stroke colour survives, rewritten with
    // double quotes and a leading space.
    const std::string unsafe = R"svg(fill="url(https://example.com/a)" stroke='red' onload="x" style="fill:red" class="a")svg";
    check("only safe paint is kept from <svg>", IconPaint::safePaint(unsafe) == R"( stroke="red")");
    const auto tabler = IconPaint::parseSVG(
        R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-linecap="round"><path stroke="none" )"
        R"(d="M0 0h24v24H0z" fill="none"/><path d="M5 12h14"/></svg>)");
    // Paint set on the svg element would be lost with it, so it moves to a group around the
    // drawing. A stroke width does not count as paint while stroke and fill are both none.
    check("a Tabler icon keeps its stroke and caps",
          tabler && tabler->drawing.starts_with(R"(<g fill="none" stroke="currentColor" stroke-linecap="round">)") &&
              IconPaint::hasPaint(tabler->drawing) &&
              !IconPaint::hasPaint(R"(<path stroke="none" fill="none" stroke-width="2"/>)"));
}

void convertChecks() {
    const fs::path fixtures = fixtureFolder("convert");
    const auto start = Clock::now();
    bool stopped = false;
    try {
        // The tool would sleep for 5 seconds, so ending in under 3 shows that the 0.3 second limit
        // stopped it. If it cannot be started, stopped stays false and the check fails.
        stopped = !runQuietTool("/bin/sleep", {"5"}, 0.3);
    } catch (const ToolStartError&) {
    }
    check("a stuck tool is stopped at its limit", stopped && secondsSince(start) < 3.0);

    using Args = std::vector<std::string>;
    // The expected arguments limit ffmpeg to local files and name the input format, so it does not
    // guess one from the content. A playlist or a name without an extension must yield no
    // arguments.
    auto input = [](const char* path, const char* format) {
        return videoInputArguments(path) == std::optional<Args>(Args{"-protocol_whitelist", "file", "-f", format});
    };
    check("each film is read only as the kind its name says (D159)",
          input("/a/b.webm", "matroska") && input("/a/b.MP4", "mov") && input("/a/b.wmv", "asf") &&
              !videoInputArguments("/a/b.m3u8") && !videoInputArguments("/a/b"));

    const auto hevc = VideoProbe::probe(fixtures / "hevc-hev1.mp4");
    // The probe has to read the film's size and still report that it does not play; for the WebM
    // file it has to return nothing.
    const bool hevcRight = hevc && !hevc->plays && hevc->width == 160 && hevc->height == 90;
    check("the Mac's player is asked first", hevcRight && !VideoProbe::probe(fixtures / "vp9-opus.webm"));
}

void designChecks() {
    const fs::path fixtures = fixtureFolder("design");
    const char* names[] = {"poster.ai", "logo.eps",       "screens.sketch", "landing.fig",    "sketchbook.procreate",
                           "brochure.indd", "old.fig",    "icons.afdesign", "stored.afdesign"};
    std::vector<bool> icons;
    // True stands for an app icon. The entries keep the order of the names, so the expected list
    // below must change with them: only old.fig and icons.afdesign are true.
    for (const char* name : names) {
        const auto preview = designPreview(fixtures / name, KnownExtensions::fileExtension(name));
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

    check("a picture inside must really be one", isPictureData(makeGreyPNG(4, 4, 0.5)) && !isPictureData("<html>"));

    // A fresh identifier in the name keeps two runs at the same time from sharing or deleting each
    // other's file.
    const fs::path spill = Places::temporary() / ("roza-selftest-spill-" + uuidString());
    writeQuietly(spill, std::string(200000, '\0'));
    // The 200000 bytes exceed the first cap of 100000, so no output may come back. The second run,
    // capped at 300000, must return the full length, which shows that the cap caused the first
    // result.
    const bool capped = !runToolCapped("/bin/cat", {spill.string()}, 100000, 5);
    const auto whole = capped ? runToolCapped("/bin/cat", {spill.string()}, 300000, 5) : std::nullopt;
    check("a tool that says too much is cut off", capped && whole && whole->size() == 200000);
    removeQuietly(spill);
}

void intake() {
    intakeSizes();
    intakePaletteSizes();
    intakeMovingPictures();
    intakePalettes();
    intakeLibraryReads();
    intakeLooks();
    intakeLabels();
    intakeAsk();
    intakeFontsVideosAndIconText();
    intakeIconPaint();
    IntakeRun run;
    LinkChecks links;
    // The callback returns the folder even when setting up the library throws, so the path still
    // reaches the run record and the folder can be removed at the end.
    run.library = links.run([] {
        const fs::path root = makeTempLibrary("intake");
        try {
            LibraryStore(root).ensureLibrary();
        } catch (...) {
            // shows up as failed checks
        }
        return root;
    });
    convertChecks();
    mediaLimitCheck();
    designChecks();
    entityChecks();
    removeQuietly(run.library);
    links.restoreWeb();
}

} // namespace roza::SelfTest
