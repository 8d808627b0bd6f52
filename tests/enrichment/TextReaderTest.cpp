/*
 * Tests how TextReader reads the words in a library's pictures and stores them in the items. Each
 * test lays out a temporary library, with pictures drawn from known text and a library.json naming
 * them, then runs single batches or the background pass. Results are checked through a fresh
 * LibraryReading and through the marker file, so they show what reached the disk. The pictures are
 * really recognised, so the texts are short and most checks look for a part of the result.
 */
#include "intake/TextReader.h"

#include "base/Files.h"
#include "enrichment/DrawnPictures.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/TempLibrary.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// `extra` goes in just before the closing brace, so it must start with a comma, as in ,"ocr":"kept
// words". Left empty, the item has no "ocr" at all, which is how a picture not yet read looks. The
// id also serves as the title.
std::string itemTextWithExtra(const std::string& id, const std::string& kind, const std::string& file,
                              const std::string& extra = "") {
    return R"({"id":")" + id + R"(","kind":")" + kind + R"(","title":")" + id + R"(","file":")" + file +
           R"(","size":"1 KB","bytes":1,"format":"PNG","source":"","date":"","addedAt":1,"tags":[],"notes":[],"starred":false,"deleted":false)" +
           extra + "}";
}

struct WordsLibrary : TempLibrary {
    WordsLibrary() {
        qtApp();
        fs::create_directories(root / "files");
        fs::create_directories(root / "thumbs");
    }
    void picture(const std::string& relative, const QImage& image) const {
        writeReplacing(root / relative, *Picture::encodePNG(pixelsOf(image)));
    }
    void items(const std::vector<std::string>& texts) const {
        std::string list = R"({"items":[)";
        // The comma goes before every entry but the first: two entries A and B give
        // {"items":[A,B]}, and an empty list still gives valid JSON.
        for (std::size_t k = 0; k < texts.size(); ++k) list += (k ? "," : "") + texts[k];
        write("library.json", list + "]}");
    }
    // Opens the library anew on each call, so it sees what the last batch wrote. An unset value
    // means that no words were ever stored for the item, which is not the same as an empty text.
    std::map<std::string, std::optional<std::string>> words() const {
        std::map<std::string, std::optional<std::string>> out;
        const LibraryReading reading(root);
        for (const LibraryItem& item : reading.manifest().items) out[item.id] = item.ocr;
        return out;
    }
};

std::vector<std::string> idsOf(const std::vector<TextReader::Waiting>& waiting) {
    std::vector<std::string> ids;
    for (const auto& entry : waiting) ids.push_back(entry.id);
    return ids;
}

} // namespace

TEST(TextReader, newPicturesAreReadInBatchesAndMarkedDone) {
    WordsLibrary library;
    const char* lines[] = {"Receipt 314", "Poster 59", "Ticket 26", "Coupon 77", "Invoice 12", "Total due"};
    std::vector<std::string> items;
    for (int k = 0; k < 6; ++k) {
        library.picture("files/p" + std::to_string(k) + ".png", textPicture({lines[k]}));
        items.push_back(itemTextWithExtra("p" + std::to_string(k), "image", "p" + std::to_string(k) + ".png"));
    }
    library.items(items);
    // With room for ten, all six are offered; with a limit of two, just two. Asking changes
    // nothing, so the batches below still find all six.
    EXPECT_EQ(TextReader::wordsWaiting(library.root, 10).size(), 6u);
    EXPECT_EQ(TextReader::wordsWaiting(library.root, 2).size(), 2u);

    const TextReader::Batch first = TextReader::readWordsBatch(library.root);
    EXPECT_EQ(first.read, TextReader::kBatchSize);
    EXPECT_TRUE(first.wrote);
    const TextReader::Batch second = TextReader::readWordsBatch(library.root);
    // The second batch must take all that is left, which holds only while kBatchSize lies between
    // 3 and 6. A size of 4, for example, gives 4 and then 2.
    EXPECT_EQ(second.read, 6 - TextReader::kBatchSize);
    const auto words = library.words();
    for (int k = 0; k < 6; ++k) {
        const auto& text = words.at("p" + std::to_string(k));
        ASSERT_TRUE(text) << k;
        // Looks for the drawn line inside the text, so extra characters around it do no harm.
        EXPECT_NE(text->find(lines[k]), std::string::npos) << *text;
    }
    EXPECT_FALSE(LibraryReading(library.root).anyWaitsForWords());
    // Read with every language already: nothing is offered again, and the marker is written.
    EXPECT_TRUE(fs::exists(library.root / TextReader::kMarkerName));
    EXPECT_EQ(TextReader::readWordsBatch(library.root).read, 0u);
}

