/*
 * Exercises the path from a drop to the library: drag data becomes a DropSnapshot, DropImporter
 * saves it into a temporary library, and the result says whether it was saved, held as a duplicate
 * or turned away. The fixture swaps process-wide hooks (name resolver, shared web, link preview
 * worker) for controlled ones and puts them back afterwards, so SetUp and TearDown must stay
 * matched. Tests that drop something go through the fixture, while the later plain tests call the
 * static parsing and wording functions directly, with no library or server.
 */
#include "UI/Drag/DropImporter.h"
#include "base/Files.h"
#include "intake/Importer.h"
#include "intake/LinkPreviews.h"
#include "intake/LiveWeb.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/ReadMemory.h"
#include "platform/HttpClient.h"
#include "platform/NetGuard.h"
#include "platform/Picture.h"
#include "support/TestHttpServer.h"
#include "UI/FullView/SavedIcon.h"

#include "library/TempLibrary.h"
#include "support/QtApp.h"

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

using namespace roza;
using roza::test::HttpReply;
using roza::test::TestHttpServer;

namespace {

// The host name the picture addresses use. SetUp registers it with the loopback override, so an
// address built with it needs no port to reach the test server.
constexpr const char* kHost = "pictures.example";

// Builds a flat grey picture at three bytes per pixel: 20 by 10 gives 600 bytes, all equal to
// grey. The cast makes the product a std::size_t instead of an int. Tests rely on equal arguments
// giving equal bytes, which is how they produce duplicates, and on another grey or size giving a
// different picture.
std::string greyPNG(int width, int height, unsigned char grey) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.data.assign(std::size_t(width) * height * 3, grey);
    return *Picture::encodePNG(pixels);
}

std::string base64(const std::string& bytes) { return QByteArray::fromStdString(bytes).toBase64().toStdString(); }

// Drops are read from constructed drag data, saved into a throw-away library; the web is a
// loopback server under a made-up public name.
class DropImporterTest : public ::testing::Test {
protected:
    // Every replaced hook hands back its predecessor, which is kept for TearDown. The server has
    // to be running before the loopback override is made, because the override needs its port.
    void SetUp() override {
        qtApp();
        LibraryStore(library_.root).ensureLibrary();
        // Host names never go to real DNS here: localhost answers with the loopback address and
        // every other name with a public one, so a made-up host looks like an ordinary public
        // site.
        previousResolver_ = NetGuard::setResolver([](const std::string& host, int) {
            return std::optional<std::vector<IPAddress>>(
                std::vector<IPAddress>{*IPAddress::parseV4(host == "localhost" ? "127.0.0.1" : "93.184.216.34")});
        });
        previousWeb_ = LiveWeb::setShared(std::make_shared<LiveWeb>());
        // The worker does nothing, so saving a link starts no page fetch and the link keeps the
        // title it was first saved with.
        previousWorker_ = LinkPreviews::setWorker([](const std::filesystem::path&, const std::string&, bool) {});
        // The handler reads the two picture members through this, so the fixture must outlive the
        // server. Any target other than the two pictures gets a 404, which the fallback test
        // depends on.
        server_ = std::make_unique<TestHttpServer>([this](const test::HttpExchange& exchange) {
            if (exchange.target == "/big.png") return HttpReply{200, {{"Content-Type", "image/png"}}, bigPicture_};
            if (exchange.target == "/small.png") return HttpReply{200, {{"Content-Type", "image/png"}}, smallPicture_};
            return HttpReply{404, {{"Content-Type", "text/plain"}}, "gone"};
        });
        loopback_ = std::make_unique<Http::LoopbackOverride>(kHost, server_->port());
    }
    // Order matters: queued preview work is waited for while the replacements are still in place,
    // then the override goes before the server it points to, and only then are the earlier hooks
    // restored. Folders recorded more than once are harmless, since remove_all accepts a path that
    // is already gone.
    void TearDown() override {
        LinkPreviews::shared().waitUntilAllOperationsAreFinished();
        loopback_.reset();
        server_.reset();
        NetGuard::setResolver(previousResolver_);
        LiveWeb::setShared(previousWeb_);
        LinkPreviews::setWorker(previousWorker_);
        for (const auto& folder : dragFolders_) fs::remove_all(folder);
    }

