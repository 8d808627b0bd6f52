/*
 * Checks how a pasteboard made over Qt mime data becomes a DropRead, and how that then tells where
 * a drag came from, whether it is worth offering and what to say when there is nothing to save.
 * Many tests fill a QMimeData and go through readOf; others set the fields of a DropRead by hand,
 * so that its answers are tested apart from the reading. The last two take a whole DropSnapshot,
 * which also writes picture bytes to disk and takes the offer waiting in the shared DragOffers.
 */
#include "UI/Drag/DropRead.h"
#include "base/Files.h"
#include "bridge/DragOffers.h"

#include "support/QtApp.h"

#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

using namespace roza;

namespace {

DropRead readOf(const QMimeData& data) { return DropRead::fromPasteboard(Pasteboard(&data)); }

void setText(QMimeData& data, const char* mime, const std::string& text) {
    data.setData(mime, QByteArray::fromStdString(text));
}

} // namespace

TEST(PasteboardTest, UriListSplitsIntoFileAndWebItems) {
    qtApp();
    QMimeData data;
    // The comment line yields no item, so the file is item 0 and the web address item 1. Items
    // keep the address as written, with its %20; only the entry in `paths` is decoded, to a space.
    setText(data, "text/uri-list", "# comment\r\nfile:///tmp/a%20b.png\r\nhttps://example.com/p\r\n");
    const Pasteboard pasteboard(&data);
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{"public.file-url", "public.url"}));
    ASSERT_EQ(pasteboard.itemCount(), 2u);
    EXPECT_EQ(pasteboard.itemString(0, Pasteboard::fileURLType), "file:///tmp/a%20b.png");
    EXPECT_EQ(pasteboard.itemString(1, Pasteboard::urlType), "https://example.com/p");
    const DropRead read = readOf(data);
    EXPECT_EQ(read.paths, std::vector<std::string>{"/tmp/a b.png"});
    EXPECT_EQ(read.uris, std::vector<std::string>{"https://example.com/p"});
    // One file is enough to make the origin Files, though a web address came in the same list.
    EXPECT_EQ(read.origin(), DropRead::Origin(DropRead::Files{{"/tmp/a b.png"}}));
}

TEST(PasteboardTest, MozUrlGivesTheAddressAndItsNameInUtf16) {
    qtApp();
    QMimeData data;
    const QString moz = QStringLiteral("https://example.com/x\nA title");
    // The bytes are UTF-16 in the machine's own byte order, two for each code unit, hence size() *
    // 2. The line break parts the address from its name.
    data.setData("text/x-moz-url", QByteArray(reinterpret_cast<const char*>(moz.utf16()), moz.size() * 2));
    const DropRead read = readOf(data);
    EXPECT_EQ(read.url, "https://example.com/x");
    EXPECT_EQ(read.urlName, "A title");
    EXPECT_EQ(read.uris, std::vector<std::string>{"https://example.com/x"});
    EXPECT_EQ(read.types, (std::vector<std::string>{"public.url", "public.url-name"}));
}

TEST(DropReadTest, OriginsOfTheProgramsOwnDragsAndOfText) {
    qtApp();
    struct Case {
        std::string ids;  // own-type data, empty for none
        std::string text; // plain text, empty for none
        DropRead::Origin origin;
    };
    // Ids of the program's own type win over text beside them. A prefix in the text counts only at
    // its very start: one space before roza-board: gives Nothing. Own-type data that is no list of
    // ids gives no Items, and an address on the second line of a text is enough for Outside.
    const std::vector<Case> cases = {
        {R"(["a","b"])", "https://example.com/", DropRead::Items{{"a", "b"}}},
        {"", "roza-items:x1\n\nx2", DropRead::Items{{"x1", "x2"}}},
        {"", "roza-board:Mood", DropRead::Board{"Mood"}},
        {"", " roza-board:Mood", DropRead::Nothing{}},
        {R"({"a":1})", "plain words", DropRead::Nothing{}},
        {"", "plain words\nhttps://example.com/a", DropRead::Outside{}},
    };
    for (const auto& c : cases) {
        QMimeData data;
        // An empty string leaves its type out of the data altogether, so the case tests a missing
        // type and not an empty one.
        if (!c.ids.empty()) setText(data, Pasteboard::kItemIdsMime.data(), c.ids);
        if (!c.text.empty()) data.setText(QString::fromStdString(c.text));
        EXPECT_EQ(readOf(data).origin(), c.origin) << c.ids << " / " << c.text;
    }
}

