/*
 * Checks a text type that keeps up to 22 bytes inside itself and longer ones elsewhere, on the
 * heap or in a TextRoom that lends them. One table of texts round the limit runs through
 * construction, copy, move, assignment, comparison and lending, and expectHolds compares what each
 * step leaves with a std::string. The lending test collects its results outside the room's scope,
 * so they are read again after the room is gone.
 */
#include "base/CompactText.h"
#include "base/TextRoom.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace roza;

namespace {

struct CompactTextCase {
    const char* name;
    std::string text;
    // Whether the bytes are expected outside the value: false up to 22 bytes, true from 23. Bytes
    // count, not characters, so 21 letters and a two-byte "é" are already past the limit.
    bool far;
};

// Built once and handed out by reference. The lending test pairs its results with the cases by
// index and takes the last one as its long text, so the order matters and a long text has to stay
// last.
const std::vector<CompactTextCase>& compactTextCases() {
    static const std::vector<CompactTextCase> cases = {
        {"empty", "", false},
        {"one byte", "a", false},
        {"at the inline limit", std::string(22, 'x'), false},
        {"one past it", std::string(23, 'y'), true},
        {"two-byte character ending at the limit", std::string(20, 'z') + "\u00e9", false},
        {"two-byte character across the limit", std::string(21, 'z') + "\u00e9", true},
        {"NUL inside", std::string("a\0b", 3), false},
        {"NUL last, at the limit", std::string(21, 'n') + std::string(1, '\0'), false},
        {"NUL inside, far", std::string(30, 'f') + std::string(1, '\0') + "tail", true},
        {"an id of this program's", "i18f6a1b2c3d4e5f60718293a4b5c6dm2a3b4c1f", true},
        {"long", std::string(5000, 'L'), true},
    };
    return cases;
}

// Every way of reading the text gives its bytes, and its end is a NUL.
void expectHolds(const CompactText& held, const std::string& text, const char* name) {
    EXPECT_EQ(held.size(), text.size()) << name;
    EXPECT_EQ(held.empty(), text.empty()) << name;
    EXPECT_EQ(std::string_view(held), text) << name;
    EXPECT_EQ(held.str(), text) << name;
    EXPECT_EQ(std::string(held.begin(), held.end()), text) << name;
    // The NUL stands one past the text and is not counted in size(). Texts with a NUL inside have
    // their end found by size, not by the first NUL.
    EXPECT_EQ(held.c_str()[held.size()], '\0') << name;
    EXPECT_TRUE(held == text) << name;
    EXPECT_TRUE(held == std::string_view(text)) << name;
    EXPECT_TRUE(text == held) << name;
}

} // namespace

TEST(CompactText, holdsEachTextByteForByteInItselfUpToTheLimitAndOnTheHeapPast) {
    for (const CompactTextCase& c : compactTextCases()) {
        const CompactText held(c.text);
        expectHolds(held, c.text, c.name);
        EXPECT_EQ(held.isFar(), c.far) << c.name;
        if (!c.far) {
            // Kept in the value itself: its bytes lie inside it.
            const auto* self = reinterpret_cast<const char*>(&held);
            EXPECT_TRUE(held.data() >= self && held.data() < self + sizeof held) << c.name;
        }

        CompactText copied(held);
        expectHolds(copied, c.text, c.name);
        CompactText moved(std::move(copied));
        expectHolds(moved, c.text, c.name);
        EXPECT_TRUE(copied.empty()) << c.name; // NOLINT(bugprone-use-after-move): a moved-from text is empty
        // Starts out far, so the assignments below replace a heap text with near and far ones,
        // then with an empty one, then fill it again from a std::string.
        CompactText assigned = "something else entirely, long enough to be far";
        assigned = held;
        expectHolds(assigned, c.text, c.name);
        assigned = CompactText();
        expectHolds(assigned, "", c.name);
        assigned = c.text;
        expectHolds(assigned, c.text, c.name);
        std::string copiedOut = held;
        EXPECT_EQ(copiedOut, c.text) << c.name;
    }
}

TEST(CompactText, takesAPartOfItsOwnTextAndChangesInPlace) {
    for (const CompactTextCase& c : compactTextCases()) {
        CompactText held(c.text);
        // The source is a view of the very bytes being replaced, so they must still be readable
        // while they are taken over. The 23-byte text also changes its place: 23 / 2 = 11 bytes
        // are dropped and the 12 left fit inline.
        held.assign(std::string_view(held).substr(held.size() / 2));
        expectHolds(held, c.text.substr(c.text.size() / 2), c.name);
    }
    // 20 + 3 = 23 bytes, so this append is the one that carries the text from the value itself to
    // the heap.
    CompactText grown(std::string(20, 'g'));
    grown += "hij";
    expectHolds(grown, std::string(20, 'g') + "hij", "grown past the limit");
    EXPECT_TRUE(grown.isFar());
    grown.clear();
    expectHolds(grown, "", "cleared");
    EXPECT_FALSE(grown.isFar());

    CompactText a("short"), b(std::string(40, 'b'));
    a.swap(b);
    expectHolds(a, std::string(40, 'b'), "swapped far");
    expectHolds(b, "short", "swapped near");
}

