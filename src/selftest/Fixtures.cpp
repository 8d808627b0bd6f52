#include "selftest/Fixtures.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/JSONValue.h"
#include "boards/CanvasJournal.h"
#include "desktop/RunEnd.h"
#include "intake/LiveWeb.h"
#include "intake/VideoConverter.h"
#include "kit/design/Colours.h"
#include "library/JournalBases.h"
#include "library/JournalCheck.h"
#include "library/JournalReading.h"
#include "library/LibraryLine.h"
#include "library/NameIds.h"
#include "library/ReadMemory.h"
#include "library/SyncIdentity.h"
#include "platform/ChildTool.h"
#include "platform/Picture.h"
#include "platform/Places.h"

#include <gif_lib.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace roza::SelfTest {

LibraryItem fixtureSave(const std::string& id, const std::vector<std::string>& tags,
                        const std::optional<std::string>& board, const std::string& source, bool trashed) {
    // Encodes a value as a quoted, escaped JSON string, so a quote mark inside a tag or an id
    // cannot break the text assembled below.
    auto text = [](const std::string& value) { return JSONValue::string(value).encoded(); };
    std::string tagList;
    for (const std::string& tag : tags) tagList += (tagList.empty() ? "" : ",") + text(tag);
    // Without a board the "folder" key is left out altogether rather than written as null.
    const std::string json = "{\"id\":" + text(id) + ",\"kind\":\"image\",\"title\":" + text(id) +
                             ",\"file\":" + text(id + ".png") +
                             ",\"size\":\"1 KB\",\"bytes\":1,\"format\":\"PNG\",\"source\":" + text(source) +
                             ",\"date\":\"\",\"addedAt\":1,\"tags\":[" + tagList +
                             "],\"notes\":[],\"starred\":false,\"deleted\":" + (trashed ? "true" : "false") +
                             (board ? ",\"folder\":" + text(*board) : "") + "}";
    JSONParser parser;
    auto element = parser.parse(json);
    std::optional<LibraryItem> item = element ? LibraryItem::decode(*element) : std::nullopt;
    if (!item) {
        // The text is fixed: failing to read it means the item record itself is broken.
        RunEnd::say("✗ the fixture save " + id + " does not decode");
        std::abort();
    }
    return *item;
}

fs::path makeTempLibrary(std::string_view tag) {
    const fs::path folder = Places::temporary() / ("roza-selftest-" + std::string(tag) + "-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder / "files", ignored);
    fs::create_directories(folder / "thumbs", ignored);
    return folder;
}

fs::path tempPictureFile(std::string_view tag) {
    return Places::temporary() / ("roza-selftest-" + std::string(tag) + "-" + uuidString() + ".png");
}

std::string tinyGIF() {
    std::string out;
    // The library hands over its output through this callback and takes a return value below the
    // count as a write error; UserData is the &out given to EGifOpen.
    const auto append = [](GifFileType* gif, const GifByteType* bytes, int count) {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), std::size_t(count));
        return count;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, append, &error);
    if (!gif) return {};
    const GifColorType colours[2] = {{0, 0, 0}, {0, 0, 0}};
    // A GIF palette has a power of two entries, so even a picture in one colour needs two.
    ColorMapObject* palette = GifMakeMapObject(2, colours);
    bool ok = palette && EGifPutScreenDesc(gif, 6, 4, 1, 0, palette) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, 6, 4, false, nullptr) == GIF_OK;
    // The screen descriptor keeps its own copy of the palette, so this one can go now, whether or
    // not the writing succeeded.
    GifFreeMapObject(palette);
    GifPixelType row[6] = {0, 0, 0, 0, 0, 0};
    for (int y = 0; ok && y < 4; ++y) ok = EGifPutLine(gif, row, 6) == GIF_OK;
    // The close stands left of the && so that it runs even after a failed step; it writes the end
    // of the file and frees the encoder.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? out : std::string();
}

