/*
 * Checks how item ids are put together and kept apart, and how names, sizes, dates and web
 * addresses become the texts shown for an item. The id tests go from fixed inputs, through ids
 * made on many threads, to ids that take their Mac part from a library's identity. The text tests
 * mostly compare plain inputs with exact results, and one repeats the size texts under a locale
 * that CommaNumbers sets for the whole process and puts back afterwards.
 */
#include "library/ItemIds.h"
#include "library/ItemTexts.h"
#include "library/LibraryStore.h"
#include "library/SyncIdentity.h"
#include "library/TempLibrary.h"

#include "base/Calendar.h"
#include "base/Environment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

using namespace roza;

TEST(ItemIds, theWorkedExamples) {
    // After the "i" come the first number in hex, 18bcfe56800, then the sum of the first two,
    // 18bcfe57892 (4242 is 1092 in hex), then the last number. An empty Mac part adds nothing, not
    // even its "m".
    EXPECT_EQ(itemIdFrom(1700000000000, 4242, "", 0), "i18bcfe5680018bcfe578920");
    // macPartOf drops the leading "m" and keeps at most six digits, 012345. The id puts the "m"
    // back in front of them, and 26 ends it as 1a.
    EXPECT_EQ(itemIdFrom(1700000000000, 4242, macPartOf("m0123456789abcdef"), 26), "i18bcfe5680018bcfe57892m0123451a");
    EXPECT_EQ(macPartOf("m01"), "01");
}

TEST(ItemIds, twentyThousandIdsOnEightThreadsAreAllDifferent) {
    std::set<std::string> ids;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Ids gather in a list of the thread's own and the lock is taken only to merge them,
            // so the threads really do make ids at the same time. Odd and even threads use
            // different functions, whose ids must not collide either.
            std::vector<std::string> mine;
            for (int i = 0; i < 2500; ++i) mine.push_back(t % 2 ? newItemId() : newItemIdWithMacPart(processMacPart()));
            std::lock_guard guard(lock);
            ids.insert(mine.begin(), mine.end());
        });
    for (auto& thread : threads) thread.join();
    // A set drops repeats, so a single duplicate would make it smaller than 8 times 2500.
    EXPECT_EQ(ids.size(), 20000u);
}

