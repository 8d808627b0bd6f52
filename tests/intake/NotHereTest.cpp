/*
 * Checks that the readers of words, looks and colours, and the filling in of fingerprints, take up
 * only files that are really here. Each test builds the same library of twelve items and compares
 * the ids chosen with one expected set, so a missing id fails as well as an extra one. The
 * pretence about the cloud is shared state, put in place by the library's constructor and taken
 * back by its destructor.
 */
#include "intake/FilePrint.h"
#include "intake/LooksReader.h"
#include "intake/PaletteReader.h"
#include "intake/TextReader.h"

#include "library/LibraryReading.h"
#include "library/TempLibrary.h"
#include "platform/FileHere.h"

#include <gtest/gtest.h>

#include <set>

using namespace roza;

namespace {

// Twelve pictures: p0 to p3 here, p4 to p7 pretended to lie in the cloud, p8 to p11 gone.
struct CloudLibrary : TempLibrary {
    // What was shared before this library, kept so that the destructor can put it back.
    std::shared_ptr<FileHere::Pretending> before;
    CloudLibrary() {
        std::string list = R"({"items":[)";
        for (int k = 0; k < 12; ++k) {
            const std::string n = std::to_string(k);
            // p4 to p7 are written to disk too, so a check that the file exists would not tell
            // them from p0 to p3.
            if (k < 8) write("files/p" + n + ".png", "x");
            list += (k ? "," : "") + std::string(R"({"id":"i)") + n + R"(","kind":"image","file":"p)" + n +
                    R"(.png","title":"p)" + n +
                    R"(","size":"1 KB","bytes":1024,"format":"PNG","source":"","date":"","addedAt":)" +
                    std::to_string(k + 1) + R"(,"tags":[],"notes":[],"starred":false,"deleted":false})";
        }
        write("library.json", list + "]}");
        // Goes by file names (p4.png), while the tests compare item ids (i4).
        before = FileHere::Pretending::replaceShared(std::make_shared<FileHere::Pretending>(
            true, std::set<std::string>{"p4.png", "p5.png", "p6.png", "p7.png"}, 0.1));
    }
    ~CloudLibrary() { FileHere::Pretending::replaceShared(before); }
};

const std::set<std::string> kHere = {"i0", "i1", "i2", "i3"};

} // namespace

TEST(NotHere, wordsLooksAndColoursAreReadOnlyFromFilesHere) {
    CloudLibrary library;
    std::set<std::string> words;
    for (const auto& entry : TextReader::wordsToRead(library.root, 200)) words.insert(entry.id);
    EXPECT_EQ(words, kHere);

    const LibraryReading reading(library.root);
    std::set<std::string> looks;
    for (const LibraryItem& item : reading.manifest().items)
        if (LooksReader::source(item, reading)) looks.insert(item.id);
    EXPECT_EQ(looks, kHere);

    std::set<std::string> colours;
    for (const auto& entry : PaletteReader::coloursWaiting(library.root, 50, {})) colours.insert(entry.first);
    EXPECT_EQ(colours, kHere);
}

TEST(NotHere, onlyFilesHereGetAFingerprint) {
    CloudLibrary library;
    // A copy, since fillMissing writes the hashes into it. The list gives no item a hash, so any
    // found afterwards was filled in here.
    Manifest manifest = LibraryReading(library.root).manifest();
    FilePrint::fillMissing(library.root / "files", manifest);
    std::set<std::string> printed;
    for (const LibraryItem& item : manifest.items)
        if (item.hash) printed.insert(item.id);
    EXPECT_EQ(printed, kHere);
}