TEST(DropReadTest, TextAddressesSkipCommentsAndBlankLines) {
    qtApp();
    QMimeData data;
    data.setText(QStringLiteral("# saved from a page\r\n   https://example.com/a \t\n\n"));
    const DropRead read = readOf(data);
    // Only the address is trimmed: the three spaces before it and the space and tab after it are
    // gone here but stay in `text`.
    EXPECT_EQ(read.uris, std::vector<std::string>{"https://example.com/a"});
    EXPECT_EQ(read.text, "# saved from a page\r\n   https://example.com/a \t\n\n"); // kept as read
    // U+2028, U+0085 and the vertical tab end a line too, and \r\n leaves no empty line between c
    // and d. The literal is split after \x0B because a hex escape takes in the hex digits that
    // follow it, and e is one.
    EXPECT_EQ(DropRead::lines("a\u2028b\u0085c\r\nd\x0B"
                              "e"),
              (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST(DropReadTest, BlankStringsAreAbsent) {
    qtApp();
    QMimeData data;
    data.setText(QStringLiteral("  \n\t"));
    data.setHtml(QStringLiteral("<b>x</b>"));
    const DropRead read = readOf(data);
    EXPECT_FALSE(read.text);
    EXPECT_EQ(read.html, "<b>x</b>");
}

TEST(DropReadTest, DesignAppShapesAreNotWorthOfferingUnlessTheyCarryAnAddress) {
    DropRead shape;
    shape.types = {"application/x-figma-layers"};
    EXPECT_TRUE(shape.fromDesignApp());
    EXPECT_FALSE(shape.worthOffering());
    // The types stay as they were; an address in the text is enough to turn the answer round.
    shape.text = "https://www.figma.com/file/abc";
    EXPECT_TRUE(shape.worthOffering());

    DropRead png;
    png.types = {"public.png"};
    // The two answers differ on purpose of use: a picture type alone makes the drop worth
    // offering, while hasContent stays false as no address or markup was read.
    EXPECT_TRUE(png.worthOffering());
    EXPECT_FALSE(png.hasContent());
}

TEST(DropReadTest, HasContentAndSomethingToSave) {
    DropRead words;
    words.text = "just words";
    words.types = {"public.utf8-plain-text"};
    EXPECT_FALSE(words.hasContent());
    EXPECT_FALSE(words.hasSomethingToSave());
    DropRead html;
    html.html = "<p><img src=\"x.png\"></p>";
    EXPECT_TRUE(html.hasContent());
    EXPECT_TRUE(html.hasSomethingToSave());
    DropRead data;
    // The space in front does not keep the data address from being recognised.
    data.uris = {" data:image/png;base64,AAAA"};
    EXPECT_TRUE(data.hasContent());
}

TEST(DropReadTest, NothingMessages) {
    struct Case {
        DropRead read;
        std::string words;
    };
    DropRead blob;
    blob.uris = {"blob:https://x/1"};
    DropRead blobTag;
    // The attribute is in capitals and single-quoted, so finding the blob address can't depend on
    // lower case or double quotes.
    blobTag.html = R"(<video SRC='blob:https://x/1'>)";
    DropRead inline_;
    inline_.uris = {"data:image/png;base64,@@"};
    DropRead html;
    html.html = "<p>x</p>";
    DropRead words;
    words.types = {"public.utf8-plain-text"};
    DropRead dynamic;
    dynamic.types = {"dyn.ah62d4rv4gu8y"};
    const std::vector<Case> cases = {
        {blob, "Paste the page link to save that video"}, {blobTag, "Paste the page link to save that video"},
        {inline_, "Couldn't get that picture"},           {html, "Couldn't get that picture"},
        {words, "Nothing to save in that drag"},          {dynamic, "Nothing to save. Try with Roza Capture on."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read.nothingMessage(), c.words);
}

TEST(DropSnapshotTest, PictureBytesGoToATemporaryFileTiffFirst) {
    qtApp();
    QMimeData data;
    // Set first, yet the TIFF is the one written: the choice does not follow the order in which
    // the formats were set.
    data.setData("image/png", "png-bytes");
    data.setData("image/tiff", "tiff-bytes");
    const DropSnapshot snapshot = DropSnapshot::fromPasteboard(Pasteboard(&data));
    ASSERT_TRUE(snapshot.imagePath);
    const fs::path file = *snapshot.imagePath;
    EXPECT_EQ(file.filename(), "dragged-image.tiff");
    EXPECT_TRUE(file.parent_path().filename().string().starts_with("roza-drag-"));
    EXPECT_EQ(readFile(file), "tiff-bytes");
    // The picture lies in a folder of its own, so the whole parent goes. No import follows here
    // that would remove it.
    fs::remove_all(file.parent_path());
}

TEST(DropSnapshotTest, AFileDropTakesNoOfferAndWritesNoPicture) {
    qtApp();
    // The offer waits in a store shared by the process, so it outlasts the first snapshot, and the
    // second has to take it or it would still be there for a later test.
    DragOffers::shared().put({"https://example.com/a.jpg"}, std::nullopt, std::nullopt);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/one.png")});
    data.setData("image/png", "png-bytes");
    const DropSnapshot snapshot = DropSnapshot::fromPasteboard(Pasteboard(&data));
    EXPECT_FALSE(snapshot.offer);
    EXPECT_FALSE(snapshot.imagePath);
    // The offer waits for a drop that is not of files.
    EXPECT_TRUE(DragOffers::shared().hasFreshOffer());
    QMimeData web;
    web.setText("https://example.com/a.jpg");
    const DropSnapshot fromBrowser = DropSnapshot::fromPasteboard(Pasteboard(&web));
    ASSERT_TRUE(fromBrowser.offer);
    EXPECT_EQ(fromBrowser.offer->urls, std::vector<std::string>{"https://example.com/a.jpg"});
    EXPECT_FALSE(DragOffers::shared().hasFreshOffer());
}