    // Appended in place: g++ 12 warns, wrongly, of the copy that `"http://" + host` makes once inlined.
    std::string at(const std::string& path) const {
        std::string address = "http://";
        address += kHost;
        address += path;
        return address;
    }

    // When the snapshot has an image path, that file's whole parent folder is recorded and later
    // deleted, so such a path must lie in a folder made for the drag alone.
    DropSnapshot snapshotOf(const QMimeData& data) {
        DropSnapshot snapshot = DropSnapshot::fromPasteboard(Pasteboard(&data));
        if (snapshot.imagePath) dragFolders_.push_back(fs::path(*snapshot.imagePath).parent_path());
        return snapshot;
    }
    // A new importer is built for each drop, so a repeat can be recognised only from what outlives
    // the importer, not from its own members.
    DropImporter::Result drop(const QMimeData& data, const std::optional<std::string>& board = std::nullopt) {
        return DropImporter(library_.root).save(snapshotOf(data), board);
    }
    // Clears the shared read memory first, so the manifest is not answered from something
    // remembered before the latest save.
    std::vector<LibraryItem> items() {
        ReadMemory::shared().clear();
        return LibraryReading(library_.root).manifest().items;
    }
    // Writes the input beside the library root, in a folder named after it with "-in" added, so
    // inputs never mix with the library's own files. Calling it again with the same name replaces
    // that file.
    fs::path fileAt(const std::string& name, const std::string& bytes) {
        const fs::path path = library_.root.parent_path() / (library_.root.filename().string() + "-in") / name;
        fs::create_directories(path.parent_path());
        writeReplacing(path, bytes);
        dragFolders_.push_back(path.parent_path());
        return path;
    }
    std::vector<std::string> requested() const {
        std::vector<std::string> targets;
        for (const auto& exchange : server_->received()) targets.push_back(exchange.target);
        return targets;
    }

    TempLibrary library_;
    // Declared before the server, whose handler serves these bytes, so they are destroyed after
    // it.
    std::string smallPicture_ = greyPNG(20, 10, 40);
    std::string bigPicture_ = greyPNG(120, 60, 200);
    std::unique_ptr<TestHttpServer> server_;
    std::unique_ptr<Http::LoopbackOverride> loopback_;
    NetGuard::Resolver previousResolver_;
    std::shared_ptr<WebFetching> previousWeb_;
    LinkPreviews::Worker previousWorker_;
    std::vector<fs::path> dragFolders_;
};

} // namespace

TEST_F(DropImporterTest, FilesAreSavedAndTheTurnedAwayNamed) {
    QMimeData data;
    // The two pictures differ in grey, so neither counts as a repeat of the other. One drop can
    // thus both save items and list a skipped file.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fileAt("a.png", greyPNG(8, 8, 10)).string())),
                  QUrl::fromLocalFile(QString::fromStdString(fileAt("b.png", greyPNG(8, 8, 90)).string())),
                  QUrl::fromLocalFile(QString::fromStdString(fileAt("notes.txt", "words").string()))});
    const auto result = drop(data);
    EXPECT_TRUE(result.wasFiles);
    ASSERT_TRUE(result.outcome.savedCase());
    EXPECT_EQ(result.outcome.savedCase()->items.size(), 2u);
    EXPECT_EQ(result.skipped, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(dropFailureText(result.skipped), "Couldn't import that .txt file");

    // The same file again is a repeat naming the item it repeats.
    QMimeData again;
    again.setUrls({QUrl::fromLocalFile(QString::fromStdString(fileAt("a.png", greyPNG(8, 8, 10)).string()))});
    const auto repeat = drop(again);
    ASSERT_TRUE(repeat.outcome.duplicateCase());
    ASSERT_EQ(repeat.outcome.tokens().size(), 1u);
    EXPECT_EQ(repeat.outcome.duplicateCase()->hits.front().existingId, result.outcome.savedCase()->items.front().id);
    // A duplicate is held under its token until someone decides about it; discarding it here
    // leaves no pending save behind.
    Importer(library_.root).discardPending(repeat.outcome.tokens(), false);
}