TEST(CompactText, comparesAndOrdersAsItsBytesDo) {
    std::vector<std::string> texts;
    for (const CompactTextCase& c : compactTextCases()) texts.push_back(c.text);
    for (const std::string& x : texts)
        for (const std::string& y : texts) {
            const CompactText a(x), b(y);
            EXPECT_EQ(a == b, x == y);
            EXPECT_EQ(a < b, x < y);
            EXPECT_EQ(a < y, x < y);
            EXPECT_EQ(x < b, x < y);
            // Only the sign is compared: the size of a nonzero compare result is not fixed by the
            // standard.
            EXPECT_EQ(a.compare(y) < 0, x.compare(y) < 0);
        }
    EXPECT_TRUE(CompactText("abc") == "abc");
    // The literal ends at its NUL and counts three bytes, while the text holds four, its last a
    // NUL. Equality must not stop at that NUL.
    EXPECT_FALSE(CompactText(std::string("abc\0", 4)) == "abc");
    EXPECT_EQ(CompactText("abc") + "def", "abcdef");
    EXPECT_EQ(std::string("x-") + CompactText(std::string(30, 'q')), "x-" + std::string(30, 'q'));
    std::ostringstream out;
    out << CompactText("printed");
    EXPECT_EQ(out.str(), "printed");

    std::unordered_set<CompactText> seen;
    // The texts all differ, so one missing from the set would mean that two of them were taken as
    // equal.
    for (const std::string& text : texts) seen.insert(CompactText(text));
    EXPECT_EQ(seen.size(), texts.size());
    // std::less<> lets the map compare its std::string keys with a CompactText directly, so the
    // two types must order alike for the lookup to find the key.
    std::map<std::string, int, std::less<>> byName = {{"abc", 1}};
    EXPECT_EQ(byName.count(CompactText("abc")), 1u);
}

// A text lent by a room is the room's only past the inline limit; a copy of it and a move out of it
// own their bytes, and hold them once the room is gone, as does a lent text assigned over.
TEST(CompactText, aTextLentByARoomIsCopiedOrMovedOutAsATextOfItsOwn) {
    std::vector<CompactText> copies, moved, assignedOver;
    {
        // Declared before the texts it lends to, so those are destroyed first and do not outlive
        // the bytes they point at.
        TextRoom room(compactTextCases().size());
        std::vector<CompactText> lent(compactTextCases().size());
        for (std::size_t at = 0; at < lent.size(); ++at) {
            const CompactTextCase& c = compactTextCases()[at];
            room.beginRecord();
            lent[at].lend(c.text, room);
            expectHolds(lent[at], c.text, c.name);
            EXPECT_EQ(lent[at].isLent(), c.far) << c.name;
            EXPECT_EQ(lent[at].isFar(), c.far) << c.name;
        }
        for (std::size_t at = 0; at < lent.size(); ++at) {
            copies.push_back(lent[at]);
            // Given a heap text of its own first, so the assignment has to replace owned bytes
            // with a copy of lent ones.
            CompactText over("was here before, and on the heap too");
            over = lent[at];
            assignedOver.push_back(std::move(over));
        }
        for (CompactText& text : lent) moved.push_back(std::move(text));
        for (const CompactText& text : lent) EXPECT_TRUE(text.empty());
        // A part of a lent text lent again, and a lent text given a text of its own.
        CompactText part;
        // The offsets add up: 1, then 1 + 2 = 3 with 9 bytes, then 3 + 1 = 4 with 8 bytes left.
        // Each call reads its source through the same text it is about to change.
        part.lend(compactTextCases().back().text, room);
        part.lend(part.view().substr(1), room);
        EXPECT_EQ(part.view(), compactTextCases().back().text.substr(1));
        part.lend(part.view().substr(2, 9), room);
        EXPECT_EQ(part.view(), compactTextCases().back().text.substr(3, 9));
        part.lend(part.view().substr(1), room);
        EXPECT_EQ(part.view(), compactTextCases().back().text.substr(4, 8));
        part = "owned again";
        EXPECT_FALSE(part.isLent());
        EXPECT_EQ(part, "owned again");
        // 44 bytes, of which the part from 38 on is six: two "h" and "tail". They fit inline, and
        // they have to be taken from the text's own heap bytes before those are given up.
        CompactText heap(std::string(40, 'h') + "tail");
        heap.lend(heap.view().substr(38), room);
        EXPECT_EQ(heap, "hhtail");
        EXPECT_FALSE(heap.isFar());
    }
    // The room and the texts it lent to are gone here, so a result still pointing into the room
    // would read freed bytes.
    for (std::size_t at = 0; at < compactTextCases().size(); ++at) {
        const CompactTextCase& c = compactTextCases()[at];
        for (const std::vector<CompactText>* made : {&copies, &moved, &assignedOver}) {
            EXPECT_FALSE((*made)[at].isLent()) << c.name;
            expectHolds((*made)[at], c.text, c.name);
        }
    }
}
