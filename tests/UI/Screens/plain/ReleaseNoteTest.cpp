#include "UI/Screens/plain/ReleaseNote.h"
#include "base/Digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace roza;
namespace fs = std::filesystem;

namespace {

std::string joined(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\n";
    return text;
}

JSONValue text(const char* value) { return JSONValue::string(value); }

} // namespace

TEST(ReleaseNote, AWholeFileReadsAsItsParts) {
    const ReleaseNote note = ReleaseNote::parse(
        joined({"<!-- date: 2026-10-11 -->", "<!-- icons: search, image -->", "<!-- note: not shown -->",
                "# Roza 1.5.0", "", "Lead.", "", "- **A:** one", "- **B,** two", "- Three"}),
        "1.5.0.md");
    EXPECT_EQ(note.version, "1.5.0");
    EXPECT_EQ(note.date, "2026-10-11");
    EXPECT_EQ(note.icons, (std::vector<std::string>{"search", "image"}));
    EXPECT_EQ(note.headline, "Lead");
    EXPECT_EQ(note.changes, (std::vector<std::string>{"**A:** one", "**B,** two", "Three"}));
}

TEST(ReleaseNote, TheBodyGrammar) {
    struct Case {
        std::string text;
        std::string headline;
        std::vector<std::string> changes;
        std::string date = "";
    };
    const Case cases[] = {
        // A wrapped line joins its bullet.
        {joined({"# Roza 1.0.9", "", "Nine.", "", "- **One:** a", "  wrapped line", "- Two"}),
         "Nine",
         {"**One:** a wrapped line", "Two"}},
        // Every trailing full stop goes.
        {joined({"<!-- date: 2026-10-01 -->", "# Roza 1.0.10", "", "Ten..."}), "Ten", {}, "2026-10-01"},
        // Only the first paragraph is the headline.
        {joined({"First", "line.", "", "Second paragraph.", "- A"}), "First line", {"A"}},
        // An unindented sentence between bullets is dropped and keeps the first bullet open.
        {joined({"Lead", "", "- A", "not part", "  still A", "- B"}), "Lead", {"A still A", "B"}},
        // A bullet straight under the headline opens the changes.
        {joined({"Lead", "- A", "- B"}), "Lead", {"A", "B"}},
        // An empty line closes a change; later indented text has no change to join.
        {joined({"Lead", "", "- A", "", "  orphan", "- B"}), "Lead", {"A", "B"}},
        // Asterisks and plus signs are no bullets; an indented bullet is an ordinary one.
        {joined({"Lead", "", "* star", "+ plus", "  - inner"}), "Lead", {"inner"}},
        // Tags lines and other comments never show; a heading of another form is body text.
        {joined({"<!-- tags: x -->", "## Roza 1.2.3", "", "- A"}), "## Roza 1.2.3", {"A"}},
        // Carriage returns are line ends.
        {"Lead\r\n\r\n- A\r\n- B\r\n", "Lead", {"A", "B"}},
    };
    for (const Case& c : cases) {
        const ReleaseNote note = ReleaseNote::parse(c.text, "2.0.0.md");
        EXPECT_EQ(note.headline, c.headline) << c.text;
        EXPECT_EQ(note.changes, c.changes) << c.text;
        EXPECT_EQ(note.date, c.date) << c.text;
    }
}

TEST(ReleaseNote, IconsAndVersionLines) {
    EXPECT_EQ(ReleaseNote::parse("<!-- icons: a, , b ,\t-->\n", "1.0.0.md").icons,
              (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(ReleaseNote::parse("<!-- icons: -->\n", "1.0.0.md").icons.empty());
    // A later icons line replaces the earlier one; without a heading the name gives the version.
    const ReleaseNote named = ReleaseNote::parse("<!-- icons: a -->\n<!-- icons: b -->\n", "3.1.4.md");
    EXPECT_EQ(named.icons, (std::vector<std::string>{"b"}));
    EXPECT_EQ(named.version, "3.1.4");
    EXPECT_EQ(ReleaseNote::parse("# Roza 2.0.1\n", "2.0.0.md").version, "2.0.1");
    EXPECT_EQ(ReleaseNote::parse("# Roza 2.0\n", "2.0.0.md").version, "2.0.0");
}

TEST(ReleaseNote, AFolderGivesItsNotesNewestFirst) {
    const fs::path folder = fs::temp_directory_path() / ("roza-releases-" + uuidString());
    fs::create_directories(folder);
    const auto write = [&](const char* name, const std::string& body) { std::ofstream(folder / name) << body; };
    write("1.0.9.md", "# Roza 1.0.9\n");
    write("1.0.10.md", "# Roza 1.0.10\n");
    write("1.1.0-beta.1.md", "# Roza 1.1.0\n");
    write("README.md", "# Roza 9.9.9\n");
    write("2.0.0.md", "# Roza 2.0.1\n");
    write("3.0.0.md", std::string("# Roza 3.0.0\n\xff\xfe bad\n"));
    const auto notes = ReleaseNote::load(folder);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].version, "2.0.1");
    EXPECT_EQ(notes[1].version, "1.0.10");
    EXPECT_EQ(notes[2].version, "1.0.9");
    fs::remove_all(folder);
    EXPECT_TRUE(ReleaseNote::load(folder).empty());
}

