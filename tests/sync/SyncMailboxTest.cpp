/*
 * Checks which folder in a cloud drive becomes a library's mailbox, and how names and cards in it
 * are written and read. The folder tests build a temporary cloud root, plant a marker or none, and
 * call SyncMailbox::init as library "1". A marker that cannot be read leaves the choice open until
 * confirm() settles it. The other tests use fixed names and strings, sealing a MacCard and
 * unsealing altered copies.
 */
#include "sync/SyncMailbox.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "sync/MacCard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace roza;

namespace {

// The fresh UUID keeps test runs out of each other's folders. Removal takes an error code so that
// a failed cleanup cannot throw from the destructor.
struct Cloud {
    fs::path root = fs::temp_directory_path() / ("roza-mailbox-" + uuidString());
    Cloud() { fs::create_directories(root / "Roza"); }
    ~Cloud() {
        std::error_code error;
        fs::remove_all(root, error);
    }
    // The marker is written exactly as given, so "1\n" differs from "1". A null marker leaves the
    // folder without one.
    void folder(const std::string& name, std::optional<std::string> marker) {
        fs::create_directories(root / "Roza" / name);
        if (marker) writeReplacing(root / "Roza" / name / ".roza-library", *marker);
    }
};

} // namespace

// A slash or colon becomes a dash, and a blank name falls back to "Roza". An existing folder is
// used only if its marker is exactly "1"; otherwise the mailbox takes the suffixed name.
TEST(SyncMailboxTest, libraryNamesOpenTheirFolders) {
    struct Case {
        std::string name;
        std::optional<std::string> existing, marker;
        std::string expected;
    } cases[] = {
        {"Moodboards/2024: Spring", {}, {}, "Moodboards-2024- Spring"},
        {"   ", {}, {}, "Roza"},
        {"Lib", "Lib", "1", "Lib"},
        {"Lib", "Lib", "2", "Lib \u00b7 1"},
        {"Lib", "Lib", std::nullopt, "Lib \u00b7 1"},
        {"Lib", "Lib", "1\n", "Lib \u00b7 1"},
        // Names that would open the cloud folder itself, its parent or a hidden folder.
        {".", {}, {}, "-"},
        {"..", {}, {}, "--"},
        {".hidden", {}, {}, "-hidden"},
        // A folder made under the old name with this library's marker stays its mailbox.
        {".hidden", ".hidden", "1", ".hidden"},
        {".hidden", ".hidden", "2", "-hidden"},
    };
    for (const auto& c : cases) {
        Cloud cloud;
        if (c.existing) cloud.folder(*c.existing, c.marker);
        SyncMailbox mailbox = SyncMailbox::init(cloud.root, c.name, "1");
        EXPECT_EQ(mailbox.root, cloud.root / "Roza" / c.expected) << c.name;
        EXPECT_FALSE(mailbox.unconfirmed) << c.name;
        EXPECT_EQ(mailbox.libraryID, "1");
    }
}

TEST(SyncMailboxTest, aMarkerThatCannotBeReadLeavesTheFolderUnconfirmedUntilItReads) {
    Cloud cloud;
    // A marker that is there but does not read (here a folder in its place).
    const fs::path marker = cloud.root / "Roza" / "Lib" / ".roza-library";
    fs::create_directories(marker);
    SyncMailbox mailbox = SyncMailbox::init(cloud.root, "Lib", "1");
    EXPECT_TRUE(mailbox.unconfirmed);
    EXPECT_EQ(mailbox.root, cloud.root / "Roza" / "Lib");
    // While the marker stays unreadable, confirm() returns false.
    EXPECT_FALSE(mailbox.confirm());
    fs::remove(marker);
    writeReplacing(marker, "2");
    // True means the question is settled, not that the first folder was kept: marker "2" belongs
    // to another library, so root moves to the suffixed name.
    EXPECT_TRUE(mailbox.confirm());
    EXPECT_FALSE(mailbox.unconfirmed);
    EXPECT_EQ(mailbox.root, cloud.root / "Roza" / "Lib \u00b7 1");

    // The marker is now a regular file and must go before a directory can take its path.
    fs::remove(marker);
    fs::create_directories(marker);
    SyncMailbox same = SyncMailbox::init(cloud.root, "Lib", "1");
    fs::remove(marker);
    writeReplacing(marker, "1");
    EXPECT_TRUE(same.confirm());
    EXPECT_EQ(same.root, cloud.root / "Roza" / "Lib");
}

