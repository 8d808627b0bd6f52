// The "video-timing" run: how long each way a video enters a library takes (dropped, saved from
// bytes, pasted, as a web link), one report line per timed save with what the save left behind. It
// measures and checks nothing. It runs on the runner's thread, so the main thread stays free while
// a save runs; only the file icon of the paste run is drawn on the main thread.

#include "selftest/groups/VideoTiming.h"

#include "desktop/RunEnd.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "bridge/Capture.h"
#include "intake/Importer.h"
#include "intake/SaveThumbnails.h"
#include "intake/VideoConverter.h"
#include "library/ItemTexts.h"
#include "library/LibraryReading.h"
#include "platform/Picture.h"
#include "platform/Places.h"
#include "platform/VideoProbe.h"
#include "UI/BoardImport/plain/BoardImportFlow.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/DropRead.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace VideoTiming {

namespace {

// Seconds. waitLimit falls back to it for a setting that is unset, empty or malformed, so a typing
// slip costs a default wait and not the run.
constexpr double kDefaultWait = 120;
// Past this a limit has no whole seconds to print: such a setting reads as unset.
constexpr double kLongestWait = 9.2e18;
// 200 × 1024 × 1024 bytes. videoTiming compares with "less than", so a film of exactly this size
// already goes without its bytes run.
constexpr std::uint64_t kMostBytesInMemory = 209'715'200;
// Brings its own blank on both sides, so callers join pieces with it and add none.
constexpr std::string_view kMiddleDot = " \xC2\xB7 ";
constexpr std::string_view kTimes = "\xC3\x97";

// Compares path elements, not text: against "/tmp", "/tmp/a" gives "a" and passes, "/tmp" gives
// "." and fails, and "/tmpfoo" gives "../tmpfoo" and fails, though it begins with the same
// letters. The disk is never asked, so the caller has to resolve links in both paths first.
bool strictlyInside(const fs::path& path, const fs::path& folder) {
    const fs::path relative = path.lexically_relative(folder);
    if (relative.empty() || relative == ".") return false;
    const std::string first = relative.begin()->string();
    return first != ".." && !first.empty();
}

// Reads the optional without testing it: the caller makes sure that there is a size.
std::string sizeWords(const std::optional<PixelSize>& size) {
    return std::to_string(size->width) + std::string(kTimes) + std::to_string(size->height);
}

} // namespace

std::vector<fs::path> keepFolders() { return {Places::temporary(), "/tmp"}; }

std::optional<fs::path> keptLibraryPath(std::string_view value, const std::vector<fs::path>& folders) {
    // A NUL would end the path early for the system's file calls, so the path checked here and the
    // path removed later could be two different ones.
    if (value.empty() || value.find('\0') != std::string_view::npos) return std::nullopt;
    const fs::path given{std::string(value)};
    if (!given.is_absolute()) return std::nullopt;
    std::error_code error;
    // The path need not exist yet: links are followed in the part that does, and the rest is
    // appended. Dots go first, so "/tmp/a/../../etc" is already "/etc" when it is compared with
    // the folders, and is refused.
    fs::path resolved = fs::weakly_canonical(given.lexically_normal(), error);
    if (error) return std::nullopt;
    // A slash at the end can leave an empty last element. Dropping it makes "/tmp/keep/" the same
    // as "/tmp/keep", and turns "/tmp/" into the folder itself, which strictlyInside refuses.
    if (!resolved.has_filename()) resolved = resolved.parent_path();
    for (const fs::path& folder : folders) {
        // The folders are resolved like the path, since "/tmp" may itself be a link, as on a Mac:
        // a resolved path would then never lie under the unresolved name. A folder that can't be
        // resolved is passed over, and the next one is still tried.
        const fs::path base = fs::weakly_canonical(folder, error);
        if (error) continue;
        if (strictlyInside(resolved, base)) return resolved;
    }
    return std::nullopt;
}

