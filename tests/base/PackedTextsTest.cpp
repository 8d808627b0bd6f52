#include "base/CompactList.h"
#include "base/InternedText.h"
#include "base/OptionalDigest.h"
#include "base/PackedPalette.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

using namespace roza;

// Every list reads back as it was put in, packed or not; only lists of at most six "#rrggbb" in
// lower case pack.
TEST(PackedPalette, keepsWhatItIsGivenAndPacksOnlyWhatItCan) {
    struct Case {
        std::vector<std::string> colours;
        bool packs;
    };
    const std::vector<Case> cases = {
        {{}, true},
        {{"#a1b2c3"}, true},
        {{"#000000", "#ffffff", "#0a0b0c", "#123456", "#abcdef", "#fedcba"}, true},
        {{"#A1B2C3"}, false},
        {{"#abc"}, false},
        {{"red"}, false},
        {{""}, false},
        {{"#a1b2c3", "#a1b2c3 "}, false},
        {{"#a1b2cg"}, false},
        {{"a1b2c3d"}, false},
        {{"#000000", "#111111", "#222222", "#333333", "#444444", "#555555", "#666666"}, false},
    };
    for (const Case& c : cases) {
        const PackedPalette copied(c.colours);
        PackedPalette moved(std::vector<std::string>(c.colours));
        PackedPalette pushed;
        for (const std::string& colour : c.colours) pushed.push_back(colour);
        const std::vector<std::string_view> views(c.colours.begin(), c.colours.end());
        PackedPalette assigned = {"#ffffff"};
        assigned.assign(views.data(), views.size());
        for (const PackedPalette* palette : std::array<const PackedPalette*, 4>{&copied, &moved, &pushed, &assigned}) {
            EXPECT_EQ(palette->isPacked(), c.packs) << ::testing::PrintToString(c.colours);
            EXPECT_EQ(palette->texts(), c.colours);
            EXPECT_TRUE(*palette == c.colours);
            EXPECT_EQ(palette->size(), c.colours.size());
            EXPECT_EQ(palette->empty(), c.colours.empty());
            std::vector<std::string> walked, viewed;
            for (const std::string& colour : *palette) walked.push_back(colour);
            std::array<char, 7> scratch;
            for (std::size_t at = 0; at < palette->size(); ++at) viewed.emplace_back(palette->colourIn(at, scratch));
            EXPECT_EQ(walked, c.colours);
            EXPECT_EQ(viewed, c.colours);
        }
        EXPECT_TRUE(copied == moved);
        EXPECT_TRUE(moved == pushed);
        PackedPalette again = copied;
        EXPECT_TRUE(again == copied);
        again.clear();
        EXPECT_TRUE(again.empty());
        EXPECT_EQ(copied.texts(), c.colours); // a copy owns its colours
    }
    // Lists that differ compare unequal, packed or not.
    const std::vector<std::vector<std::string>> distinct = {
        {}, {"#a1b2c3"}, {"#a1b2c4"}, {"#A1B2C3"}, {"#a1b2c3", "#a1b2c3"}};
    for (std::size_t i = 0; i < distinct.size(); ++i)
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            EXPECT_EQ(PackedPalette(distinct[i]) == PackedPalette(distinct[j]), i == j);
            EXPECT_EQ(PackedPalette(distinct[i]) == distinct[j], i == j);
        }
}

// Each byte in each of the six digit places: a colour packs exactly when every digit is 0-9 or a-f,
// and reads back as it was given either way.
TEST(PackedPalette, packsEveryLowercaseHexDigitAndNothingElse) {
    for (std::size_t place = 1; place <= 6; ++place)
        for (int byte = 0; byte < 256; ++byte) {
            std::string colour = "#a0b1c2";
            colour[place] = static_cast<char>(byte);
            const bool hex = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
            const std::string_view view = colour;
            PackedPalette palette;
            palette.assign(&view, 1);
            EXPECT_EQ(palette.isPacked(), hex) << place << " " << byte;
            EXPECT_EQ(palette.texts(), std::vector<std::string>{colour}) << place << " " << byte;
            EXPECT_EQ(PackedPalette{colour}.isPacked(), hex) << place << " " << byte;
        }
}

