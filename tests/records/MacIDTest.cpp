/*
 * Checks a machine id type that keeps short texts inside the object and longer ones outside it.
 * The id must act as its exact bytes when copied, moved, assigned, compared, ordered or hashed.
 * Stamps and change ids, which hold such ids, compare them by canonical Unicode form instead, and
 * the last test pins that difference.
 */
#include "records/MacID.h"
#include "records/SyncChange.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace roza;

namespace {

// Around the size kept inside the id: empty, short, our own machines' length, the last that fits, the
// first that does not, and long; with a NUL byte and composed and decomposed forms of one text.
std::vector<std::string> texts() {
    // The x and y texts have the same length, so an assignment that updates the size but not the
    // bytes is caught. The text with a NUL is given its length, since the literal alone would end
    // at the NUL.
    return {"",
            "A",
            "m0123456789abcdef",
            std::string(MacID::inlineCapacity, 'x'),
            std::string(MacID::inlineCapacity + 1, 'x'),
            std::string(MacID::inlineCapacity + 1, 'y'),
            std::string(300, 'z'),
            std::string("m\0b", 3),
            "m\xC3\xA9",
            "me\xCC\x81"};
}

} // namespace

TEST(MacID, holdsItsTextAcrossCopiesMovesAndAssignments) {
    for (const std::string& text : texts()) {
        const MacID made(text);
        EXPECT_EQ(made.view(), text);
        EXPECT_EQ(made.size(), text.size());
        EXPECT_EQ(made.str(), text);
        MacID copy = made;
        EXPECT_EQ(copy.view(), text);
        MacID moved = std::move(copy);
        EXPECT_EQ(moved.view(), text);
        // Reading the source after the move is intended: the type promises an empty id, for texts
        // kept inside it as well as for long ones.
        EXPECT_TRUE(copy.empty()) << "a moved-from id is left empty";
        copy = moved.view(); // a view of another id
        EXPECT_EQ(copy.view(), text);
        copy = copy.view(); // a view of itself
        EXPECT_EQ(copy.view(), text);
        // The source lies in the storage being overwritten, so that storage can't be freed or
        // written over before the bytes are taken. For the 300-byte text the last 150 bytes must
        // remain.
        copy = std::string_view(copy).substr(copy.size() / 2); // a part of itself
        EXPECT_EQ(copy.view(), std::string_view(text).substr(text.size() / 2));
        const MacID& same = moved;
        moved = same;
        EXPECT_EQ(moved.view(), text);
        // Pairs each old text with each new one, so assignments cross between the inside and
        // outside storage in both directions as well as staying within one kind.
        for (const std::string& other : texts()) {
            MacID over(text);
            over = MacID(other);
            EXPECT_EQ(over.view(), other) << text.size() << " then " << other.size();
            MacID copiedOver(text);
            const MacID source(other);
            copiedOver = source;
            EXPECT_EQ(copiedOver.view(), other);
            copiedOver = text;
            EXPECT_EQ(copiedOver.view(), text);
        }
        std::ostringstream printed;
        printed << made;
        EXPECT_EQ(printed.str(), text);
    }
}

TEST(MacID, comparesOrdersAndHashesAsItsText) {
    for (const std::string& a : texts())
        for (const std::string& b : texts()) {
            const MacID x(a), y(b);
            EXPECT_EQ(x == y, a == b);
            EXPECT_EQ(x == b, a == b);
            EXPECT_EQ(x == std::string_view(b), a == b);
            EXPECT_EQ(b == x, a == b);
            EXPECT_EQ(x <=> y, a <=> b);
        }
    for (const std::string& text : texts())
        EXPECT_EQ(std::hash<MacID>()(MacID(text)), std::hash<std::string_view>()(text));
}

TEST(MacID, stampsAndChangeIDsStillCompareTheirMachinesCanonically) {
    const std::string composed = "m\xC3\xA9", decomposed = "me\xCC\x81";
    EXPECT_EQ((Stamp{5, 1, composed}), (Stamp{5, 1, decomposed}));
    EXPECT_EQ((ChangeID{composed, 2, 3}), (ChangeID{decomposed, 2, 3}));
    EXPECT_LT((ChangeID{"B", 9, 9}), (ChangeID{"a", 0, 0})) << "plain ASCII by bytes";
    EXPECT_LT((Stamp{5, 1, std::string(30, 'a')}), (Stamp{5, 1, std::string(30, 'b')}));
    // By bytes the decomposed text would come first, since its second byte is e, before f.
    // Composed, its second scalar is U+00E9, which lies after f.
    EXPECT_LT((ChangeID{"mf", 0, 0}), (ChangeID{decomposed, 0, 0})) << "by composed scalars, not by bytes";
}