TEST(TextReader, oldPicturesAreReadAgainOnceAndKeepWhatNothingReplaces) {
    WordsLibrary library;
    library.picture("thumbs/clip.mp4.thumb.v2.jpg", textPicture({"Coupon 77"}));
    Picture::Pixels grey;
    grey.width = grey.height = 40;
    // An even grey of 40 by 40 pixels with three bytes each, 4800 in all: a picture that decodes
    // but holds no words.
    grey.data.assign(40 * 40 * 3, 128);
    writeReplacing(library.root / "files" / "blank.png", *Picture::encodePNG(grey));
    library.picture("files/old.png", textPicture({"Jazz night"}));
    // Four states side by side: a video without words, a wordless picture with stored words, a
    // picture whose stored words are incomplete, and an item whose file does not exist.
    library.items({itemTextWithExtra("v1", "video", "clip.mp4"),
                   itemTextWithExtra("b1", "image", "blank.png", R"(,"ocr":"kept words")"),
                   itemTextWithExtra("o1", "image", "old.png", R"(,"ocr":"Jaz")"),
                   itemTextWithExtra("gone", "image", "gone.png")});
    const auto waiting = TextReader::wordsWaiting(library.root, 5);
    // "gone" is not offered, since there is no picture to read. Asserted, because the lines below
    // index into the list.
    ASSERT_EQ(idsOf(waiting), (std::vector<std::string>{"v1", "b1", "o1"}));
    // readAgain tells a first reading (v1 has no words) from a repeated one (b1 already has some).
    EXPECT_FALSE(waiting[0].readAgain);
    EXPECT_TRUE(waiting[1].readAgain);
    EXPECT_EQ(waiting[0].picture.filename(), "clip.mp4.thumb.v2.jpg");

    EXPECT_EQ(TextReader::readWordsBatch(library.root).read, 3u);
    const auto words = library.words();
    EXPECT_NE(words.at("v1")->find("Coupon 77"), std::string::npos);
    // The new reading of b1 finds nothing, so the old words stay; o1 yields a text, which replaces
    // "Jaz".
    EXPECT_EQ(words.at("b1"), "kept words");
    EXPECT_EQ(words.at("o1"), "Jazz night");
    // The missing picture gets no words, yet it does not hold up the end of the pass: the marker
    // is written and the progress file is gone.
    EXPECT_FALSE(words.at("gone"));
    EXPECT_TRUE(fs::exists(library.root / TextReader::kMarkerName));
    EXPECT_FALSE(fs::exists(library.root / TextReader::kProgressName));
    EXPECT_TRUE(TextReader::wordsWaiting(library.root, 5).empty());
}

// A video's thumbnail that is a link to a picture outside the library, as whoever shares the folder
// could plant, is not read: the words of a picture elsewhere never reach the list.
TEST(TextReader, aThumbnailThatLeadsOutOfTheLibraryIsNotRead) {
    WordsLibrary library;
    TempLibrary elsewhere;
    fs::create_directories(elsewhere.root);
    // A real picture with legible words, so that following the link would succeed and show up as
    // words for v1.
    writeReplacing(elsewhere.root / "private.png", *Picture::encodePNG(pixelsOf(textPicture({"Secret 42"}))));
    fs::create_symlink(elsewhere.root / "private.png", library.root / "thumbs" / "clip.mp4.thumb.v2.jpg");
    library.picture("files/here.png", textPicture({"Jazz night"}));
    library.items({itemTextWithExtra("v1", "video", "clip.mp4"), itemTextWithExtra("p1", "image", "here.png")});
    // The linked thumbnail drops out of the waiting list while the ordinary picture next to it
    // stays, so one bad entry does not stop the others.
    EXPECT_EQ(idsOf(TextReader::wordsWaiting(library.root, 5)), std::vector<std::string>{"p1"});
    TextReader::readWordsBatch(library.root);
    const auto words = library.words();
    EXPECT_FALSE(words.at("v1"));
    ASSERT_TRUE(words.at("p1"));
    EXPECT_NE(words.at("p1")->find("Jazz"), std::string::npos);
}

TEST(TextReader, thePassReadsTheWholeLibrary) {
    WordsLibrary library;
    std::vector<std::string> items;
    for (int k = 0; k < 5; ++k) {
        library.picture("files/p" + std::to_string(k) + ".png", textPicture({"Page " + std::to_string(k + 10)}));
        items.push_back(itemTextWithExtra("p" + std::to_string(k), "image", "p" + std::to_string(k) + ".png"));
    }
    library.items(items);
    // Held by a shared pointer because the callback may still be called after this test has
    // returned: the wait below ends at the first call, and a later one must find the counter
    // alive.
    auto batches = std::make_shared<std::atomic<int>>(0);
    TextReader::shared().recognise(library.root, [batches] { ++*batches; });
    // The pass runs on a shared pool, behind whatever else is queued there, and each batch writes the
    // words, then the marker, then tells: wait (generously) for all three rather than for a while.
    const auto readAll = [&] {
        return !LibraryReading(library.root).anyWaitsForWords() && fs::exists(library.root / TextReader::kMarkerName) &&
               batches->load() >= 1;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    // Looks every 50 milliseconds and gives up after three minutes. The checks that follow repeat
    // the three conditions one by one, so a timeout shows which of them was not met.
    while (!readAll() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(library.root / TextReader::kMarkerName));
    EXPECT_FALSE(LibraryReading(library.root).anyWaitsForWords());
    EXPECT_GE(batches->load(), 1);
}