TEST(SyncMailboxTest, pathsOfOriginalsAndSnapshotOrder) {
    SyncMailbox mailbox = SyncMailbox::inFolder("/m");
    EXPECT_EQ(mailbox.originalURL("ab12", "png"), fs::path("/m/files/ab/ab12.png"));
    EXPECT_EQ(mailbox.originalURL("ab12", ""), fs::path("/m/files/ab/ab12"));
    EXPECT_FALSE(mailbox.libraryID);
    // Leading numbers compare as numbers, highest first: 120, 40, 9. Text order would put 9 ahead
    // of 40. A name without a number goes last.
    std::vector<std::string> names{"40-7-x.snap", "120-7-y.snap", "9-7-z.snap", "x.snap"};
    SyncMailbox::orderSnapshots(names);
    EXPECT_EQ(names, (std::vector<std::string>{"120-7-y.snap", "40-7-x.snap", "9-7-z.snap", "x.snap"}));
    // Two of the six names count. The others run backwards (5 to 3), start with a letter, lack a
    // number, or carry the .roza-part- prefix.
    const auto ranges = SyncMailbox::noteRanges({"1-9-9-x.note", "7-30000-30006-x.note", "1-5-3-x.note", "a-1-2-x.note",
                                                 "1-2-x.note", ".roza-part-1-9-9-y.note"});
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges.at(1), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{9, 9}}));
    EXPECT_EQ(ranges.at(7), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{30000, 30006}}));
    for (int i = 0; i < 50; ++i) {
        const std::string part = SyncMailbox::randomPart();
        EXPECT_TRUE(!part.empty() && part.size() <= 7 && (part == "0" || part.front() != '0')) << part;
        EXPECT_TRUE(std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(c) || std::islower(c); }));
    }
}

TEST(SyncMailboxTest, cardsReadOnlyWhenSealedWholeWithTheirRequiredKeys) {
    // The incarnation is the largest 64-bit unsigned value, which a double could not hold exactly.
    MacCard card{"A", "Mac A", 18446744073709551615ull, 4, {{"B", {{"7", 3}}}}, 1000, "d", std::nullopt};
    const std::string sealed = card.sealed();
    EXPECT_EQ(
        sealed.substr(0, sealed.find('\n')),
        R"({"at":1000,"digest":"d","incarnation":18446744073709551615,"last":4,"mac":"A","name":"Mac A","read":{"B":{"7":3}}})");
    EXPECT_EQ(MacCard::unseal(sealed), card);
    std::string changed = sealed;
    // Byte 10 is the comma after 1000, so the body no longer matches its digest.
    changed[10] ^= 1;
    EXPECT_EQ(MacCard::unseal(sealed + "\n"), std::nullopt);
    EXPECT_EQ(MacCard::unseal(changed), std::nullopt);
    EXPECT_EQ(MacCard::unseal(sealed.substr(0, sealed.size() - 1)), std::nullopt);
    // Gives each body a correct digest, so only its JSON can decide the result: an unknown key
    // passes, while a missing "at" or a negative incarnation is refused.
    const auto seal = [](const std::string& json) { return json + "\n" + sha256Hex(json); };
    EXPECT_TRUE(MacCard::unseal(seal(R"({"at":1,"incarnation":1,"last":0,"mac":"A","name":"A","read":{},"x":2})")));
    EXPECT_FALSE(MacCard::unseal(seal(R"({"incarnation":1,"last":0,"mac":"A","name":"A","read":{}})")));
    EXPECT_FALSE(MacCard::unseal(seal(R"({"at":1,"incarnation":-1,"last":0,"mac":"A","name":"A","read":{}})")));
}