// "30", "+30" and "2.5" are taken. "30 s" is not, because reading stops before the end of the
// text, nor is "1e400", which is out of a double's range. A small negative number such as "-5"
// comes back as it stands, and RunningSave::wait then treats it as 0.
double waitLimit(const std::optional<std::string>& text) {
    if (!text || text->empty()) return kDefaultWait;
    std::string_view number = *text;
    // One number and nothing else: no blank before it (from_chars takes none), none after, one sign.
    if (number.front() == '+') {
        number.remove_prefix(1);
        // With the plus gone, "+-3" would otherwise read as -3, and a lone "+" leaves nothing to
        // read.
        if (number.empty() || number.front() == '-') return kDefaultWait;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return kDefaultWait;
    // from_chars also accepts "inf" and "nan", so a successful read does not yet mean a usable
    // number. The upper bound keeps the cast to long long in timeoutWords within range.
    if (!std::isfinite(value) || value > kLongestWait) return kDefaultWait;
    return value;
}

// Whole seconds, cut and not rounded: a limit of 2.9 prints as "2 s", one of 0.5 as "0 s".
std::string timeoutWords(double limit) {
    return "not saved after " + std::to_string(static_cast<long long>(std::trunc(limit))) + " s";
}

// With the label "drop", 1234.6 and "nothing" this gives "[video-timing]   drop: 1235 ms ·
// nothing". The separator is written for empty words too, so the queue run's line ends with it.
std::string videoLineText(std::string_view label, double milliseconds, std::string_view words) {
    char number[64];
    std::snprintf(number, sizeof number, "%.0f", milliseconds);
    return "[video-timing]   " + std::string(label) + ": " + number + " ms" + std::string(kMiddleDot) +
           std::string(words);
}

// No answer from the probe means that the file could not be opened as a film. An answer without a
// picture track, or with one that can't be decoded, counts as not playable, so a file with sound
// alone is reported that way too.
std::string playWords(const fs::path& file) {
    const auto answer = VideoProbe::playback(file);
    if (!answer) return "the Mac can't open it";
    if (!answer->hasVideo || !answer->decodable) return "the Mac can't play it";
    return "plays (" + decimalText(answer->durationSeconds, 1) + " s)";
}

// The cases are asked in turn and the first that fits gives the words. A saved case with an empty
// list reads as "nothing", like no case at all, which also guards the call to front() below.
std::string outcomeWords(const DropOutcome& outcome, const fs::path& root) {
    if (outcome.duplicateCase()) return "held back as a duplicate";
    if (const auto* nothing = outcome.nothingCase()) return "turned away: " + nothing->text;
    const auto* saved = outcome.savedCase();
    if (!saved || saved->items.empty()) return "nothing";
    const LibraryItem& item = saved->items.front();
    std::vector<std::string> parts;
    parts.push_back(item.kind + " " + item.format);
    parts.push_back(item.size);
    // A width of 0 stands for a shape that was not found out.
    parts.push_back(item.width != 0 ? std::to_string(item.width) + std::string(kTimes) + std::to_string(item.height)
                                    : "no shape");
    const fs::path thumbs = root / "thumbs";
    const auto thumb = imagePixelSize(thumbs / (item.file + std::string(LibraryReading::kThumbSuffix)), ".jpg");
    if (thumb && thumb->width != 0) {
        std::string words = "thumb " + sizeWords(thumb);
        std::error_code error;
        // The missing grid thumbnail is named only beside a main thumbnail. Without the main one,
        // "no thumbnail" stands alone.
        if (!fs::exists(thumbs / (item.file + std::string(LibraryReading::kGridThumbSuffix)), error))
            words += " (no grid thumb)";
        parts.push_back(std::move(words));
    } else {
        parts.push_back("no thumbnail");
    }
    if (item.converting) parts.push_back("waiting to convert");
    if (item.rare().convertError) parts.push_back("error: " + std::string(*item.rare().convertError));
    // A video still waiting to convert is not probed: "waiting to convert" already tells its
    // state, and its file is not the converted one yet.
    if (item.kind == "video" && !item.converting) parts.push_back(playWords(root / "files" / item.file));
    std::string words;
    // The separator goes before each piece but the first, so three pieces read "a · b · c" with
    // none left over at either end.
    for (std::size_t i = 0; i < parts.size(); ++i) words += (i ? std::string(kMiddleDot) : std::string()) + parts[i];
    return words;
}

// The picture reader is given an extension next to the file, so it is taken from the preview's own
// name, lowercased and with its dot: "cover.PNG" gives ".png", and a name without one gives an
// empty text. No preview, an unreadable one and one of width 0 all end as "no cover picture".
std::string linkWords(const LibraryItem& item, const fs::path& root) {
    std::optional<PixelSize> cover;
    if (item.rare().previewImage) {
        const fs::path file = root / "thumbs" / *item.rare().previewImage;
        std::string extension;
        if (const auto last = safeLastPathComponent(file.string()))
            if (const auto parts = splitNameExtension(*last); parts.extension)
                extension = "." + fullLowercased(*parts.extension);
        cover = imagePixelSize(file, extension);
    }
    return "saved as a link" + std::string(kMiddleDot) + "\"" + item.title + "\"" + std::string(kMiddleDot) +
           (cover && cover->width != 0 ? "cover " + sizeWords(cover) : std::string("no cover picture"));
}

} // namespace VideoTiming