// A seventh colour, or one that does not pack, turns a packed list into kept texts without losing any.
TEST(PackedPalette, growsPastWhatPacks) {
    PackedPalette palette = {"#010203", "#040506"};
    palette.push_back("Teal");
    palette.push_back("#070809");
    EXPECT_FALSE(palette.isPacked());
    EXPECT_EQ(palette.texts(), (std::vector<std::string>{"#010203", "#040506", "Teal", "#070809"}));
    PackedPalette moved = std::move(palette);
    EXPECT_EQ(moved.back(), "#070809");
    moved = PackedPalette{"#ffffff"};
    EXPECT_TRUE(moved.isPacked());
    EXPECT_EQ(moved.front(), "#ffffff");
}

// Texts of up to 64 lowercase hex digits pack; every other text is kept as it is; absent, empty and
// texts compare as std::optional<std::string> does.
TEST(OptionalDigest, keepsWhatItIsGivenAndComparesAsTheStandardOptional) {
    const std::string sha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::nullopt, false},
        {std::string(), true},
        {sha, true},
        {sha.substr(0, 63), true},
        {"3f786850e387550fdab836ed7e6dc881de23001b7", true},
        {"0", true},
        {sha + "0", false},
        {"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08", false},
        {"not hex at all", false},
        {"sha256:" + sha, false},
    };
    for (const auto& [text, packs] : cases) {
        const OptionalDigest digest = text;
        EXPECT_EQ(digest.isPacked(), packs) << text.value_or("(none)");
        EXPECT_EQ(std::optional<std::string>(digest), text);
        EXPECT_EQ(digest.has_value(), text.has_value());
        std::array<char, OptionalDigest::kPackedMost> scratch;
        EXPECT_EQ(digest.textIn(scratch), text.value_or(std::string()));
        if (text) {
            EXPECT_EQ(*digest, *text);
            EXPECT_EQ(digest->size(), text->size());
        }
        OptionalDigest copy = digest, moved;
        moved = std::move(copy);
        EXPECT_TRUE(moved == digest);
        for (const auto& [other, ignored] : cases) {
            EXPECT_EQ(digest == other, text == other) << text.value_or("(none)") << " " << other.value_or("(none)");
            EXPECT_EQ(digest == OptionalDigest(other), text == other);
            if (other) {
                EXPECT_EQ(digest == *other, text == other);
            }
        }
    }
}

// What a value leaves in its bytes when it is cleared, moved from or replaced does not make it
// differ from the same value made fresh.
// A digest's digits are read in blocks: a byte that is not a lowercase hex digit, wherever it lies
// in a block or after the last, keeps the text as it is, and digits anywhere read back as they were.
TEST(OptionalDigest, packsOnlyLowercaseHexWhereverTheOddByteLies) {
    const std::string sha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
    const std::string odd = {'/', ':', '`', 'g', 'G', 'A', 'F', '@', ' ', '\0', '\x7f', '\x80', '\xb0', '\xe6', '\xff'};
    for (std::size_t length : std::initializer_list<std::size_t>{15, 16, 17, 31, 32, 33, 41, 48, 63, 64}) {
        const std::string digits = sha.substr(0, length);
        EXPECT_TRUE(OptionalDigest(digits).isPacked()) << length;
        EXPECT_EQ(*OptionalDigest(digits), digits) << length;
        for (std::size_t at :
             {std::size_t(0), std::size_t(7), std::size_t(8), std::size_t(15), length / 2, length - 1}) {
            if (at >= length) continue;
            for (char c : odd) {
                std::string text = digits;
                text[at] = c;
                const OptionalDigest digest = text;
                EXPECT_FALSE(digest.isPacked()) << length << " " << at << " " << int(c);
                EXPECT_EQ(*digest, text) << length << " " << at << " " << int(c);
            }
        }
    }
    EXPECT_EQ(*OptionalDigest(std::string("0123456789abcdef0123456789abcdef")), "0123456789abcdef0123456789abcdef");
}

TEST(OptionalDigest, clearedAndMovedFromEqualFreshOnes) {
    OptionalDigest digest = std::string("abcdef0123");
    OptionalDigest moved = std::move(digest);
    EXPECT_TRUE(digest == OptionalDigest());
    EXPECT_TRUE(moved == OptionalDigest("abcdef0123"));
    moved.reset();
    EXPECT_TRUE(moved == OptionalDigest());
    OptionalDigest replaced = std::string("not hex, kept as text");
    replaced = std::string("ab");
    EXPECT_TRUE(replaced == OptionalDigest("ab"));
    replaced = std::string("a");
    EXPECT_TRUE(replaced == OptionalDigest("a"));
    EXPECT_EQ(*replaced, "a");
    PackedPalette palette = {"#010203", "#040506"};
    palette.clear();
    palette.push_back("#070809");
    EXPECT_TRUE(palette == PackedPalette{"#070809"});
}