std::string greyJPEG() {
    Picture::Pixels pixels;
    pixels.width = 8;
    pixels.height = 6;
    pixels.bands = 3;
    // 0.6 × 255 is 153, written to all 8 × 6 × 3 = 144 bytes, so the three bands are equal and the
    // colour is grey.
    pixels.data.assign(8 * 6 * 3, static_cast<unsigned char>(std::lround(0.6 * 255)));
    return Picture::encodeJPEG(pixels, 90).value_or("");
}

// Expects three bytes for each pixel, width × height × 3 in all: a 2 × 2 picture takes 12.
std::optional<std::string> makePNG(int width, int height, const std::vector<unsigned char>& rgb) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.bands = 3;
    pixels.data.assign(rgb.begin(), rgb.end());
    return Picture::encodePNG(pixels);
}

bool makeMovingGIF(const fs::path& file, int width, int height) {
    // GIF stores its sides in 16 bits, so 65535 is the largest. Refusing here, before the file is
    // opened, leaves the disk untouched.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
    int error = 0;
    GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
    if (!gif) return false;
    bool ok = true;
    // A palette of four: black (unused), then the three greys.
    const GifColorType colours[4] = {{0, 0, 0}, {51, 51, 51}, {128, 128, 128}, {204, 204, 204}};
    ColorMapObject* palette = GifMakeMapObject(4, colours);
    // Selects GIF89a, which the extension blocks below need. It must come before the screen
    // descriptor, because that call writes the version into the header.
    EGifSetGifVersion(gif, true);
    ok = palette && EGifPutScreenDesc(gif, width, height, 8, 0, palette) == GIF_OK;
    GifFreeMapObject(palette);
    // The application block that makes it loop: "NETSCAPE2.0", then sub-block 1 with a count of 0.
    const GifByteType loop[3] = {1, 0, 0};
    // The 11 is the length of "NETSCAPE2.0". Leader, blocks and trailer must follow in this order,
    // ahead of the first frame.
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<GifPixelType> row(std::size_t(width), 0);
    for (GifPixelType grey = 1; ok && grey <= 3; ++grey) {
        // The delay counts hundredths of a second, so 20 is 0.2 s. A control block applies to the
        // image after it, hence it is written before each frame's descriptor.
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 20, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        // The pixel value is a palette index, not a level: 1 shows 51 (0.2), 2 shows 128 (0.5) and
        // 3 shows 204 (0.8).
        std::fill(row.begin(), row.end(), grey);
        for (int y = 0; ok && y < height; ++y) ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    // A half-written file is removed so that nobody takes it for a finished picture.
    if (!ok) removeQuietly(file);
    return ok;
}

// Frame 0 is grey 40, written as luma round(16 + 219 × 40 / 255) = 50; frame 15 is grey 220,
// written as 205. The "file:" prefix on the output keeps ffmpeg from reading a colon in the path
// as a protocol name.
bool makeShortVideo(const fs::path& file) {
    const std::optional<fs::path> converter = findVideoConverter();
    if (!converter) return false;
    // Frame N shows grey 40 + 12 N. The film is limited range (a player stretches luma 16…235 to
    // 0…255), so the luma written is that grey's video-range value; the colour planes stay neutral.
    const std::vector<std::string> arguments = {"-nostdin",  "-loglevel",
                                                "error",     "-y",
                                                "-f",        "lavfi",
                                                "-i",        "color=c=black:s=160x120:r=16:d=1",
                                                "-vf",       "geq=lum='round(16+219*(40+12*N)/255)':cb=128:cr=128",
                                                "-frames:v", "16",
                                                "-c:v",      "libx264",
                                                "-pix_fmt",  "yuv420p",
                                                "-an",       "-f",
                                                "mp4",       "file:" + file.string()};
    try {
        // Success of the tool alone is not enough: the film must also be there. A failed run or a
        // failed start goes on to the removal below, which clears any partial film.
        if (runQuietTool(converter->string(), arguments, 60.0)) return fs::is_regular_file(file);
    } catch (const ToolStartError&) {
        // ffmpeg did not start: no film is made, and the caller says so.
    }
    removeQuietly(file);
    return false;
}

std::string makeGreyPNG(int width, int height, double grey) {
    // Clamping comes before the narrowing to a byte, so 1.5 gives 255 instead of a value that no
    // longer fits.
    const auto level = static_cast<unsigned char>(std::lround(std::clamp(grey, 0.0, 1.0) * 255));
    return makePNG(width, height, std::vector<unsigned char>(std::size_t(width) * height * 3, level)).value_or("");
}

std::optional<std::string> makeTextPicture(const std::vector<std::string>& lines) {
    const int n = int(lines.size());
    // Three lines make a picture 400 high, with baselines at 100, 220 and 340.
    QImage image(900, 120 * n + 40, QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is saved, so all drawing is finished
        // by then.
        QPainter painter(&image);
        QFont font;
        font.setPixelSize(56);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int k = 0; k < n; ++k) painter.drawText(30, 100 + 120 * k, QString::fromStdString(lines[std::size_t(k)]));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return bytes.toStdString();
}

void removeQuietly(const fs::path& url) {
    std::error_code ignored;
    fs::remove_all(url, ignored);
}

void writeQuietly(const fs::path& file, std::string_view bytes) {
    try {
        writeReplacing(file, bytes);
    } catch (const std::exception&) {
        // the check that reads it finds it missing
    }
}

std::uint64_t sizeOf(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // An empty file gives 0 as well, so 0 alone does not tell a missing file from an empty one.
    return error ? 0 : std::uint64_t(size);
}

// Sets the fields directly instead of going through the decoder as fixtureSave does; those not
// named here keep the item's defaults.
LibraryItem fixtureLink(std::string id, std::string title, std::optional<std::string> board) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = "link";
    item.title = std::move(title);
    item.size = "\u2014";
    item.format = "LINK";
    item.addedAt = 1;
    item.folder = std::move(board);
    return item;
}