namespace {

using namespace VideoTiming;
using SteadyClock = std::chrono::steady_clock;

void videoLine(std::string_view label, double milliseconds, std::string_view words) {
    RunEnd::say(videoLineText(label, milliseconds, words));
}

void pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// --- the save actions, each through the product's own entry point -----------------------------------

std::optional<DropImporter::Result> dropSave(const fs::path& library, const std::string& path) {
    return DropImporter(library).saveFiles({path}, std::nullopt);
}

std::optional<LibraryItem> dataSave(const fs::path& library, const std::string& bytes, std::string_view title,
                                    std::string_view source, std::string_view extension) {
    // Only the item is passed on, so a save that made none looks the same to timedSave as one that
    // threw.
    return Importer(library).saveMediaData(bytes, title, source, extension, std::nullopt).item;
}

std::optional<LibraryItem> bytesSave(const fs::path& library, const std::string& bytes, const std::string& name,
                                     const std::string& extension) {
    // The title is the name without its extension, "trip" for "trip.mp4"; the extension travels as
    // an argument of its own.
    return dataSave(library, bytes, splitNameExtension(name).stem, "Web", extension);
}

std::optional<LibraryItem> pastedLinkSave(const fs::path& library, const std::string& link) {
    return Capture::savePastedText(link, Importer(library));
}

// --- the conversion watch -----------------------------------------------------------------------------

std::optional<LibraryItem> findItem(const fs::path& library, const std::string& id) {
    // The library is read anew on each call, so that a poll sees what the conversion has written
    // since the last one.
    const LibraryReading reading(library);
    for (const LibraryItem& item : reading.manifest().items)
        if (canonicallyEqual(item.id, id)) return item;
    return std::nullopt;
}

// Polls the item until it no longer waits for conversion, it is gone or the time is up.
std::optional<LibraryItem> watchUntilConverted(const fs::path& library, const std::string& id, double seconds) {
    const auto start = SteadyClock::now();
    // The item is looked up about five times a second, so a conversion's end is noticed up to 0.2
    // s late, plus the time of the lookup. The times printed by watchConversion include that.
    while (elapsedMilliseconds(start) < seconds * 1000) {
        const auto found = findItem(library, id);
        if (!found || !found->converting) break;
        pause(0.2);
    }
    // Read once more after the loop, so that the answer is the state at the end: the item
    // converted, the item still waiting when time ran out, or nothing when it is gone. With a
    // limit of 0 the loop never runs and this is the only look.
    return findItem(library, id);
}

// Works in two steps, with a report line for each: first it gives the conversion 15 s to finish
// unasked, then it starts one itself if that did not happen. The library must stay in place until
// this returns, as both steps read it.
void watchConversion(const LibraryItem& saved, const fs::path& library) {
    if (!saved.converting) return;
    const auto firstStart = SteadyClock::now();
    const auto first = watchUntilConverted(library, saved.id, 15);
    // An item that has vanished counts as not converted by itself, so the second step still runs
    // and then ends without a line.
    const bool byItself = first && !first->converting;
    videoLine("converter by itself", elapsedMilliseconds(firstStart),
              byItself ? "started and finished" : "not started within 15 s");
    const auto secondStart = SteadyClock::now();
    if (!byItself) Importer::convertVideoInBackground(library, [](const std::string&) {});
    // Up to 30 minutes. When the conversion was already over, this returns at the first look, so
    // the "after converting" line shows a time near zero and the real one stands on the line
    // before it. An item that is still not done afterwards is reported with "waiting to convert"
    // among its words.
    const auto item = watchUntilConverted(library, saved.id, 1800);
    if (!item) return;
    std::error_code error;
    const bool originalKept =
        item->rare().originalFile && fs::exists(library / "files" / *item->rare().originalFile, error);
    const std::string words =
        outcomeWords(DropOutcome::saved({*item}), library) +
        (originalKept ? std::string(kMiddleDot) + "original kept" : std::string(kMiddleDot) + "no original");
    videoLine(byItself ? "after converting" : "converted at next launch", elapsedMilliseconds(secondStart), words);
}

// --- the runs of one file -------------------------------------------------------------------------------

void dropRun(const fs::path& library, const std::string& path, double limit) {
    // The action owns copies of the library path and the film's path, as it runs on a thread of
    // its own.
    auto timed = timedSave<DropImporter::Result>([library, path] { return dropSave(library, path); }, limit);
    std::string words;
    if (!timed.finished)
        words = timeoutWords(limit);
    else if (!timed.result)
        words = "failed";
    else
        words = outcomeWords(timed.result->outcome, library);
    videoLine("drop", timed.milliseconds, words);
    // A late save hands over no result, even though it was waited for, so its conversion is not
    // watched.
    if (timed.finished && timed.result)
        if (const auto* saved = timed.result->outcome.savedCase(); saved && !saved->items.empty())
            watchConversion(saved->items.front(), library);
}

// Measures how long a small picture takes to save while a film is being dropped into the same
// library. The drop's own time is not printed here, since dropRun has measured it.
void queueRun(const std::string& path, double limit) {
    const auto library = copyEdgeLibrary("video-queue");
    if (!library) return;
    const auto picture = std::make_shared<const std::string>(makeGreyPNG(40, 30, 0.4));
    // Starts on construction, so the drop is running from this line on and is collected by wait
    // further down.
    RunningSave<DropImporter::Result> drop([root = *library, path] { return dropSave(root, path); });
    // A head start of 50 ms, so that the drop has begun its work before the picture arrives.
    // Without it the picture could come first and the line would say nothing about waiting.
    pause(0.05);
    const auto timed = timedSave<LibraryItem>(
        [root = *library, picture] { return dataSave(root, *picture, "after", "", ".png"); }, limit);
    videoLine("a picture saved during it", timed.milliseconds, "");
    // The library goes only once nothing writes it: the drop's save over (the wait sees to that), and
    // the conversion it started done. A conversion still at work keeps it, which standard error says:
    // the report lines stay the measurements.
    const auto dropped = drop.wait(limit);
    // The drop's limit begins to run at the wait call, after the picture is done. The conversion
    // is then given the same limit once more; a converted or vanished item falls through to the
    // removal.
    if (dropped.result)
        if (const auto* saved = dropped.result->outcome.savedCase(); saved && !saved->items.empty())
            if (const auto item = watchUntilConverted(*library, saved->items.front().id, limit);
                item && item->converting) {
                reportFault("video-timing: the queue run's video was still converting after " +
                            std::to_string(static_cast<long long>(limit)) +
                            " s, so its library stays: " + library->string());
                return;
            }
    removeQuietly(*library);
}

void bytesRun(const std::string& path, const std::string& name, double limit) {
    const auto library = copyEdgeLibrary("video-bytes");
    if (!library) return;
    // Read before the clock starts, so the time printed is that of the save and not of reading the
    // film from disk.
    auto bytes = readFile(path);
    if (!bytes) {
        removeQuietly(*library);
        return;
    }
    std::string extension;
    if (const auto last = safeLastPathComponent(path))
        if (const auto parts = splitNameExtension(*last); parts.extension)
            extension = fullLowercased("." + *parts.extension);
    // Shared, because the action is held in a std::function: passing it on may copy what it
    // captured, and a film of nearly 200 MiB would be copied along.
    const auto shared = std::make_shared<const std::string>(std::move(*bytes));
    const auto timed = timedSave<LibraryItem>(
        [root = *library, shared, name, extension] { return bytesSave(root, *shared, name, extension); }, limit);
    std::string words;
    if (!timed.finished)
        words = timeoutWords(limit);
    else if (!timed.result)
        words = "nothing saved";
    else
        words = outcomeWords(DropOutcome::saved({*timed.result}), *library);
    videoLine("bytes", timed.milliseconds, words);
    // Can follow at once even after a timeout, because timedSave returns only when the save itself
    // has ended.
    removeQuietly(*library);
}

// The file's icon as TIFF, as the desktop's file manager shows it; nothing when it has none. Drawn
// on the main thread.
std::optional<std::string> iconTIFF(const std::string& path) {
    // Filled by the lambda through a reference and read right after it, so MainActor::run has to
    // return only when the lambda is done.
    Picture::Pixels pixels;
    MainActor::run([&] {
        const QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(path)));
        // Four bytes a pixel in a fixed order, which is what `bands = 4` and the row length below
        // count on.
        const QImage image = icon.pixmap(128, 128).toImage().convertToFormat(QImage::Format_RGBA8888);
        if (image.isNull()) return;
        pixels.width = image.width();
        pixels.height = image.height();
        pixels.bands = 4;
        for (int y = 0; y < image.height(); ++y) {
            // Copied row by row with exactly width × 4 bytes, so padding at a row's end would stay
            // out of the picture. An icon of 128 by 128 pixels gives 65,536 bytes.
            const auto* row = image.constScanLine(y);
            pixels.data.insert(pixels.data.end(), row, row + std::size_t(image.width()) * 4);
        }
    });
    // Also the way out for a null image, where the lambda leaves before it has filled anything.
    if (pixels.data.empty()) return std::nullopt;
    return Picture::encodeTIFF(pixels);
}

