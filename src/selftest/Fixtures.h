#pragma once

// The fixtures that self-test groups build: throw-away library folders and picture files in the
// temporary folder, small pictures made in memory, and the fixture folders of the source tree.

#include "base/JSONValue.h"
#include "desktop/Pasteboard.h"
#include "intake/WebFetching.h"
#include "library/LibraryItem.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "selftest/SelfTest.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QRectF;

namespace roza::SelfTest {

// temporary folder / "roza-selftest-<tag>-<UUID>" with empty "files" and "thumbs"; never fails (a
// folder that could not be made shows up as a failed check later).
std::filesystem::path makeTempLibrary(std::string_view tag);
// temporary folder / "roza-selftest-<tag>-<UUID>.png".
std::filesystem::path tempPictureFile(std::string_view tag);
// PNG of width × height pixels, RGB without alpha, every pixel the grey level (0 to 1).
std::string makeGreyPNG(int width, int height, double grey);
// A GIF of 6 × 4 black pixels, one frame.
std::string tinyGIF();
// A JPEG of 8 × 6 pixels, every one grey 0.6.
std::string greyJPEG();
// PNG of raw RGB pixels, rows from the top.
std::optional<std::string> makePNG(int width, int height, const std::vector<unsigned char>& rgb);
// PNG of black text lines on white: 900 wide, 120 × lines + 40 high, line k's baseline at 100 + 120 k;
// nothing when it cannot be drawn.
std::optional<std::string> makeTextPicture(const std::vector<std::string>& lines);
// A GIF of width × height pixels with three frames, grey 0.2, 0.5 and 0.8 in that order, 0.2 s
// each, that loops for ever (its "NETSCAPE2.0" block holds a loop count of 0). False when it cannot
// be written.
bool makeMovingGIF(const std::filesystem::path& file, int width = 160, int height = 120);
// A one-second H.264 MPEG-4 film of 160 × 120 without sound: 16 frames at 16 a second, frame i all
// grey of level 40 + 12 i as a player decodes it (dark to light). Made by the video converter (ffmpeg) as a child tool;
// false when there is none or it made nothing within a minute.
bool makeShortVideo(const std::filesystem::path& file);
// Removes a file or folder, ignoring every failure.
void removeQuietly(const std::filesystem::path& url);
// Writes the bytes as the whole file (a fresh one put in place); a file that is not written is
// missing, and the check that reads it fails.
void writeQuietly(const std::filesystem::path& file, std::string_view bytes);
// A file's size in bytes; 0 when it cannot be read.
std::uint64_t sizeOf(const std::filesystem::path& file);
// Writes the bytes over the file in place (cut to nothing, then written; never atomic), as a save
// made elsewhere or a file copied in from outside lands; failures are ignored.
void writeInPlace(const std::filesystem::path& file, std::string_view bytes);
// What one run of the program keeps in memory of its libraries (the journal's state, identities,
// names' ids and the read cache) forgotten, as the next start of the program finds it.
void forgetCaches();
// What the program does when it opens a library: the journal's open check under the folder's library
// line, then the canvases'. Their errors are ignored: the checks after it judge what they left.
void openCheck(const std::filesystem::path& library);
// On the main thread: lets the event loop run for `milliseconds` (timers, queued work, layout).
void sleepFor(int milliseconds);
// On the main thread: reads `condition` every 50 ms, the event loop running between, until it holds
// or `seconds` have passed (then it is read once more); whether it held.
bool waitRunningEvents(const std::function<bool()>& condition, double seconds = kPatience);
// A fixture folder of the source tree that built the program: tests/data/<name>.
std::filesystem::path fixtureFolder(std::string_view name);
// The root of the source checkout the program was built from (its "releases" folder and the rest).
std::filesystem::path repositoryRoot();

// A picture save as read from library.json, decoded by the library's own item decoder: the id as its
// title, "<id>.png", 1 KB, PNG, added at 1, the given tags, board, source and Trash flag. A fixture
// that does not decode stops the run.
LibraryItem fixtureSave(const std::string& id, const std::vector<std::string>& tags,
                        const std::optional<std::string>& board = std::nullopt, const std::string& source = "",
                        bool trashed = false);

// A link save as the store's groups write one: no address or file, size "—", format "LINK", added
// at 1, on the board given.
LibraryItem fixtureLink(std::string id, std::string title, std::optional<std::string> board = std::nullopt);

// The compact list entry of picture k that the store's groups write by hand: id "i<k>", file
// "p<k>.png", title "p<k>", 1 KB of PNG, added at k + 1, no tags or notes, not starred or deleted.
std::string pictureItemText(int k);

// A copy of the edge-library fixture (tests/data/edge-library) in the temporary folder as
// "roza-selftest-<name>-<UUID>"; nothing when it cannot be copied, with the error's description in `why`.
std::optional<std::filesystem::path> copyEdgeLibrary(std::string_view name, std::string* why = nullptr);
// Removes such a copy, and what writing to it left outside it: the journal's base copy of its list.
void removeEdgeLibrary(const std::filesystem::path& copy);

// A pasteboard of a check's own: what is written to it stays in its own data, so the clipboard and
// every other pasteboard are never touched.
class PrivatePasteboard {
public:
    PrivatePasteboard();
    ~PrivatePasteboard();
    // Replaces what it holds by these items.
    void write(const std::vector<Pasteboard::Written>& items);
    // A reading of what it holds now, valid while it holds it.
    Pasteboard read() const;

private:
    std::unique_ptr<QMimeData> data_;
};
std::unique_ptr<PrivatePasteboard> makePrivateDragPasteboard();

// The made-up public host of the checks' pages and the one public address the test resolvers answer
// (the chat hosts' resolver, resolveChatHosts, knows the host too).
inline constexpr std::string_view kFakePublicHost = "public.roza-check.example";
inline constexpr std::string_view kFakePublicAddress = "93.184.216.34";
// A host resolver that answers that public address for any host but "localhost" (this computer's
// own, 127.0.0.1), so made-up web addresses pass the address guard without a look-up leaving the
// machine.
std::optional<std::vector<IPAddress>> fixedResolver(const std::string& host, int port);

// What a server on this computer answered: its status (0 when no answer came) and its body read as
// JSON (none when it is not JSON).
struct LoopbackAnswer {
    int status = 0;
    std::optional<JSONValue> body;
};
// One HTTP exchange with the server on 127.0.0.1 at `port`: `method` to `path` with `headers` and,
// when given, `body`; at most 60 s and 16 MB of answer.
LoopbackAnswer loopbackRequest(std::uint16_t port, const std::string& method, const std::string& path,
                               const std::map<std::string, std::string>& headers,
                               const std::optional<std::string>& body = std::nullopt);

// A fixed table of pages standing in for the web: any other address answers 404, a HEAD request gets
// the page's status and headers without its body.
class FakeWeb : public WebFetching {
public:
    explicit FakeWeb(std::map<std::string, WebResponse> pages) : pages_(std::move(pages)) {}
    WebResult fetch(const WebRequest& request) override;

private:
    std::map<std::string, WebResponse> pages_;
};

// A stand-in web in place of the shared fetcher for a scope, every host answering one public address
// (`fixedResolver`) and no real connection allowed meanwhile (a connection to `host` goes to a closed
// loopback port, any other that is not to loopback is refused); all put back when it ends, on every
// path.
class StandInWeb {
public:
    StandInWeb(std::shared_ptr<WebFetching> web, const std::string& host);
    ~StandInWeb();
    StandInWeb(const StandInWeb&) = delete;
    StandInWeb& operator=(const StandInWeb&) = delete;

private:
    std::shared_ptr<WebFetching> keptWeb_;
    NetGuard::Resolver keptResolver_;
    Http::LoopbackOverride noConnections_;
};

} // namespace roza::SelfTest