TEST_F(DropImporterTest, ALoneLinkIsSavedLinkFirst) {
    QMimeData data;
    data.setText(QStringLiteral("https://pages.example/article"));
    const auto outcome = drop(data).outcome;
    ASSERT_TRUE(outcome.savedCase());
    const LibraryItem& link = outcome.savedCase()->items.front();
    EXPECT_EQ(link.kind, "link");
    EXPECT_EQ(link.title, "pages.example");
    EXPECT_EQ(link.source, "Pasted");

    // The same address again is held back, with a hit carrying only the held save's token.
    const auto again = drop(data).outcome;
    ASSERT_TRUE(again.duplicateCase());
    ASSERT_EQ(again.duplicateCase()->hits.size(), 1u);
    EXPECT_FALSE(again.duplicateCase()->hits.front().token.empty());
    // Unlike a repeated file, whose hit names the existing item, a repeated link leaves existingId
    // empty, so code handling hits can't count on an id being there.
    EXPECT_TRUE(again.duplicateCase()->hits.front().existingId.empty());
    Importer(library_.root).discardPending(again.tokens(), false);
}

TEST_F(DropImporterTest, AnInlinePictureIsDecodedAndPutOnTheBoard) {
    QMimeData data;
    data.setHtml(
        QString::fromStdString(R"(<img alt="dot" src="data:image/PNG;base64,)" + base64(greyPNG(6, 4, 120)) + R"(">)"));
    const auto outcome = drop(data, std::string("Mood")).outcome;
    ASSERT_TRUE(outcome.savedCase());
    const LibraryItem& item = outcome.savedCase()->items.front();
    EXPECT_EQ(item.file, "web-image.png");
    EXPECT_EQ(item.folder, "Mood");
    // Reads the manifest again to show that the board was stored, not merely set on the returned
    // item.
    EXPECT_EQ(items().back().folder, "Mood");
}

TEST_F(DropImporterTest, AWebPictureWithASrcsetIsFetchedByItsFirstCandidateAndTitledFromItsAlt) {
    QMimeData data;
    data.setHtml(QString::fromStdString("<img alt=\"A red chair\" src=\"" + at("/small.png") + "\" srcset=\"" +
                                        at("/small.png") + " 200w, " + at("/big.png") + " 1200w\">"));
    data.setUrls({QUrl(QString::fromStdString(at("/gallery")))});
    const auto outcome = drop(data).outcome;
    ASSERT_TRUE(outcome.savedCase());
    const LibraryItem& item = outcome.savedCase()->items.front();
    EXPECT_EQ(item.source, "Web");
    EXPECT_EQ(item.title, "A red chair");
    EXPECT_EQ(item.kind, "image");
    ASSERT_FALSE(requested().empty());
    // The 1200w entry is larger, but the address in src is still requested first: fetching follows
    // the order of the candidate list, not the srcset scores.
    EXPECT_EQ(requested().front(), "/small.png");
    EXPECT_TRUE(fs::exists(library_.root / "thumbs" / (item.file + ".thumb.v2.jpg")));
    // The referring page went with the request.
    const auto exchanges = server_->received();
    EXPECT_EQ(exchanges.front().headers.count("referer"), 1u);
}

TEST_F(DropImporterTest, DraggedBytesAreSavedWhenTheWebPictureCannotBeFetched) {
    QMimeData data;
    // The server answers this target with a 404, leaving the bytes carried by the drag as the only
    // picture.
    data.setHtml(QString::fromStdString("<img src=\"" + at("/behind-login.png") + "\">"));
    data.setData("image/png", QByteArray::fromStdString(greyPNG(9, 7, 60)));
    const auto outcome = drop(data).outcome;
    ASSERT_TRUE(outcome.savedCase());
    EXPECT_EQ(outcome.savedCase()->items.front().file, "dragged-image.png");
    // The width of 9 matches the dragged bytes and neither served picture, which are 20 and 120
    // wide.
    EXPECT_EQ(outcome.savedCase()->items.front().width, 9u);
}