// The picture a pasteboard holds, as PNG: its PNG, else its TIFF read and written again.
std::optional<std::string> pastedPicture(const Pasteboard& pasteboard) {
    // An empty PNG entry counts as none, so that the TIFF still gets its turn.
    if (auto png = pasteboard.data(Pasteboard::pngType); png && !png->empty()) return png;
    const auto tiff = pasteboard.data(Pasteboard::tiffType);
    if (!tiff || tiff->empty()) return std::nullopt;
    const auto pixels = Picture::decodeData(*tiff, {.keepAlpha = true});
    return pixels ? Picture::encodePNG(*pixels) : std::nullopt;
}

// What measurePaste hands back for one report line: the words, and the time of the save alone.
struct Measured {
    std::string words;
    double milliseconds = 0;
};

// Times what a paste of the pasteboard costs, read the way the window's paste reads it: files first,
// then web links in its text, then its picture or text.
Measured measurePaste(const Pasteboard& pasteboard, const fs::path& library, double limit) {
    // Reading the pasteboard, and turning its TIFF into a PNG further down, happen outside
    // timedSave, so the time covers the save and not the preparation.
    const DropRead read = DropRead::fromPasteboard(pasteboard);
    // Paths win over everything else on the pasteboard: once there is one, its picture and text
    // are not looked at.
    if (!read.paths.empty()) {
        const auto timed = timedSave<DropImporter::Result>(
            [library, paths = read.paths] { return DropImporter(library).saveFiles(paths, std::nullopt); }, limit);
        if (!timed.finished || !timed.result) return {"not saved", timed.milliseconds};
        return {outcomeWords(timed.result->outcome, library), timed.milliseconds};
    }
    const auto picture = pastedPicture(pasteboard);
    const std::string text = pasteboard.string(Pasteboard::stringType).value_or("");
    // Text with links in it is not saved here, hence the fixed 0 ms: the line then tells how the
    // paste was read, not what it cost.
    if (!BoardImportFlow::linksInText(text).empty()) return {"read as addresses", 0};
    const auto timed = timedSave<LibraryItem>(
        [library, clipboard = Capture::Clipboard{picture, text}] {
            return Capture::savePasted(clipboard, Importer(library));
        },
        limit);
    // A save that was late, one that threw and one that found nothing to keep share these words.
    if (!timed.finished || !timed.result) return {"nothing saved (\"Nothing to paste\")", timed.milliseconds};
    return {outcomeWords(DropOutcome::saved({*timed.result}), library), timed.milliseconds};
}

