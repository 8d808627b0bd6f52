/*
 * Checks that changes packed into notes come back whole and in order, and that damaged notes are
 * refused. SyncNotes::make turns a list of changes into pieces, each a size-limited note or a file
 * for one oversized change, and readAll passes their bytes through SyncNotes::read to rebuild the
 * list. A note is a body, a line feed and the 64 hex digits of the body's SHA-256. The later tests
 * cover grouping changes into runs and matching note names against changes already seen.
 */
#include "sync/SyncNotes.h"

#include "base/Text.h"
#include "sync/SyncMailbox.h"

#include <gtest/gtest.h>

#include <set>

using namespace roza;

namespace {

// Everything but the text and incarnation follows from the counter, so equal arguments build equal
// changes. Targets repeat after 50: counters 1 and 51 both comment on item "i1".
SyncChange comment(std::uint64_t counter, std::string text, std::uint64_t incarnation = 1) {
    return SyncChange{ChangeID{"A", incarnation, counter}, Stamp{static_cast<std::int64_t>(counter), 0, "A"},
                      SyncTarget{SyncTarget::Kind::item, "i" + std::to_string(counter % 50)},
                      SyncOp{SyncOp::CommentAdd{"A-" + std::to_string(counter), SyncValue::text(std::move(text))}}};
}

// Keeps the order of the pieces, which lets callers compare the result with their input directly.
// An unreadable piece is recorded as a failure and skipped, since ASSERT macros cannot be used in
// a function that returns a value.
std::vector<SyncChange> readAll(const std::vector<SyncNotes::Piece>& pieces) {
    std::vector<SyncChange> back;
    for (const auto& piece : pieces) {
        auto changes = SyncNotes::read(piece.bytes());
        EXPECT_TRUE(changes.has_value());
        if (changes) back.insert(back.end(), changes->begin(), changes->end());
    }
    return back;
}

} // namespace

TEST(SyncNotes, manyChangesSplitUnderTheLimitAndComeBackInOrder) {
    std::string word;
    // Each text is 600 bytes, so the 2000 changes carry 1.2 million bytes of text, more than one
    // note may hold.
    for (int i = 0; i < 120; ++i) word += "word ";
    std::vector<SyncChange> changes;
    for (std::uint64_t i = 1; i <= 2000; ++i) changes.push_back(comment(i, word));
    auto pieces = SyncNotes::make(changes, SyncNotes::kNoteLimit);
    EXPECT_GT(pieces.size(), 1u);
    for (const auto& piece : pieces) {
        EXPECT_TRUE(piece.isNote());
        EXPECT_LE(piece.bytes().size(), SyncNotes::kNoteLimit);
        // The 65 bytes are the line feed and the 64 digits after it. As find() returns the first
        // line feed, this also proves that the body contains none.
        EXPECT_EQ(piece.bytes().find('\n'), piece.bytes().size() - 65);
    }
    EXPECT_EQ(readAll(pieces), changes);
    // No changes make no pieces, rather than an empty note.
    EXPECT_TRUE(SyncNotes::make({}, SyncNotes::kNoteLimit).empty());
}

TEST(SyncNotes, aChangeTooBigForAnyNoteTravelsAsAFileBetweenNotes) {
    // The two small changes would fit in one note, but joining them would move the third ahead of
    // the second, so the big one splits them.
    const std::vector<SyncChange> changes = {comment(1, "small"), comment(2, std::string(700000, 'x')),
                                             comment(3, "small too")};
    auto pieces = SyncNotes::make(changes, SyncNotes::kNoteLimit);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_TRUE(pieces[0].isNote());
    EXPECT_FALSE(pieces[1].isNote());
    EXPECT_TRUE(pieces[2].isNote());
    EXPECT_EQ(std::get<SyncNotes::Piece::File>(pieces[1].value).change, changes[1]);
    EXPECT_EQ(pieces[1].bytes().front(), '{');
    EXPECT_EQ(readAll(pieces), changes);

    // A note never passes its limit: one change just under the budget fills a note alone.
    const std::size_t limit = 400;
    // Texts grow from 7 to 210 bytes, so notes fill up at varying points. Of the 400 bytes, 65 go
    // to the line feed and digest, leaving 335 for the body.
    std::vector<SyncChange> around;
    for (std::uint64_t i = 1; i <= 30; ++i) around.push_back(comment(i, std::string(i * 7, 'y')));
    for (const auto& piece : SyncNotes::make(around, limit))
        if (piece.isNote()) {
            EXPECT_LE(piece.bytes().size(), limit);
        }
    EXPECT_EQ(readAll(SyncNotes::make(around, limit)), around);

    SyncChange infinite = comment(9, "x");
    // JSON has no number for infinity, so make throws instead of writing a change that could not
    // be read back.
    infinite.op = SyncOp{SyncOp::Set{"size", SyncValue::number(1.0 / 0.0)}};
    EXPECT_THROW(SyncNotes::make({infinite}, limit), std::invalid_argument);
}