TEST_F(DropImporterTest, NothingToSaveSaysWhy) {
    struct Case {
        // Each case fills its own drag data through a function because QMimeData is a QObject and
        // can't be copied into the list.
        std::function<void(QMimeData&)> fill;
        std::string words;
    };
    const std::vector<Case> cases = {
        {[](QMimeData& d) { d.setText(QStringLiteral("just some words")); }, "Nothing to save in that drag"},
        {[](QMimeData& d) { d.setData("text/uri-list", "blob:https://video.example/1\r\n"); },
         "Paste the page link to save that video"},
        {[](QMimeData& d) { d.setHtml(QStringLiteral("<p>no picture here</p>")); }, "Couldn't get that picture"},
        {[](QMimeData& d) { d.setData("dyn.ah62d4rv4gu8y", "x"); }, "Nothing to save. Try with Roza Capture on."},
    };
    for (const auto& c : cases) {
        QMimeData data;
        c.fill(data);
        const auto outcome = drop(data).outcome;
        ASSERT_TRUE(outcome.nothingCase()) << c.words;
        EXPECT_EQ(outcome.nothingCase()->text, c.words);
    }
    // All the cases share one library, so this single check covers every refusal.
    EXPECT_TRUE(items().empty());
}

TEST_F(DropImporterTest, SaveEachFileAnswersEveryPathInOrder) {
    const fs::path one = fileAt("one.png", greyPNG(5, 5, 1));
    // Same bytes under another name: the repeat is found by content, not by file name.
    const fs::path twin = fileAt("twin.png", greyPNG(5, 5, 1));
    const auto outcomes =
        DropImporter(library_.root)
            .saveEachFile({one.string(), twin.string(), fileAt("x.zip", "zip").string()}, std::nullopt);
    // One outcome per path, in the order given, so a caller can match results to files by index. A
    // duplicate or refused file neither stops the run nor drops out of the list.
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_TRUE(outcomes[0].savedCase());
    EXPECT_TRUE(outcomes[1].duplicateCase());
    ASSERT_TRUE(outcomes[2].nothingCase());
    EXPECT_EQ(outcomes[2].nothingCase()->text, "Couldn't import that .zip file");
    Importer(library_.root).discardPending(outcomes[1].tokens(), false);
}

// A plain SVG a person drops (a red square, a circle that names no fill of its own, and parts that
// act or reach outside) becomes an icon, drawn only from its cleaned markup: both shapes show, the
// active parts do not.
TEST_F(DropImporterTest, ADroppedSVGIsAnIconDrawnSafely) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)"
                            R"(<rect x="0" y="0" width="40" height="40" fill="#ff0000"/>)"
                            R"(<circle cx="70" cy="70" r="20"/><script>alert(1)</script>)"
                            R"(<image href="file:///etc/hostname" width="100" height="100"/></svg>)";
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(fileAt("shapes.svg", svg).string()))});
    const auto result = drop(data);
    ASSERT_TRUE(result.outcome.savedCase()) << dropFailureText(result.skipped);
    ASSERT_EQ(result.outcome.savedCase()->items.size(), 1u);
    const LibraryItem saved = items().back();
    EXPECT_EQ(saved.kind, "icon");
    EXPECT_EQ(saved.title, "shapes");
    // The markup has no viewBox, so this one is derived from its width and height of 100.
    EXPECT_EQ(saved.rare().viewBox, "0 0 100 100");
    ASSERT_TRUE(saved.rare().path);
    EXPECT_TRUE(fs::exists(library_.root / "files" / saved.file));

    const auto document = SavedIcon::document(saved, Appearance::light, 100);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->find("script"), std::string::npos);
    EXPECT_EQ(document->find("href"), std::string::npos);
    const auto drawn = SavedIcon::render(saved, Appearance::light, 100);
    ASSERT_TRUE(drawn);
    // Drawn at 100 for a 100-unit view box, pixels match SVG units: (20, 20) is the middle of the
    // 40-unit square and (70, 70) the centre of the circle.
    const QColor square = drawn->pixelColor(20, 20), circle = drawn->pixelColor(70, 70);
    EXPECT_GT(square.alpha(), 200);
    EXPECT_GT(square.red(), 200);
    EXPECT_LT(square.green(), 60);
    EXPECT_GT(circle.alpha(), 200) << "a shape without a fill of its own is drawn in the ink";
    // This point lies right of the square and above the circle, which spans 50 to 90, but inside
    // the area the image element would cover, so a clear pixel shows that nothing else was drawn.
    EXPECT_EQ(drawn->pixelColor(95, 5).alpha(), 0);

    // Bytes named ".svg" that hold no SVG are turned away and leave nothing behind.
    QMimeData junk;
    junk.setUrls({QUrl::fromLocalFile(QString::fromStdString(fileAt("junk.svg", "not markup").string()))});
    const auto refused = drop(junk);
    ASSERT_TRUE(refused.outcome.nothingCase());
    EXPECT_EQ(refused.outcome.nothingCase()->text, "Couldn't import that .svg file");
    std::size_t kept = 0;
    for (const auto& entry : fs::directory_iterator(library_.root / "files")) kept += entry.is_regular_file();
    // The one file is the icon from the first drop.
    EXPECT_EQ(kept, 1u);
}