void pasteRun(const std::string& path, const std::string& name, double limit) {
    const auto library = copyEdgeLibrary("video-paste");
    if (!library) return;
    const auto pasteboard = makePrivateDragPasteboard();
    // Three separate items, as the paste run offers them: the file's address, its name as text and
    // its icon. The icon is added only when one could be made, so the list starts with two.
    std::vector<Pasteboard::Written> items(2);
    items[0].strings = {{std::string(Pasteboard::fileURLType), fileURLText(path, false)}};
    items[1].strings = {{std::string(Pasteboard::stringType), name}};
    if (auto tiff = iconTIFF(path)) {
        Pasteboard::Written icon;
        icon.strings.emplace_back(Pasteboard::tiffType, std::move(*tiff));
        items.push_back(std::move(icon));
    }
    pasteboard->write(items);
    // Reads the pasteboard back after the write, so the measured paste sees what was really put
    // there.
    const Measured measured = measurePaste(pasteboard->read(), *library, limit);
    videoLine("paste", measured.milliseconds, measured.words);
    removeQuietly(*library);
}

// --- links ------------------------------------------------------------------------------------------------

// A stand-in for the web that serves one address with a file's bytes and nothing else.
class CutWeb : public WebFetching {
public:
    // The body may be null as long as no request carries `url`, since fetch touches it only for
    // that address. timeVideoLinks uses this for a link without a film, with an empty address.
    CutWeb(std::string url, std::shared_ptr<const std::string> body) : url_(std::move(url)), body_(std::move(body)) {}
    WebResult fetch(const WebRequest& request) override {
        // Compared letter for letter: a query or another path at the same host gets the 404 as
        // well.
        if (request.url != url_) return WebResponse{404, {{"content-type", "text/plain"}}, {}};
        // The length is that of the whole film even when the body below is cut, as a server would
        // announce it, so the receiver can notice that bytes are missing.
        WebResponse response{
            200, {{"content-type", "video/mp4"}, {"content-length", std::to_string(body_->size())}}, {}};
        // HEAD gets the headers alone. Otherwise the body ends at the request's own limit:
        // 10,000,000 bytes with a maxBytes of 4,000,000 give the first 4,000,000, and a negative
        // limit gives none.
        if (request.method != "HEAD") {
            const auto most = static_cast<std::size_t>(std::max<std::int64_t>(0, request.maxBytes));
            response.body = body_->substr(0, std::min(most, body_->size()));
        }
        return response;
    }

private:
    // Both members are const and fetch changes nothing, so requests from several threads can share
    // one body without a lock.
    const std::string url_;
    const std::shared_ptr<const std::string> body_;
};