TEST(ReleaseNote, ForVersionTakesThisReleaseOrTheOneBefore) {
    std::vector<ReleaseNote> notes(3);
    notes[0].version = "1.6.0";
    notes[1].version = "1.5.0";
    notes[2].version = "1.4.0";
    struct Case {
        const char* app;
        const char* version;
    };
    for (const Case& c : {Case{"1.5.0-beta.2", "1.5.0"}, Case{"1.4.9", "1.4.0"}, Case{"0.9", "1.6.0"},
                          Case{"beta", "1.6.0"}, Case{"1.6.0 (42)", "1.6.0"}})
        EXPECT_EQ(ReleaseNote::forVersion(c.app, notes)->version, c.version) << c.app;
    EXPECT_FALSE(ReleaseNote::forVersion("1.5.0", {}));
}

TEST(ReleaseNote, LaunchDecision) {
    using Launch = ReleaseNote::Launch;
    const JSONValue yes = JSONValue::boolean(true), no = JSONValue::boolean(false), absent;
    struct Case {
        JSONValue seen;
        JSONValue onboarded;
        const char* app;
        Launch outcome;
    };
    const Case cases[] = {
        {absent, yes, "1.5.0", Launch::show},
        {absent, absent, "1.5.0", Launch::recordQuietly},
        {absent, no, "1.5.0", Launch::recordQuietly},
        {absent, text("true"), "1.5.0", Launch::recordQuietly},
        {text(""), yes, "1.5.0", Launch::show},
        {text("1.4.0"), absent, "1.5.0", Launch::show},
        {text("1.5.0"), yes, "1.5.0-beta.2", Launch::nothing},
        {text("1.5.0"), yes, "1.5.0", Launch::nothing},
        {text("1.4.0-beta.3"), yes, "1.5.0", Launch::show},
        {JSONValue::integer(1), yes, "1.5.0", Launch::show},
        {JSONValue::number(1.5), yes, "1.5.0", Launch::nothing},
        {JSONValue::array({}), yes, "0.1.0", Launch::show},
        {JSONValue::boolean(true), yes, "0.1.0", Launch::show},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReleaseNote::launchDecision(c.seen, c.onboarded, c.app), c.outcome)
            << c.seen.encoded() << " " << c.app;
}