// The wording takes its extension from the first name, in lower case, and gives the count when
// there are several. A leading dot starts no extension, and an eleven-letter one is too long to be
// shown. With "x" first, the later "y.png" doesn't lend its extension, so the text says just "3
// files".
TEST(DropFailureTextTest, NamesTheFirstFilesExtension) {
    EXPECT_EQ(dropFailureText({}), "Couldn't save that drop");
    EXPECT_EQ(dropFailureText({"a.TXT"}), "Couldn't import that .txt file");
    EXPECT_EQ(dropFailureText({"a.zip", "b.zip"}), "Couldn't import 2 .zip files");
    EXPECT_EQ(dropFailureText({"README"}), "Couldn't import that file");
    EXPECT_EQ(dropFailureText({".hidden"}), "Couldn't import that file");
    EXPECT_EQ(dropFailureText({"a.verylongext"}), "Couldn't import that file");
    EXPECT_EQ(dropFailureText({"x", "y.png", "z"}), "Couldn't import 3 files");
}

TEST(DropPicturesTest, TheBestSourceOfASrcset) {
    // The attributes are dereferenced unchecked, so the markup passed in must contain an img tag.
    const auto best = [](const std::string& html) {
        return DropImporter::bestSource(*DropImporter::firstImgAttributes(html));
    };
    // Tag and attribute names match in any case, and the wider 1200w entry beats the one that is
    // also the src.
    EXPECT_EQ(best(R"(<IMG SRC="s.jpg" SRCSET="s.jpg 200w, b.jpg 1200w">)"), "b.jpg");
    // A density of 2x outranks a width of 1500w, so the two kinds are not compared by their bare
    // numbers.
    EXPECT_EQ(best(R"(<img srcset="a.jpg 2x, b.jpg 1500w">)"), "a.jpg");
    // On equal scores the later entry wins.
    EXPECT_EQ(best(R"(<img srcset="a.jpg 300w, b.jpg 300w">)"), "b.jpg");
    EXPECT_EQ(best(R"(<img srcset="a.jpg 2x, b.jpg abcw">)"), "a.jpg");
    EXPECT_EQ(best(R"(<img src="data:image/gif;base64,R0lGOD" data-src="real.jpg">)"), "real.jpg");
    const std::string longData = "data:image/png;base64," + std::string(600, 'A');
    EXPECT_EQ(best("<img src=\"" + longData + "\" data-src=\"real.jpg\">"), longData);
    // When an attribute is repeated the first value counts, as in HTML parsing.
    EXPECT_EQ(best(R"(<img src="first.jpg" src="second.jpg">)"), "first.jpg");
    // An entry with no descriptor scores 1, just above the 0 of one that can't be read.
    EXPECT_EQ(DropImporter::sourceScore(std::nullopt), 1);
    EXPECT_EQ(DropImporter::sourceScore(std::string("abcw")), 0);
    // Words the number reader would take for infinity or no number are letters, and score 0; a
    // width too large to count is the largest score, not a wrapped one.
    for (const char* word : {"infw", "INFx", "nanw", "infinityx"})
        EXPECT_EQ(DropImporter::sourceScore(std::string(word)), 0) << word;
    EXPECT_GT(DropImporter::sourceScore(std::string("1e30w")), DropImporter::sourceScore(std::string("4000x")));
    EXPECT_EQ(best(R"(<img srcset="a.jpg 2x, b.jpg infw">)"), "a.jpg");
}