// The host of the addresses the stand-in web answers: a reserved name that no site on the web has.
constexpr std::string_view kStandInHost = "video.example";

// Whether a link is one of the stand-in host's, which only the stand-in web answers.
bool onStandInHost(const std::string& link) { return link.starts_with("https://" + std::string(kStandInHost) + "/"); }

// The film of `films` a link to the stand-in host names by its path, when there is one.
std::shared_ptr<const std::string> standInFilm(const std::string& link, const std::optional<std::string>& films) {
    // Expects a link that onStandInHost has accepted: substr throws on a text shorter than the
    // prefix.
    const std::string name = link.substr(("https://" + std::string(kStandInHost) + "/").size());
    // The name has to be that of a file directly in `films`. A further slash would lead to another
    // folder, and a leading dot covers "..", "." and hidden files.
    if (!films || name.empty() || name.find('/') != std::string::npos || name.starts_with(".")) return nullptr;
    auto bytes = readFile((fs::path(*films) / name).string());
    return bytes ? std::make_shared<const std::string>(std::move(*bytes)) : nullptr;
}

// Each link is saved from the web, but for a link to the stand-in host: the stand-in web answers it
// with the film of `films` its path names (or with nothing), and no connection leaves the machine
// while it is saved.
void timeVideoLinks(const std::vector<std::string>& links, const std::optional<fs::path>& kept, double limit,
                    const std::optional<std::string>& films) {
    for (const std::string& link : links) {
        std::optional<StandInWeb> web;
        if (onStandInHost(link)) {
            const auto film = standInFilm(link, films);
            // Without a film the address is empty, so the link gets a 404 and the null body is
            // never read.
            web.emplace(std::make_shared<CutWeb>(film ? link : std::string(), film), std::string(kStandInHost));
        }
        // Neither timed nor reported: it just fills the kept library. It comes before the heading,
        // and the measured save that follows goes into a fresh library of its own.
        if (kept) timedSave<LibraryItem>([root = *kept, link] { return pastedLinkSave(root, link); }, limit);
        RunEnd::say("[video-timing] \xE2\x80\x94 " + link);
        const auto library = copyEdgeLibrary("video-link");
        if (!library) continue;
        const auto timed =
            timedSave<LibraryItem>([root = *library, link] { return pastedLinkSave(root, link); }, limit);
        if (!timed.finished || !timed.result) {
            videoLine("paste link", timed.milliseconds, "nothing saved");
            removeQuietly(*library);
            continue;
        }
        // A reference into `timed`, which lives to the end of this turn, so it stays good during
        // the conversion watch.
        const LibraryItem& item = *timed.result;
        videoLine("paste link", timed.milliseconds,
                  item.kind == "link" ? linkWords(item, *library) : outcomeWords(DropOutcome::saved({item}), *library));
        // Returns at once for an item that is not waiting to convert. The library is removed after
        // it, since the watch reads it to the end.
        watchConversion(item, *library);
        removeQuietly(*library);
    }
}