TEST(ItemIds, theProcessMacPartIsSixHexDigitsForTheWholeRun) {
    const std::string& part = processMacPart();
    EXPECT_EQ(part.size(), 6u);
    EXPECT_EQ(part.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The same address means one stored value, not an equal one made anew at each call.
    EXPECT_EQ(&processMacPart(), &part);
    EXPECT_NE(newItemIdWithMacPart(part).find("m" + part), std::string::npos);
}

TEST(ItemTexts, lastPathComponent) {
    EXPECT_EQ(safeLastPathComponent("a/b/"), "b");
    EXPECT_EQ(safeLastPathComponent("a//"), "a");
    for (auto path : {"/", "", "x/.", "x/.."}) EXPECT_EQ(safeLastPathComponent(path), std::nullopt) << path;
}

TEST(ItemTexts, splitNameExtension) {
    // A leading dot starts a name, not an extension. No extension (nullopt) differs from an empty
    // one, which "clip." has.
    EXPECT_EQ(splitNameExtension(".hidden"), (NameParts{".hidden", std::nullopt}));
    EXPECT_EQ(splitNameExtension("clip."), (NameParts{"clip", ""}));
    EXPECT_EQ(splitNameExtension("a.b.c"), (NameParts{"a.b", "c"}));
    EXPECT_EQ(splitNameExtension(".."), (NameParts{"..", std::nullopt}));
    EXPECT_EQ(splitNameExtension("plain"), (NameParts{"plain", std::nullopt}));
}

TEST(ItemTexts, formatFileSize) {
    // Kilobytes are rounded down, so one byte short of a megabyte reads 1023 KB and not 1024 KB.
    // Megabytes get one decimal and are the largest unit: five gigabytes read 5120.0 MB.
    struct Case {
        std::uint64_t bytes;
        std::string text;
    } cases[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1 KB"},
                 {1048575, "1023 KB"},
                 {1048576, "1.0 MB"},
                 {1572864, "1.5 MB"},
                 {5368709120ull, "5120.0 MB"}};
    for (const auto& c : cases) EXPECT_EQ(formatFileSize(c.bytes), c.text);
}

// The C library's numbers under a desktop locale that writes a decimal comma, as Qt's applications
// take it from the environment: a German one, made for the test when the system has none installed.
class CommaNumbers {
public:
    CommaNumbers() {
        // A null locale only asks for the current one. The answer is copied because a later
        // setlocale may overwrite the text it points to.
        before_ = std::setlocale(LC_NUMERIC, nullptr);
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return;
        const std::string made = (std::filesystem::temp_directory_path() / "roza-test-locales").string();
        std::filesystem::create_directories(made);
        const std::string build = "localedef -i de_DE -f UTF-8 '" + made + "/de_DE.UTF-8' >/dev/null 2>&1";
        // localedef may report warnings through its exit status and still write the locale, so a
        // failure counts only when no locale is there.
        if (std::system(build.c_str()) != 0 && !std::filesystem::exists(made + "/de_DE.UTF-8")) return;
        place_.emplace("LOCPATH", made); // where the C library looks as it loads a locale
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }
    // The destructor's body runs before the members go, so the old locale is back before place_
    // ends.
    ~CommaNumbers() { std::setlocale(LC_NUMERIC, before_.c_str()); }
    // Tries real output, since a setlocale that fails leaves the former locale in place without a
    // sign.
    bool inForce() const {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return std::string(text) == "1,5";
    }

private:
    std::string before_;
    std::optional<Environment::StandIn> place_;
};

TEST(ItemTexts, theStoredSizeKeepsItsPointUnderADesktopLocaleWithADecimalComma) {
    CommaNumbers comma;
    if (!comma.inForce()) GTEST_SKIP() << "no locale with a decimal comma can be had here";
    EXPECT_EQ(formatFileSize(1572864), "1.5 MB");
    EXPECT_EQ(formatFileSize(5368709120ull), "5120.0 MB");
}

TEST(ItemTexts, dateTexts) {
    const double date = 1736085802; // 2025-01-05 14:03:22 UTC
    EXPECT_EQ(itemDateText(date, "UTC"), "Jan 5, 2025");
    EXPECT_EQ(localTimestampText(date, "UTC"), "2025-01-05 14:03:22");
    // Tokyo is nine hours ahead of UTC, so 14:03:22 reads 23:03:22.
    EXPECT_EQ(localTimestampText(date, "Asia/Tokyo"), "2025-01-05 23:03:22");
}

TEST(ItemTexts, webNames) {
    EXPECT_EQ(webImageTitle("https://x.org/a/"), "Web image");
    EXPECT_EQ(webImageTitle("https://x.org/a/photo.final.jpg"), "photo");
    EXPECT_EQ(webImageTitle("https://x.org/.hidden"), "Web image");
    EXPECT_EQ(webImageTitle("not an address"), "Web image");
    EXPECT_EQ(webImageTitle("mailto:someone"), "Web image");
    EXPECT_EQ(siteName("https://www.www.example.com/x"), "example.com");
    EXPECT_EQ(siteName("https://WWW.example.com/"), "example.com"); // hosts are lower-cased when parsed
    EXPECT_EQ(siteName("mailto:someone"), "Web");
    EXPECT_EQ(siteName("https://www./"), "Web");
}

TEST(ItemIds, anIdForALibraryCarriesItsMacPart) {
    TempLibrary library;
    TempLibrary support;
    // Points the data folder at a temporary one, so the identity is not kept among the user's own
    // data.
    Environment::StandIn data{"XDG_DATA_HOME", support.root.string()};
    LibraryStore(library.root).ensureLibrary();
    auto identity = SyncIdentity::ofLibrary(library.root, true);
    ASSERT_TRUE(identity);
    std::string id = newItemIdInLibrary(library.root);
    EXPECT_NE(id.find("m" + macPartOf(identity->mac)), std::string::npos) << id;

    TempLibrary noLibrary; // no list: no identity can be made
    // Without an identity the id falls back on the Mac part of the process.
    EXPECT_NE(newItemIdInLibrary(noLibrary.root).find("m" + processMacPart()), std::string::npos);
}
