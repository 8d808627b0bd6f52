// The drag group's saving part: drops saved into its library through the drop importer, the words of
// refused files and of drops that save nothing, repeats held back, drops onto a board, pictures of
// dragged HTML fetched through a stand-in web or read from their own bytes, and addresses saved as
// links.

#include "base/Digest.h"
#include "base/Files.h"
#include "intake/Importer.h"
#include "library/LibraryReading.h"
#include "selftest/DragFixtures.h"
#include "selftest/Fixtures.h"
#include "selftest/groups/DragGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/WindowDrop.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace roza::SelfTest::DragGroup {

namespace {

constexpr const char* kPictureHost = "pictures.example.com";
constexpr const char* kSmallAddress = "https://pictures.example.com/small.png";
constexpr const char* kBigAddress = "https://pictures.example.com/big.png";
constexpr const char* kPinAddress = "https://pins.example.com/pin/1";

// A save that throws answers none.
std::optional<DropImporter::Result> saveQuietly(const DropImporter& importer, const DropSnapshot& snapshot,
                                                const std::optional<std::string>& board) {
    try {
        return importer.save(snapshot, board);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<DropOutcome> importQuietly(const DropImporter& importer, const DropRead& read,
                                         const std::optional<std::string>& board) {
    // The snapshot gets the read and nothing else, with no decoded picture beside it, so the
    // importer has to find the picture through the HTML and the addresses. A throw becomes an
    // empty outcome and so a failed check, and the run goes on.
    try {
        DropSnapshot snapshot;
        snapshot.read = read;
        return importer.importDrop(snapshot, board);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The first item a save gave, when it saved; valid while the outcome is.
const LibraryItem* firstSaved(const std::optional<DropOutcome>& outcome) {
    const auto* saved = outcome ? outcome->savedCase() : nullptr;
    // Answers null for a failed save, for an outcome that is not a save and for a save with no
    // items, so the callers need a single test.
    return saved && !saved->items.empty() ? &saved->items.front() : nullptr;
}

std::string srcsetFragment() {
    return std::string("<img srcset=\"") + kSmallAddress + " 200w, " + kBigAddress + " 1200w\" src=\"" + kSmallAddress +
           "\" alt=\"A poster\">";
}

void repeatChecks(const fs::path& library, const DropImporter& importer, const Desk& desk) {
    // The poster is already in the library from the first save in savingChecks, which makes this
    // second save a repeat. It must run after that save.
    const auto again = saveQuietly(importer, DropSnapshot::ofFiles({desk.poster}), std::nullopt);
    const auto* duplicate = again ? again->outcome.duplicateCase() : nullptr;
    std::error_code error;
    // A held-back copy needs both sides: the id of the item already there and a real file for the
    // incoming one, since the window shows them next to each other.
    check("drop: the same picture again is held back for the side-by-side window (D077)",
          duplicate && duplicate->hits.size() == 1 && !duplicate->hits.front().existingId.empty() &&
              duplicate->hits.front().incomingPath &&
              fs::is_regular_file(*duplicate->hits.front().incomingPath, error));
    // With nothing held back there is no token to let go, so the second check is left out.
    if (!duplicate) return;
    // Starts as false, so an empty list of hits or a throw that leaves the copy in place can't
    // pass for a discarded copy.
    bool gone = false;
    if (!duplicate->hits.empty()) {
        try {
            Importer(library).discardPending(again->outcome.tokens(), false);
        } catch (const std::exception&) {
            reportThrown("drop: letting the held-back copy go");
        }
        // The held-back copy lies under "pending" in the library, named by its token. Its absence
        // on disk is the proof, not the mere return of the call.
        gone = !fs::exists(library / "pending" / duplicate->hits.front().token, error);
    }
    check("drop: Keep lets the held-back copy go", gone);
}

void boardCheck(const fs::path& library, const DropImporter& importer, const Desk& desk) {
    const std::string file = (desk.folder / "board.png").string();
    try {
        // A picture of its own, in another size and grey than the poster: a repeat would be held
        // back instead of saved, and the board would never be reached.
        writeReplacing(file, makeGreyPNG(12, 12, 0.9));
    } catch (const std::exception&) {
        reportThrown("drop: writing the board's picture");
    }
    const auto result = saveQuietly(importer, DropSnapshot::ofFiles({file}), std::string("Drops"));
    const auto* saved = result ? result->outcome.savedCase() : nullptr;
    bool onBoard = false;
    // Looks the item up in the library again instead of believing the save's answer. The board has
    // to be in two places, on the item as its folder and in the manifest's list of folders.
    if (saved && !saved->items.empty()) {
        const LibraryReading reading(library);
        const auto item = itemWithId(libraryItems(library), saved->items.front().id);
        const auto& folders = reading.manifest().folders;
        onBoard = item && item->folder == std::optional<std::string>("Drops") &&
                  std::find(folders.begin(), folders.end(), "Drops") != folders.end();
    }
    check("drop: a file dropped on a board lands on it", onBoard);
}

// A dragged address that names a whole collection is saved as one board link, and only then.
void collectionChecks() {
    // One address serves the first three cases, each with something else beside it: alone it is a
    // collection, while an <img> in the HTML or a file path in the drag takes precedence over it.
    const std::string channel = "https://www.are.na/are-na-team/arena-influences";
    const auto alone = WindowDrop::boardSourceInDrop(DropSnapshot{webDragRead(channel), std::nullopt, std::nullopt});
    check("drop: a collection address on its own is known, to save as one link", alone == channel);
    const auto picture = WindowDrop::boardSourceInDrop(
        DropSnapshot{webDragRead(channel, "<img src=\"https://images.are.na/a.jpg\">"), std::nullopt, std::nullopt});
    check("drop: a picture dragged out of a collection page still saves as a picture", !picture);
    const auto files = WindowDrop::boardSourceInDrop(
        DropSnapshot{webDragRead(channel, std::nullopt, {"/tmp/a.png"}), std::nullopt, std::nullopt});
    check("drop: Finder files are never read as a collection", !files);
    const auto site =
        WindowDrop::boardSourceInDrop(DropSnapshot{webDragRead("https://www.example.com"), std::nullopt, std::nullopt});
    check("drop: an ordinary address saves as a link", !site);
}

void webChecks(const DropImporter& importer) {
    // The fragment names three sources and the page makes a fourth, but the small picture occurs
    // twice and is listed once, at its first place. The page comes last, as the fallback when no
    // picture address works.
    check("drop: the dragged <img>'s sizes come first, then the page",
          DropImporter::pictureSources(srcsetFragment(), {kPinAddress}) ==
              std::vector<std::string>{kSmallAddress, kBigAddress, kPinAddress});
    // The widths decide: 1200w beats 200w, although the small picture comes first and is the src
    // too.
    const auto attributes = DropImporter::firstImgAttributes(srcsetFragment());
    check("drop: the biggest of the srcset is the best source",
          attributes && DropImporter::bestSource(*attributes) == kBigAddress);
    {
        DropRead read;
        read.html = srcsetFragment();
        read.uris = {kPinAddress};
        const auto outcome = importQuietly(importer, read, std::string("Web finds"));
        const LibraryItem* item = firstSaved(outcome);
        check("drop: a web picture is fetched and saved on the board, named from its alt",
              item && item->kind == "image" && item->title == "A poster" && item->source == "Web" &&
                  item->folder == std::optional<std::string>("Web finds"));
    }
    {
        DropRead read;
        // The bytes are in the HTML itself, so no fetch is needed. Without an alt to name it, the
        // picture gets the title "web-image".
        read.html = "<img src=\"data:image/png;base64," + base64Encode(makeGreyPNG(5, 5, 0.1)) + "\">";
        const auto outcome = importQuietly(importer, read, std::nullopt);
        const LibraryItem* item = firstSaved(outcome);
        check("drop: a picture carried inline is saved from its bytes",
              item && item->format == "PNG" && item->title == "web-image");
    }
    {
        DropRead read;
        // The link saved here is the one dragOutChecks later looks up by the same address and
        // drags out again.
        read.url = kArticleAddress;
        read.uris = {kArticleAddress};
        read.types = {std::string(Pasteboard::urlType)};
        const auto outcome = importQuietly(importer, read, std::nullopt);
        const LibraryItem* item = firstSaved(outcome);
        check("drop: an address with no picture behind it is saved as a link",
              item && item->kind == "link" && item->url == std::optional<std::string>(kArticleAddress));
    }
    {
        // Four drags and four messages in the same order: a blob address is taken for a video,
        // HTML without an <img> for a picture that could not be had, a lone foreign type for a
        // drag with nothing in it, and an empty read gets the general hint.
        const DropRead blob = uriDragRead("blob:https://www.pinterest.com/1");
        DropRead words;
        words.html = "<p>words</p>";
        DropRead shape;
        shape.types = {"com.figma.shape"};
        check("drop: nothing to save says why",
              nothingMessages({blob, words, shape, DropRead{}}, importer) ==
                  std::vector<std::string>{"Paste the page link to save that video", "Couldn't get that picture",
                                           "Nothing to save in that drag",
                                           "Nothing to save. Try with Roza Capture on."});
    }
}

} // namespace

bool savingChecks(const fs::path& library, const Desk& desk, std::optional<StandInWeb>& web) {
    const DropImporter importer(library);
    // Counted before the first save, so the check can ask for exactly four more, whatever the
    // library held to begin with.
    const std::size_t before = libraryItems(library).size();
    const auto first = saveQuietly(
        importer, DropSnapshot::ofFiles({desk.poster, desk.loop, desk.clip, desk.photo, desk.notes}), std::nullopt);
    const auto* saved = first ? first->outcome.savedCase() : nullptr;
    if (!saved) {
        // Answering false also keeps drag() from running the drag-out checks, which need these
        // files in the library.
        check("drop: four Finder files are saved", false);
        return false;
    }
    // Five files go in and four are saved; the text file must be named as skipped instead of
    // failing the whole drop.
    check("drop: four Finder files are saved, the text file named",
          saved->items.size() == 4 && first->skipped == std::vector<std::string>{"notes.txt"} &&
              libraryItems(library).size() == before + 4);
    // The lists are compared in order, so the saved items have to follow the order of the drop.
    check("drop: each keeps its kind and format",
          kindsOf(saved->items) == std::vector<std::string>{"image", "image", "video", "image"} &&
              formatsOf(saved->items) == std::vector<std::string>{"PNG", "GIF", "MP4", "JPG"});
    // One file is named by its extension, two with the same extension are counted, and a name
    // without an extension gets the general words.
    check("drop: the turned-away file is said as today",
          dropFailureText({"notes.txt"}) == "Couldn't import that .txt file" &&
              dropFailureText({"a.zip", "b.zip"}) == "Couldn't import 2 .zip files" &&
              dropFailureText({"README"}) == "Couldn't import that file");
    repeatChecks(library, importer, desk);
    boardCheck(library, importer, desk);

    const std::string big = makeGreyPNG(64, 48, 0.2);
    // Set up before the web checks and after the checks that work on files alone. It knows one
    // answer, the big picture, with a content length taken from the actual bytes so that header
    // and body agree.
    web.emplace(std::make_shared<FakeWeb>(std::map<std::string, WebResponse>{
                    {kBigAddress,
                     {200, {{"content-type", "image/png"}, {"content-length", std::to_string(big.size())}}, big}}}),
                kPictureHost);
    collectionChecks();
    webChecks(importer);
    // True even when a check above failed: the answer tells that the first save went through, not
    // that everything passed.
    return true;
}

} // namespace roza::SelfTest::DragGroup