void timeBigLink(const std::string& path, double limit) {
    // An unreadable film ends this run silently, before a library is copied or a heading printed.
    auto bytes = readFile(path);
    if (path.empty() || !bytes) return;
    const auto library = copyEdgeLibrary("video-biglink");
    if (!library) return;
    const std::string host(kStandInHost);
    const std::string name = fs::path(path).filename().string();
    const std::string address = "https://" + host + "/" + name;
    const auto body = std::make_shared<const std::string>(std::move(*bytes));
    RunEnd::say("[video-timing] \xE2\x80\x94 " + address + " (" + formatFileSize(body->size()) + ", stand-in web)");
    std::string words;
    Timed<LibraryItem> timed;
    {
        // Lives for this block, so it is in place before the save asks for the address, and gone
        // again before the library is removed.
        const StandInWeb web(std::make_shared<CutWeb>(address, body), host);
        timed = timedSave<LibraryItem>([root = *library, address] { return pastedLinkSave(root, address); }, limit);
        if (!timed.finished || !timed.result) {
            words = "nothing saved";
        } else if (timed.result->kind == "link") {
            words = "saved as a link";
        } else {
            // Compares the saved size with the film's: 300,000,000 bytes of which 209,715,200
            // arrived read "CUT: 209715200 of 300000000 bytes". An empty film can't be cut and
            // reads "whole".
            const std::uint64_t whole = body->size();
            words = outcomeWords(DropOutcome::saved({*timed.result}), *library) +
                    (whole > 0 && timed.result->bytes < whole
                         ? std::string(kMiddleDot) + "CUT: " + std::to_string(timed.result->bytes) + " of " +
                               std::to_string(whole) + " bytes"
                         : std::string(kMiddleDot) + "whole");
        }
        videoLine("paste link", timed.milliseconds, words);
    }
    removeQuietly(*library);
}

// --- the frame ------------------------------------------------------------------------------------------

std::vector<std::string> piecesOf(const std::string& text) {
    std::vector<std::string> pieces;
    for (auto piece : splitNonEmpty(text, ',')) pieces.emplace_back(piece);
    return pieces;
}

} // namespace

