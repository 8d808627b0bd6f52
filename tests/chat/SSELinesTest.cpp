/*
 * Checks how a chunked body is turned into lines of text. The helper builds a fixed body, pulls
 * steps from a reader over it and writes each step down as a string, so that a case is just chunks
 * in and a list out. The cases cover line ends, characters split between chunks, bytes that aren't
 * text, a failing body and lines past the limit.
 */
#include "chat/SSELines.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

// What a reader gives over a body of these chunks: each line as itself, "<end>", "<not text>", or
// "<failed: ...>".
std::vector<std::string> lines(std::vector<std::string> chunks, std::optional<std::string> failure = std::nullopt,
                               int calls = 0) {
    auto body = ChatBody::fixed(std::move(chunks), std::move(failure));
    SSELines reader(*body);
    std::vector<std::string> out;
    // With `calls` at 0 the loop runs to the end or a failure; any other value makes that many
    // calls even past the end, which shows what a finished reader answers.
    for (int call = 0; calls ? call < calls : true; ++call) {
        SSELines::Step step = reader.next();
        switch (step.kind) {
        case SSELines::Step::Kind::line:
            out.emplace_back(step.text);
            break;
        case SSELines::Step::Kind::notText:
            out.push_back("<not text>");
            break;
        case SSELines::Step::Kind::failure:
            out.push_back("<failed: " + std::string(step.text) + ">");
            return out;
        case SSELines::Step::Kind::end:
            out.push_back("<end>");
            break;
        }
        if (!calls && step.kind == SSELines::Step::Kind::end) return out;
    }
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

// A carriage return is dropped only directly before a line feed; elsewhere, even as the last byte,
// it belongs to the line. A last line without a line feed still counts, but a closing line feed
// opens no empty line after it.
TEST(SSELines, cutsLinesAtLineFeedsOnly) {
    EXPECT_EQ(lines({"data: {\"a\":1}\r\n"}), (Lines{"data: {\"a\":1}", "<end>"}));
    EXPECT_EQ(lines({"data: 1\n\ndata: 2\n"}), (Lines{"data: 1", "", "data: 2", "<end>"}));
    EXPECT_EQ(lines({"data: last"}), (Lines{"data: last", "<end>"}));
    EXPECT_EQ(lines({"data: last\r"}), (Lines{"data: last\r", "<end>"}));
    EXPECT_EQ(lines({"da", "ta: 1", "\nnext\n"}), (Lines{"data: 1", "next", "<end>"}));
    EXPECT_EQ(lines({"a\rb\n"}), (Lines{"a\rb", "<end>"}));
    EXPECT_EQ(lines({"\r\n"}), (Lines{"", "<end>"}));
    EXPECT_EQ(lines({"\r"}), (Lines{"\r", "<end>"}));
    EXPECT_EQ(lines({}), (Lines{"<end>"}));
    EXPECT_EQ(lines({"", "", "x\n"}), (Lines{"x", "<end>"}));
    EXPECT_EQ(lines({"x\n"}, std::nullopt, 3), (Lines{"x", "<end>", "<end>"})) << "the end stays the end";
}

// The two bytes of "é" arrive apart, so a chunk can't be decoded by itself.
TEST(SSELines, decodesCharactersCutBetweenChunks) { EXPECT_EQ(lines({"caf\xC3", "\xA9\n"}), (Lines{"café", "<end>"})); }

TEST(SSELines, aLineThatIsNotTextFailsAndTheNextOneFollows) {
    EXPECT_EQ(lines({"bad \xFF\nok\n"}), (Lines{"<not text>", "ok", "<end>"}));
    // The lone \xC3 expects one more byte, yet the line feed after it must still end the line.
    EXPECT_EQ(lines({"plain\ncaf\xC3\xA9\nbad \xC3\nplain again\n", "\xE2\x9C\x93\n"}),
              (Lines{"plain", "café", "<not text>", "plain again", "✓", "<end>"}));
}

TEST(SSELines, passesTheBodysFailureOn) {
    // "part" is lost: a rest is given at a normal end but not at a failure.
    EXPECT_EQ(lines({"data: 1\npart"}, "The request timed out."),
              (Lines{"data: 1", "<failed: The request timed out.>"}));
}

TEST(SSELines, anOverlongLineFailsWithoutGrowingWithoutBound) {
    // The limit itself is allowed, and the line feed doesn't count towards it.
    const std::string longest(SSELines::kMostLineBytes, 'x');
    EXPECT_EQ(lines({longest + "\n"}), (Lines{longest, "<end>"}));
    // Past the limit the line is dropped as it arrives, up to its line feed.
    std::vector<std::string> chunks(100, std::string(ChatBody::kChunkBytes, 'y'));
    chunks.push_back("y\nafter\n");
    EXPECT_EQ(lines(chunks), (Lines{"<not text>", "after", "<end>"}));
    EXPECT_EQ(lines({longest + "y\nafter\n"}), (Lines{"<not text>", "after", "<end>"}));
    // An overlong line that ends with the body is reported once, before the end.
    EXPECT_EQ(lines({longest, "yy"}), (Lines{"<not text>", "<end>"}));
}
