#include "sync/SyncEntities.h"

#include "base/SplitMix64.h"
#include "base/Text.h"
#include "sync/SyncOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace roza;

namespace {

using Kind = SyncTarget::Kind;

SyncEntity titled(Kind kind, std::string title) {
    SyncEntity entity = SyncEntity::fresh(kind);
    entity.fields["title"] = SyncEntity::Field{SyncValue::text(std::move(title)), {}};
    return entity;
}

// The table against a plain hash map, over enough targets to grow the index many times, with ids
// of every kind that share their text.
TEST(SyncEntitiesTest, findsWhatAPlainMapFindsAcrossGrowth) {
    SyncEntities entities;
    std::unordered_map<SyncTarget, std::string, SyncTargetHash> plain;
    SplitMix64 random(7);
    const Kind kinds[] = {Kind::item, Kind::board, Kind::group, Kind::tag, Kind::thing};
    for (int n = 0; n < 20000; ++n) {
        const SyncTarget target{kinds[random.next() % 5], "x" + std::to_string(random.next() % 6000)};
        const std::string title = std::to_string(n);
        const bool added = entities.emplace(target, titled(target.kind, title)).second;
        EXPECT_EQ(added, plain.emplace(target, title).second);
    }
    ASSERT_EQ(entities.size(), plain.size());
    // A walk meets every target once, in the order each was first taken in.
    std::vector<SyncTarget> firstTaken;
    std::unordered_map<SyncTarget, bool, SyncTargetHash> met;
    random = SplitMix64(7);
    for (int n = 0; n < 20000; ++n) {
        const SyncTarget target{kinds[random.next() % 5], "x" + std::to_string(random.next() % 6000)};
        if (met.emplace(target, true).second) firstTaken.push_back(target);
    }
    EXPECT_TRUE(std::equal(entities.begin(), entities.end(), firstTaken.begin(), firstTaken.end(),
                           [](const auto& entry, const SyncTarget& target) { return entry.first == target; }));
    for (const auto& [target, title] : plain) {
        auto found = entities.find(target);
        ASSERT_NE(found, entities.end());
        EXPECT_EQ(found->first, target);
        EXPECT_EQ(*found->second.text("title"), title);
    }
    for (int n = 6000; n < 6100; ++n) EXPECT_FALSE(entities.contains({Kind::item, "x" + std::to_string(n)}));
}

TEST(SyncEntitiesTest, canonicallyEqualIdsAreOneTarget) {
    SyncEntities entities;
    EXPECT_TRUE(entities.emplace({Kind::tag, "caf\xC3\xA9"}, titled(Kind::tag, "composed")).second);
    EXPECT_FALSE(entities.emplace({Kind::tag, "cafe\xCC\x81"}, titled(Kind::tag, "decomposed")).second);
    EXPECT_EQ(*entities.at({Kind::tag, "cafe\xCC\x81"}).text("title"), "composed");
    entities.insert_or_assign({Kind::tag, "cafe\xCC\x81"}, titled(Kind::tag, "replaced"));
    EXPECT_EQ(entities.size(), 1u);
    EXPECT_EQ(*entities.at({Kind::tag, "caf\xC3\xA9"}).text("title"), "replaced");
    EXPECT_FALSE(entities.contains({Kind::board, "caf\xC3\xA9"}));
    EXPECT_THROW((void)entities.at({Kind::board, "caf\xC3\xA9"}), std::out_of_range);
}

// Ids canonically equal in every place the hash reads them (the first word, past it, a text whose
// composed form is ASCII) hash alike and name one entity; texts that differ stay apart.
TEST(SyncEntitiesTest, canonicallyEqualIdsHashAlikeWhereverTheyDiffer) {
    const struct {
        std::string a, b;
    } twins[] = {
        {"caf\xC3\xA9", "cafe\xCC\x81"},                               // é composed and decomposed
        {"\xE2\x84\xAA", "K"},                                         // the Kelvin sign is K
        {"\xE2\x84\xAB-1", "\xC3\x85-1"},                              // the angstrom sign is Å
        {"board-of-caf\xC3\xA9/thing", "board-of-cafe\xCC\x81/thing"}, // past the first word
        {"eightby\xE2\x84\xAA", "eightbyK"},                           // an ASCII twin of eight bytes
    };
    SyncEntities entities;
    for (const auto& [a, b] : twins) {
        EXPECT_EQ(canonicalHash(a), canonicalHash(b)) << a;
        EXPECT_TRUE(entities.emplace({Kind::thing, a}, titled(Kind::thing, a)).second) << a;
        EXPECT_FALSE(entities.emplace({Kind::thing, b}, titled(Kind::thing, b)).second) << b;
        EXPECT_EQ(*entities.at({Kind::thing, b}).text("title"), a);
    }
    for (const char* other : {"caf", "cafe", "k", "eightbyk", "eightbyKK", "board-of-cafe/thing"})
        EXPECT_FALSE(entities.contains({Kind::thing, other})) << other;
}

TEST(SyncEntitiesTest, equalWhateverTheOrderTheyCameIn) {
    std::vector<SyncTarget> targets;
    for (int n = 0; n < 50; ++n) targets.push_back({n % 2 ? Kind::item : Kind::board, "e" + std::to_string(n)});
    SyncEntities forwards, backwards;
    for (const auto& target : targets) forwards.emplace(target, titled(target.kind, target.id));
    std::reverse(targets.begin(), targets.end());
    for (const auto& target : targets) backwards.emplace(target, titled(target.kind, target.id));
    EXPECT_EQ(forwards, backwards);
    backwards[{Kind::item, "e1"}].forgotten = true;
    EXPECT_NE(forwards, backwards);
    backwards = forwards;
    backwards[{Kind::item, "new"}];
    EXPECT_NE(forwards, backwards);
    // A moved table leaves an empty one behind, ready for use.
    SyncEntities moved = std::move(backwards);
    EXPECT_EQ(moved.size(), 51u);
    EXPECT_TRUE(backwards.empty());
    EXPECT_EQ(backwards.begin(), backwards.end());
    EXPECT_FALSE(backwards.contains({Kind::item, "new"}));
    backwards[{Kind::item, "again"}];
    EXPECT_EQ(backwards.size(), 1u);
}

// The places are each place once, and the texts they give stand in the order of their groups, then
// canonically.
void expectCanonicalPlaces(const std::vector<std::string>& owned, const std::vector<std::uint8_t>& groups) {
    const std::vector<std::string_view> texts(owned.begin(), owned.end());
    const std::vector<std::size_t> places = canonicalPlaces(texts, groups);
    std::vector<std::size_t> each = places;
    std::sort(each.begin(), each.end());
    ASSERT_EQ(each.size(), texts.size());
    for (std::size_t i = 0; i < each.size(); ++i) ASSERT_EQ(each[i], i);
    const auto groupOf = [&](std::size_t place) { return groups.empty() ? 0 : groups[place]; };
    for (std::size_t i = 1; i < places.size(); ++i) {
        const std::size_t a = places[i - 1], b = places[i];
        if (groupOf(a) != groupOf(b)) {
            EXPECT_LT(groupOf(a), groupOf(b)) << i;
            continue;
        }
        EXPECT_TRUE(canonicalOrder(texts[a], texts[b]) <= 0) << "\"" << texts[a] << "\" before \"" << texts[b] << "\"";
    }
}

TEST(SyncEntitiesTest, canonicalPlacesOrderTextsAsTheirCanonicalOrderDoes) {
    SplitMix64 random{120};
    const auto pick = [&](std::uint64_t below) { return random.below(below); };
    // Ids that share a long beginning and part past the eight bytes after it, texts one the start of
    // another, empty ones, bytes of zero, repeats.
    std::vector<std::string> shared, mixed;
    for (int n = 0; n < 400; ++n) shared.push_back("item-17000000" + std::to_string(pick(100000000000)));
    for (int n = 0; n < 50; ++n) shared.push_back("item-17000000123456789" + std::to_string(pick(1000)));
    for (const char* text : {"item-17000000", "item-1700000", "item-17000000", ""}) shared.push_back(text);
    shared.push_back(std::string("item-17000000\0", 14));
    shared.push_back(std::string("item-17000000\0\0", 15));
    expectCanonicalPlaces(shared, {});
    for (int n = 0; n < 600; ++n) {
        std::string text;
        for (std::uint64_t k = pick(12); k > 0; --k) text += "ab\0c"[pick(4)];
        mixed.push_back(text);
    }
    std::vector<std::uint8_t> groups;
    for (std::size_t n = 0; n < mixed.size(); ++n) groups.push_back(std::uint8_t(pick(3) * 2));
    expectCanonicalPlaces(mixed, groups);
    expectCanonicalPlaces({}, {});
    expectCanonicalPlaces({"only"}, {});
}

TEST(SyncEntitiesTest, canonicalPlacesComposeTextsThatAreNotAscii) {
    // A composed and a decomposed é are one text; the Kelvin sign is K.
    std::vector<std::string> texts = {
        "caf\xC3\xA9", "cafe", "cafe\xCC\x81", "eightby\xE2\x84\xAA", "eightbyK", "eightbyL", "caff", "", "z"};
    for (int n = 0; n < 100; ++n) texts.push_back("b" + std::to_string(n * 37 % 101));
    expectCanonicalPlaces(texts, {});
    std::vector<std::uint8_t> groups;
    for (std::size_t n = 0; n < texts.size(); ++n) groups.push_back(std::uint8_t(n % 2));
    expectCanonicalPlaces(texts, groups);
}

} // namespace