// Settings come first, then the kept library, then the files, the comma-separated links and the
// big link, and last the kept library's conversion. Each measured save gets a copied library of
// its own, apart from the queue run, where two saves share one on purpose; so one run's items
// can't slow or duplicate another's.
void videoTiming() {
    // Line buffered, so that each report line comes out as it is printed even into a pipe or a
    // file, where output would otherwise be held back during a long run.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const EnvironmentTable environment = Environment::snapshot();
    const auto setting = [&](std::string_view name) { return processEnvironmentValue(name, environment); };
    const auto folder = setting("ROZA_VIDEO_FILES");
    if (!folder) {
        RunEnd::say("video-timing needs ROZA_VIDEO_FILES");
        return;
    }
    // Unset means that all files are taken, which is not the same as an empty set, which lets none
    // through. Names are compared in NFC, so an accent typed as one character matches a file name
    // that stores it as letter and mark.
    std::optional<std::set<std::string>> only;
    if (const auto text = setting("ROZA_VIDEO_ONLY")) {
        only.emplace();
        for (const auto& name : piecesOf(*text)) only->insert(nfc(name));
    }
    std::vector<std::string> names;
    std::error_code error;
    // Uses the error code instead of exceptions: a folder that can't be opened gives no names, and
    // an error on the way ends the listing with those found so far.
    for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.starts_with(".") || (only && !only->count(nfc(name)))) continue;
        names.push_back(std::move(name));
    }
    // Unicode scalar order, canonically equivalent names alike: the UTF-8 bytes of their NFC forms.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return nfc(a) < nfc(b); });
    const double limit = waitLimit(setting("ROZA_VIDEO_WAIT"));

    std::optional<fs::path> kept;
    if (const auto keep = setting("ROZA_VIDEO_KEEP")) {
        // A path outside the temporary folders is taken as no setting at all.
        kept = keptLibraryPath(*keep, keepFolders());
        if (kept) {
            // Cleared first, because a folder can't be renamed onto one that still holds
            // something. This is why keptLibraryPath is so strict about where the path may lie.
            fs::remove_all(*kept, error);
            if (const auto copy = copyEdgeLibrary("video-keep")) {
                // Sets `error` afresh, so what the removal left in it does not decide whether the
                // copy below is needed.
                fs::rename(*copy, *kept, error);
                // The two temporary folders may lie on two volumes: then the copy is copied over.
                if (error) {
                    fs::copy(*copy, *kept, fs::copy_options::recursive, error);
                    removeQuietly(*copy);
                }
            }
        }
    }
    const auto converter = findVideoConverter();
    RunEnd::say("[video-timing] ffmpeg: " + (converter ? converter->string() : std::string("none")));

    // Off for anything but exactly "1", because the queue run drops each film a second time.
    const bool queue = setting("ROZA_VIDEO_QUEUE") == "1";
    for (const std::string& name : names) {
        const std::string path = (fs::path(*folder) / name).string();
        const std::uint64_t size = sizeOf(path);
        RunEnd::say("[video-timing] \xE2\x80\x94 " + name + " (" + formatFileSize(size) + ")");
        // A library that can't be copied skips the drop and queue runs of this file; the other
        // runs copy their own and are still tried.
        if (const auto library = copyEdgeLibrary("video-drop")) {
            dropRun(*library, path, limit);
            if (queue) queueRun(path, limit);
            removeQuietly(*library);
        }
        if (size < kMostBytesInMemory) bytesRun(path, name, limit);
        pasteRun(path, name, limit);
        // Last for the file and not reported: it puts the film into the kept library, where the
        // items of all files and links gather.
        if (kept) timedSave<DropImporter::Result>([root = *kept, path] { return dropSave(root, path); }, limit);
    }
    const auto links = setting("ROZA_VIDEO_LINKS");
    timeVideoLinks(links ? piecesOf(*links) : std::vector<std::string>{}, kept, limit, folder);
    if (const auto bigLink = setting("ROZA_VIDEO_BIG_LINK")) timeBigLink(*bigLink, limit);
    if (kept) {
        // Started once, after the saves into the kept library are over, and not waited for here.
        Importer::convertVideoInBackground(*kept, [](const std::string&) {});
        RunEnd::say("[video-timing] kept library: " + kept->string());
    }
}

} // namespace roza::SelfTest