TEST(SyncNotes, changedOrCutNotesAreRefused) {
    const std::string note =
        SyncNotes::make({comment(1, "hello"), comment(2, "there")}, SyncNotes::kNoteLimit)[0].bytes();
    ASSERT_TRUE(SyncNotes::read(note));
    std::string flipped = note;
    flipped[40] = static_cast<char>(flipped[40] ^ 1);
    const std::string upper = note.substr(0, note.size() - 64) + asciiUppercased(note.substr(note.size() - 64));
    const std::string digestLine = note.substr(note.rfind('\n') + 1);
    // The digest is correct here, so the refusal must come from the body.
    const std::string notAChange = "[1,2]\n" + sha256Hex("[1,2]");
    const struct {
        const char* why;
        std::string bytes;
    } refused[] = {
        {"a byte of the body changed", flipped},
        {"the last byte cut", note.substr(0, note.size() - 1)},
        {"ten bytes cut", note.substr(0, note.size() - 10)},
        {"a line feed after the digest", note + "\n"},
        {"a space after the digest", note + " "},
        {"an upper-case digest", upper},
        {"no line feed", note.substr(0, note.rfind('\n')) + digestLine},
        {"a body of no changes", notAChange},
        {"nothing", ""},
    };
    for (const auto& c : refused) EXPECT_EQ(SyncNotes::read(c.bytes), std::nullopt) << c.why;
    // A digest made only of decimal digits would have no upper-case form, and that case would then
    // test an unchanged note.
    ASSERT_NE(upper, note);
}

TEST(SyncNotes, runsCutAtMissingCountersAndIncarnations) {
    std::vector<SyncChange> changes;
    // Counters go in from highest to lowest and incarnation 3 before 2, so the expected order
    // shows that runs() sorts by both. Leaving out 14 ends one run at 13 and puts 15 in its own.
    for (std::uint64_t counter = 15; counter >= 1; --counter)
        if (counter != 14) changes.push_back(comment(counter, "x", 3));
    changes.push_back(comment(1, "x", 2));
    changes.push_back(comment(2, "x", 2));
    auto runs = SyncNotes::runs(changes);
    std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> counters;
    for (const auto& [incarnation, run] : runs) {
        counters.emplace_back(incarnation, std::vector<std::uint64_t>{});
        for (const auto& change : run) counters.back().second.push_back(change.id.counter);
    }
    const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> expected = {
        {2, {1, 2}}, {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}}, {3, {15}}};
    EXPECT_EQ(counters, expected);
}

// A name gives incarnation, first counter, last counter and a final part. The result is true only
// if the given Mac's changes in that whole range were seen: 30007 was not, so 30000-30007 fails.
// Names that do not parse count as unseen, though a doubled dash still parses.
TEST(SyncNotes, allSeenByName) {
    SyncSeen seen;
    for (std::uint64_t counter = 30000; counter <= 30006; ++counter) seen.insert(ChangeID{"m", 7, counter});
    const struct {
        const char* name;
        const char* mac;
        bool all;
    } cases[] = {
        {"7-30000-30006-x.note", "m", true},  {"7-30000-30007-x.note", "m", false},
        {"7-30001-30003-ab.note", "m", true}, {"8-30000-30000-x.note", "m", false},
        {"7-30000-30006-x.note", "n", false}, {"7-30000-30006.note", "m", false},
        {"7-30000-30006-x.card", "m", false}, {"7-30006-30000-x.note", "m", false},
        {"7--30000-30000-x.note", "m", true}, {"+7-30000-30000-x.note", "m", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SyncNotes::allSeen(seen, c.name, c.mac), c.all) << c.name;
}

TEST(SyncMailbox, noteRangesReadNoteNames) {
    // Adjoining ranges such as 1-40 and 41-80 stay separate. A backward range, a missing last
    // part, an extra dash in it or another extension drops the name, so incarnation 9 gets no
    // entry.
    auto ranges = SyncMailbox::noteRanges({"7-1-40-ab12.note", "7-41-80-cd.note", "8-1-1-x.note", "7-5-3-z.note",
                                           "7-1-2.note", "9-1-2-a-b.note", "x.card"});
    using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // The size is checked first because operator[] would add a missing key.
    EXPECT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[7], (Ranges{{1, 40}, {41, 80}}));
    EXPECT_EQ(ranges[8], (Ranges{{1, 1}}));
}

TEST(SyncNotes, hexStringWritesTwoDigitsPerByte) {
    Sha256 digest{};
    // A byte below 16 must keep its leading zero, or the text would fall short of 64 digits. Bytes
    // 0 and 31 check both ends, the last landing at offset 62.
    digest[0] = 0x0a;
    digest[31] = 0xff;
    const std::string text = SyncNotes::hexString(digest);
    EXPECT_EQ(text.size(), 64u);
    EXPECT_EQ(text.substr(0, 2), "0a");
    EXPECT_EQ(text.substr(62), "ff");
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
}
