/*
 * Checks what TagHints::read gathers for the picked items: the tags of look-alike pictures, the
 * picks' own labels and the label counts of the library. The print and label tables are written by
 * hand before the call, so no picture is decoded and the distances are known.
 */
#include "intake/TagHints.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "intake/LooksReader.h"
#include "library/LibraryReading.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

// The file is named after the id, so a test has to write files/<id>.png for the picture to be
// there.
LibraryItem picture(std::string id, std::vector<std::string> tags, bool deleted = false) {
    LibraryItem item;
    item.id = std::move(id);
    item.kind = "image";
    item.file = item.id + ".png";
    item.tags = std::move(tags);
    item.deleted = deleted;
    return item;
}

} // namespace

TEST(TagHints, ThePicksLookAlikesNearestFirstWithoutTheTrashOrThePicks) {
    TempLibrary home;
    TempLibrary library;
    // Has to be in place before cacheURL and labelsURL are asked for, so that a path built on the
    // data folder lies inside the temporary home.
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    Manifest manifest;
    manifest.items = {picture("p", {}),       picture("q", {"picked"}),
                      picture("near", {"a"}), picture("gone", {"b"}, true),
                      picture("far", {"c"}),  picture("words", {})};
    for (const char* id : {"p", "q", "near", "gone", "far", "words"})
        library.write(std::string("files/") + id + ".png", "not decoded: its print is in the table already");
    const LibraryReading reading(library.root, manifest, {});
    // From p, near is 0.2 away, far 0.9 and words about 7. gone, at 0.3, is in the trash and q is
    // itself a pick, so the tags come out as a, c and then the empty list of words.
    LooksReader::writePrintFile({{"p", {0, 0}},
                                 {"q", {0.1f, 0}},
                                 {"near", {0.2f, 0}},
                                 {"gone", {0.3f, 0}},
                                 {"far", {0.9f, 0}},
                                 {"words", {5, 5}}},
                                LooksReader::cacheURL(library.root));
    // words names dog twice but counts once, so dog stands at 3 over the three labelled pictures.
    LooksReader::writeLabelFile({{"p", {"dog", "sky"}}, {"q", {"dog"}}, {"words", {"dog", "dog", "tree"}}},
                                LooksReader::labelsURL(library.root));

    const TagSuggest::Hints hints = TagHints::read({manifest.items[0], manifest.items[1]}, reading);
    ASSERT_EQ(hints.lookAlikes.size(), 2u);
    EXPECT_EQ(hints.lookAlikes[0], (std::vector<std::vector<std::string>>{{"a"}, {"c"}, {}}));
    EXPECT_EQ(hints.labels, (std::vector<std::vector<std::string>>{{"dog", "sky"}, {"dog"}}));
    EXPECT_EQ(hints.labelled, 3);
    EXPECT_EQ(hints.labelCounts.at("dog"), 3); // each picture once
    EXPECT_EQ(hints.labelCounts.at("tree"), 1);
    EXPECT_TRUE(hints.recent.empty());
}

TEST(TagHints, PicksWithoutAPictureReadOnlyTheWordCounts) {
    TempLibrary home;
    TempLibrary library;
    Environment::StandIn data{"XDG_DATA_HOME", (home.root / "data").string()};
    Manifest manifest;
    LibraryItem link;
    link.id = "l";
    link.kind = "link";
    manifest.items = {link, picture("missing", {})}; // its file is not here
    const LibraryReading reading(library.root, manifest, {});
    // x is not in the manifest, yet its row still counts as labelled.
    LooksReader::writeLabelFile({{"x", {"sea"}}}, LooksReader::labelsURL(library.root));
    const TagSuggest::Hints hints = TagHints::read({manifest.items[0], manifest.items[1]}, reading);
    EXPECT_TRUE(hints.lookAlikes.empty());
    EXPECT_TRUE(hints.labels.empty());
    EXPECT_EQ(hints.labelled, 1);
}