// The texts a library repeats are met again without a look into the shared table: each family of
// texts that differ only in a few bytes, in their middle or at their end, spreads over the thread's
// sets of recent texts rather than crowding a few of them.
TEST(InternedText, aLibrarysRepeatedTextsAreMetAgainWithoutTheTable) {
    const std::vector<std::pair<const char*, std::function<std::string(int)>>> families = {
        {"sizes", [](int n) { return std::to_string(100 + n) + " KB"; }},
        {"boards", [](int n) { return "Board " + std::to_string(n); }},
        {"days", [](int n) { return "Jan " + std::to_string(1 + n % 28) + ", " + std::to_string(1990 + n / 28); }},
        {"formats", [](int n) { return "F" + std::to_string(n); }},
    };
    for (const auto& [family, text] : families) {
        std::size_t looks = 0;
        std::thread([&, make = text] {
            constexpr int kTexts = 900;
            for (int n = 0; n < kTexts; ++n) (void)InternedText(make(n));
            const std::size_t before = InternedText::tableLooksOnThisThread();
            for (int round = 0; round < 3; ++round)
                for (int n = 0; n < kTexts; ++n) (void)InternedText(make(n));
            looks = InternedText::tableLooksOnThisThread() - before;
        }).join();
        EXPECT_LT(looks, 3 * 900 / 20) << family;
    }
}

// One kept copy a distinct text, whichever thread asks: equal texts give the very same string.
TEST(InternedText, keepsOneCopyOfEachTextAcrossThreads) {
    const InternedText none;
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none == InternedText(""));
    EXPECT_EQ(&none.str(), &InternedText(std::string()).str());

    // More texts than one chunk of the kept table holds, so that threads make chunks as they go.
    constexpr int kTexts = 10000;
    std::vector<std::vector<const std::string*>> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int n = 0; n < kTexts; ++n) {
                    const InternedText text("interned text " + std::to_string(n));
                    if (round == 0)
                        seen[t].push_back(&text.str());
                    else if (seen[t][n] != &text.str())
                        seen[t][n] = nullptr;
                }
        });
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 1; t < seen.size(); ++t) EXPECT_EQ(seen[t], seen[0]);
    for (int n = 0; n < kTexts; ++n) ASSERT_EQ(*seen[0][n], "interned text " + std::to_string(n));

    const InternedText kind = "image";
    EXPECT_TRUE(kind == "image");
    EXPECT_TRUE(kind == std::string("image"));
    EXPECT_FALSE(kind == "Image");
    EXPECT_TRUE(kind < InternedText("link"));
    EXPECT_EQ(kind + "s", "images");

    OptionalInternedText board;
    EXPECT_TRUE(board == std::nullopt);
    EXPECT_FALSE(board == "");
    board = std::string("Board 1");
    EXPECT_EQ(*board, "Board 1");
    EXPECT_TRUE(board == std::optional<std::string>("Board 1"));
    EXPECT_FALSE(board == std::optional<std::string>());
    EXPECT_TRUE(OptionalInternedText(std::string()) == "");
}

// A list that holds nothing holds no vector: it iterates, erases and compares as an empty one, and a
// copy is a list of its own.
TEST(CompactList, readsAndWritesAsAVectorHeldOnlyWhenItHasElements) {
    CompactList<std::string> list;
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.begin() == list.end());
    EXPECT_TRUE(std::as_const(list).begin() == std::as_const(list).end());
    EXPECT_TRUE(list.erase(list.begin(), list.end()) == list.end());
    EXPECT_TRUE(list == std::vector<std::string>{});
    EXPECT_TRUE(list.list().empty());

    list.push_back("one");
    list.emplace_back("two");
    list.insert(list.begin(), "zero");
    EXPECT_TRUE(list == (std::vector<std::string>{"zero", "one", "two"}));
    CompactList<std::string> copy = list;
    copy[1] = "changed";
    EXPECT_EQ(list[1], "one");
    list.erase(list.begin());
    EXPECT_EQ(list.front(), "one");
    EXPECT_EQ(list.back(), "two");
    EXPECT_EQ(list.size(), 2u);

    list = std::vector<std::string>{};
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list == CompactList<std::string>{});
    list = {"again"};
    CompactList<std::string> moved = std::move(list);
    EXPECT_TRUE(moved == std::vector<std::string>{"again"});
    moved.clear();
    EXPECT_TRUE(moved.empty());
}