// Picture 0 is "i0" with "p0.png" and addedAt 1, picture 4 is "i4" with addedAt 5, so a higher k
// is always the later addition.
std::string pictureItemText(int k) {
    const std::string n = std::to_string(k);
    return R"({"id":"i)" + n + R"(","kind":"image","file":"p)" + n + R"(.png","title":"p)" + n +
           R"(","size":"1 KB","bytes":1024,"format":"PNG","source":"","date":"","addedAt":)" + std::to_string(k + 1) +
           R"(,"tags":[],"notes":[],"starred":false,"deleted":false})";
}

void writeInPlace(const fs::path& file, std::string_view bytes) {
    // Truncating keeps the same file on disk, unlike writeQuietly, which puts a fresh one in its
    // place; a reader in between can see it empty or cut short.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// None of these calls names a library, so this is not limited to the one a check is working on.
void forgetCaches() {
    Journal::resetState();
    SyncIdentity::forgetCached();
    NameIds::forgetCached();
    ReadMemory::shared().clear();
}

void openCheck(const fs::path& library) {
    try {
        // The guard lives only in this block and is released, on an exception too, before the
        // canvases are recovered. The separate try blocks let the second step run even when the
        // first one failed.
        LibraryLine::Guard line(library);
        Journal::prepareLibrary(library);
    } catch (...) {
        // an open check that failed shows in what the journal holds afterwards
    }
    try {
        CanvasJournal::recoverCanvases(library);
    } catch (...) {
        // the same for the canvases
    }
}

fs::path fixtureFolder(std::string_view name) { return repositoryRoot() / "tests" / "data" / std::string(name); }

fs::path repositoryRoot() {
    // The source tree's own path: a compiler cache may hand back a file name relative to some build
    // folder, which means nothing in the throw-away home a check runs in.
    return fs::path(ROZA_SOURCE_DIR);
}

std::optional<fs::path> copyEdgeLibrary(std::string_view name, std::string* why) {
    const fs::path copy = Places::temporary() / ("roza-selftest-" + std::string(name) + "-" + uuidString());
    std::error_code error;
    fs::copy(fixtureFolder("edge-library"), copy, fs::copy_options::recursive, error);
    if (error) {
        if (why) *why = error.message();
        // A copy that broke off may have left some files behind, and the caller gets no path by
        // which to remove them.
        removeQuietly(copy);
        return std::nullopt;
    }
    return copy;
}

void removeEdgeLibrary(const fs::path& copy) {
    // The identity is looked up while the copy still exists. When none is cached, only the folder
    // is removed.
    if (const auto identity = SyncIdentity::cached(copy)) Journal::forgetBase(identity->mac);
    removeQuietly(copy);
}

PrivatePasteboard::PrivatePasteboard() : data_(std::make_unique<QMimeData>()) {}
// Defined here, where QMimeData is a complete type, because the unique_ptr must be able to delete
// it.
PrivatePasteboard::~PrivatePasteboard() = default;

void PrivatePasteboard::write(const std::vector<Pasteboard::Written>& items) { data_ = Pasteboard::mimeData(items); }

// The reading gets a bare pointer to data_, which the next write replaces, so take a new reading
// after each write and keep none beyond this object's life.
Pasteboard PrivatePasteboard::read() const { return Pasteboard(data_.get()); }

std::unique_ptr<PrivatePasteboard> makePrivateDragPasteboard() { return std::make_unique<PrivatePasteboard>(); }

LoopbackAnswer loopbackRequest(std::uint16_t port, const std::string& method, const std::string& path,
                               const std::map<std::string, std::string>& headers,
                               const std::optional<std::string>& body) {
    Http::Request request;
    request.method = method;
    request.url = "http://127.0.0.1:" + std::to_string(port) + path;
    request.timeoutSeconds = 60;
    request.maxBytes = 16 << 20;
    for (const auto& [name, value] : headers) request.headers.emplace_back(name, value);
    if (body) request.body = *body;
    const Http::Result result = Http::perform(request);
    const auto* response = std::get_if<Http::Response>(&result);
    // Any outcome other than a response leaves the default answer, status 0 and no body.
    if (!response) return {};
    return {response->status, JSONValue::decode(response->body)};
}

std::optional<std::vector<IPAddress>> fixedResolver(const std::string& host, int) {
    return std::vector<IPAddress>{*IPAddress::parseV4(host == "localhost" ? "127.0.0.1" : kFakePublicAddress)};
}

WebResult FakeWeb::fetch(const WebRequest& request) {
    // The whole address is the key, so the same page with another query string is a different
    // entry and answers 404.
    auto found = pages_.find(request.url);
    if (found == pages_.end()) return WebResponse{404, {{"content-type", "text/plain"}}, ""};
    if (request.method == "HEAD") return WebResponse{found->second.status, found->second.headers, ""};
    return found->second;
}

// Each setter returns what it replaced, and that is kept for the destructor. The members are set
// up in the order they are declared: fetcher, resolver, then the connection override.
StandInWeb::StandInWeb(std::shared_ptr<WebFetching> web, const std::string& host)
    : keptWeb_(LiveWeb::setShared(std::move(web))), keptResolver_(NetGuard::setResolver(fixedResolver)),
      noConnections_(host, 9) {}

StandInWeb::~StandInWeb() {
    NetGuard::setResolver(keptResolver_);
    LiveWeb::setShared(keptWeb_);
}

void sleepFor(int milliseconds) {
    QEventLoop loop;
    // The quit can only be delivered once exec is running, so even a wait of 0 ms ends properly.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitRunningEvents(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer clock;
    clock.start();
    // A condition that already holds returns at once, without running any events.
    while (!condition()) {
        // The time is checked only between naps, so a wait can overrun its limit by about one 50
        // ms step, or longer if an event handler is slow.
        if (clock.elapsed() > seconds * 1000) return condition();
        sleepFor(50);
    }
    return true;
}

} // namespace roza::SelfTest