// What's New leaves the build's version as seen, or the note's when it is newer (a development
// build); a build's pre-release tail does not count, so 1.5.10-beta.1 is newer than the note 1.5.2.
TEST(ReleaseNote, TheSeenMarkIsTheNewerByLeadingNumbers) {
    const auto noteOf = [](const char* version) {
        ReleaseNote note;
        note.version = version;
        return std::optional<ReleaseNote>(note);
    };
    struct Case {
        const char* build;
        std::optional<ReleaseNote> note;
        const char* mark;
    };
    const Case cases[] = {
        {"1.5.1", noteOf("1.5.0"), "1.5.1"},        {"0.1", noteOf("1.5.0"), "1.5.0"},
        {"1.5.0", std::nullopt, "1.5.0"},           {"1.5.10-beta.1", noteOf("1.5.2"), "1.5.10-beta.1"},
        {"1.5.1-beta.4", noteOf("1.5.2"), "1.5.2"}, {"1.5.2 (7)", noteOf("1.5.2"), "1.5.2 (7)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReleaseNote::seenMark(c.build, c.note), c.mark) << c.build;
}

TEST(ReleaseNote, VersionsAndTheirText) {
    EXPECT_TRUE(ReleaseNote::isNewer("1.0.10", "1.0.9"));
    EXPECT_FALSE(ReleaseNote::isNewer("1.0.9", "1.0.10"));
    EXPECT_FALSE(ReleaseNote::isNewer("1.5", "1.5.0"));
    EXPECT_FALSE(ReleaseNote::isNewer("1.5.0.1", "1.5.0"));
    EXPECT_TRUE(ReleaseNote::isNewer("2..0", "1.9.9"));
    EXPECT_FALSE(ReleaseNote::isNewer("x.1", "0.1"));
    EXPECT_EQ(ReleaseNote::numericPrefix("1.5.0-beta.2"), "1.5.0");
    EXPECT_EQ(ReleaseNote::numericPrefix("1.5.0 (42)"), "1.5.0");
    EXPECT_EQ(ReleaseNote::numericPrefix("v1.5"), "");
    EXPECT_EQ(ReleaseNote::numericPrefix("\u0661.\u0662x"), "\u0661.\u0662"); // Arabic-Indic digits are numeric
    EXPECT_EQ(ReleaseNote::numericPrefix("\u00bd.1"), "\u00bd.1");            // so is a vulgar fraction
    EXPECT_EQ(ReleaseNote::shortVersion("1.5.0"), "1.5");
    EXPECT_EQ(ReleaseNote::shortVersion("1.5.1"), "1.5.1");
    EXPECT_EQ(ReleaseNote::shortVersion("1.5"), "1.5");
    EXPECT_EQ(ReleaseNote::shortVersion("1.5.00"), "1.5.00");
    EXPECT_TRUE(ReleaseNote::isNoteFileName("1.0.10.md"));
    EXPECT_FALSE(ReleaseNote::isNoteFileName("1.5.0-beta.1.md"));
    EXPECT_FALSE(ReleaseNote::isNoteFileName("1.5.md"));
}

TEST(ReleaseNote, BoldRunsAndTitleAndLine) {
    EXPECT_EQ(boldRuns("**A:** one"), (std::vector<BoldRun>{{"A:", true}, {" one", false}}));
    EXPECT_EQ(boldRuns("a **b"), (std::vector<BoldRun>{{"a **b", false}}));
    EXPECT_EQ(boldRuns("x****y"), (std::vector<BoldRun>{{"x", false}, {"", true}, {"y", false}}));
    struct Case {
        const char* change;
        const char* title;
        const char* line;
    };
    const Case cases[] = {
        {"**More like this:** right-click a picture", "More like this", "Right-click a picture"},
        {"**One card,** not three", "One card", "Not three"},
        {"**A:** one", "A", "One"},
        {"Three", "Three", ""},
        {"Now **bold** later", "Now bold later", ""},
        {"**Only bold**", "Only bold", ""},
        {"**Lead** : ; \u00dfx", "Lead", "SSx"},
    };
    for (const Case& c : cases) {
        const auto [title, line] = ReleaseNote::titleAndLine(c.change);
        EXPECT_EQ(title, c.title) << c.change;
        EXPECT_EQ(line, c.line) << c.change;
    }
}

// The notes the program carries speak of this desktop: keys as its menus write them (Ctrl+K, never
// the Mac's "Control+K" or "Command+K", which name other keys here), and the welcome's shortcuts and
// drop style steps only where a session has them (an X11 one; a Wayland session skips both), in a
// designer's words, not the display server's name.
TEST(ReleaseNote, TheShippedNotesSpeakOfThisDesktop) {
    const auto notes = ReleaseNote::load(fs::path(ROZA_TEST_DATA) / ".." / ".." / "releases");
    ASSERT_FALSE(notes.empty());
    for (const ReleaseNote& note : notes) {
        std::vector<std::string> texts = note.changes;
        texts.push_back(note.headline);
        for (const std::string& said : texts) {
            SCOPED_TRACE(note.version + ": " + said);
            for (const char* mac : {"Control+", "Command+", "Option+", "Cmd+", "⌘", "⌥", "⌃", "Mac"})
                EXPECT_EQ(said.find(mac), std::string::npos) << mac;
            if (said.find("capture shortcuts") != std::string::npos || said.find("drop style") != std::string::npos) {
                EXPECT_NE(said.find("where your desktop"), std::string::npos) << "promised where a session skips it";
                EXPECT_EQ(said.find("X11"), std::string::npos) << "a display server named to a designer";
            }
        }
    }
}