TEST(DropPicturesTest, TheCandidateListPutsThePicturesSizesFirst) {
    const std::string html =
        R"(<img src="https://x.example/s.jpg" srcset="https://x.example/s.jpg 200w, //cdn.example/b.jpg 1200w, /rel.jpg 10w">)";
    // The address found in both src and srcset is listed once, and 200w stays ahead of 1200w
    // because the list isn't sorted by size. "//cdn.example" gains https, "/rel.jpg" is resolved
    // against the page, and the page itself comes last as a fallback.
    EXPECT_EQ(DropImporter::pictureSources(html, {"https://page.example/post"}),
              (std::vector<std::string>{"https://x.example/s.jpg", "https://cdn.example/b.jpg",
                                        "https://page.example/rel.jpg", "https://page.example/post"}));
    // Without a web address to resolve against, a site-relative source is dropped.
    EXPECT_EQ(DropImporter::pictureSources(R"(<img src="/rel.jpg">)", {}), std::vector<std::string>{});
}

TEST(DropPicturesTest, AltTextAndInlinePictures) {
    // Alt text is cut to 60 characters, blank text counts as none, and entities are decoded, since
    // the result can become an item's title.
    EXPECT_EQ(DropImporter::altText("<img alt=\"" + std::string(80, 'a') + "\">"), std::string(60, 'a'));
    EXPECT_FALSE(DropImporter::altText(R"(<img alt="   ">)"));
    EXPECT_EQ(DropImporter::altText(R"(<img alt="Tom &amp; Jerry">)"), "Tom & Jerry");

    const std::string png = greyPNG(3, 3, 7);
    // The line break after the fourth character must be skipped in decoding, because the bytes
    // have to come back identical.
    const auto decoded = DropImporter::decodeDataImage("data:image/PNG;base64," + base64(png).insert(4, "\r\n"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->fileName, "web-image.png");
    EXPECT_EQ(decoded->bytes, png);
    const auto svg = DropImporter::decodeDataImage("data:image/svg+xml;base64," + base64("<svg/>"));
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->fileName, "web-image.svg");
    // The "data:" prefix is matched in lower case only, although the subtype may be in capitals.
    // An empty payload gives no picture either.
    EXPECT_FALSE(DropImporter::decodeDataImage("DATA:image/png;base64," + base64(png)));
    EXPECT_FALSE(DropImporter::decodeDataImage("data:image/png;base64,"));
}

TEST(DropPicturesTest, TheDeclaredTypeNamesTheFileOnlyAmongPictureExtensions) {
    const std::string png = greyPNG(3, 3, 7);
    // A made-up type: the bytes tell what the picture is.
    const auto madeUp = DropImporter::decodeDataImage("data:image/x-evil;base64," + base64(png));
    ASSERT_TRUE(madeUp);
    EXPECT_EQ(madeUp->fileName, "web-image.png");
    // A design file's extension is no picture a page inlines, and bytes that are no picture give none.
    EXPECT_EQ(DropImporter::decodeDataImage("data:image/sketch;base64," + base64(png))->fileName, "web-image.png");
    EXPECT_FALSE(DropImporter::decodeDataImage("data:image/..;base64," + base64("not a picture")));
}

TEST(DropPicturesTest, AnInlinePictureOverTheLimitIsNotDecoded) {
    // This is 100 × 1024 × 1024 bytes. Passing a limit as the second argument tests the rule
    // without building a picture that large.
    EXPECT_EQ(DropImporter::kMostInlinePictureBytes, 104857600u);
    const std::string png = greyPNG(3, 3, 7);
    const std::string address = "data:image/png;base64," + base64(png);
    // The limit is inclusive: a picture of exactly that many bytes is decoded.
    EXPECT_TRUE(DropImporter::decodeDataImage(address, png.size()));
    // Four bytes short is more than the two bytes by which base64 padding can blur a size worked
    // out from the text's length.
    EXPECT_FALSE(DropImporter::decodeDataImage(address, png.size() - 4));
}
