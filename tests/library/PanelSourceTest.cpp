/*
 * Checks how the one line that tells where a library item came from is chosen, and how a website
 * is shortened for it. The first test builds items with a small helper, passes each through
 * PanelSource::of and compares the whole result, label and target together. The second calls
 * siteLabel directly, with addresses and with text that is no address. No file is created, so the
 * path rules are tested on text alone.
 */
#include "library/PanelSource.h"

#include "platform/Places.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace roza;

namespace {

// The origin is optional because a missing one and a blank one are separate cases in the table
// below.
LibraryItem item(std::optional<std::string> url, std::string source, std::optional<std::string> origin,
                 std::string title = "") {
    LibraryItem made;
    made.id = "x";
    made.kind = "image";
    made.url = std::move(url);
    made.source = std::move(source);
    made.makeRare().originPath = std::move(origin);
    made.title = std::move(title);
    return made;
}

} // namespace

// An item with both a web address and an origin path gets the address. An ftp url does not count,
// so the address in source is used instead.
TEST(PanelSource, eachRuleInItsOrder) {
    // Built at run time because the temporary folder differs between machines.
    const std::string here = (Places::temporary() / "roza-drop-7" / "a.png").string();
    struct Case {
        LibraryItem item;
        PanelSource line;
    } cases[] = {
        {item("https://www.example.com/shots/42", "", "/Users/s/a.png"),
         PanelSource::link("example.com", "https://www.example.com/shots/42")},
        {item(" \tHTTP://Example.com/x ", "", std::nullopt), PanelSource::link("Example.com", "HTTP://Example.com/x")},
        {item("ftp://example.com/f", "https://site.org/p", std::nullopt),
         PanelSource::link("site.org", "https://site.org/p")},
        {item(std::nullopt, "www.example.org/x", std::nullopt),
         PanelSource::link("example.org", "https://www.example.org/x")},
        {item(std::nullopt, "WWW.Example.org", std::nullopt),
         PanelSource::link("Example.org", "https://WWW.Example.org")},
        {item(std::nullopt, "", "/var/folders/ab/T/roza-drop-1/a.png"), PanelSource::text("Dropped in")},
        {item(std::nullopt, "", here), PanelSource::text("Dropped in")},
        {item(std::nullopt, "", "/home/s/Downloads/Roza Inbox/a.png"), PanelSource::text("Dropped in")},
        {item(std::nullopt, "", "/Users/s/Desktop/Refs/a.png"),
         PanelSource::file("Refs", "/Users/s/Desktop/Refs/a.png")},
        {item(std::nullopt, "", "/home/s/Pictures/Moods//a.png"),
         PanelSource::file("Moods", "/home/s/Pictures/Moods//a.png")},
        {item(std::nullopt, "", "/a.png"), PanelSource::file("", "/a.png")},
        {item(std::nullopt, "", "a.png"), PanelSource::file("a.png", "a.png")},
        {item(std::nullopt, "", "/tmp/roza-dropped/a.png"),
         PanelSource::file("roza-dropped", "/tmp/roza-dropped/a.png")},
        {item(std::nullopt, "", " \t"), PanelSource::text("Pasted")},
        {item(std::nullopt, "SCREENSHOT", std::nullopt), PanelSource::text("Screenshot")},
        {item(std::nullopt, "", std::nullopt, "Screenshot 2026"), PanelSource::text("Screenshot")},
        {item(std::nullopt, "", std::nullopt), PanelSource::text("Pasted")},
        {item(std::nullopt, "Pasted", std::nullopt), PanelSource::text("Pasted")},
        {item(std::nullopt, "imported", std::nullopt), PanelSource::text("Imported")},
        {item(std::nullopt, "Extension", std::nullopt), PanelSource::text("Extension")},
    };
    for (const auto& c : cases) {
        const PanelSource line = PanelSource::of(c.item);
        EXPECT_EQ(line, c.line) << line.label << " / " << line.target;
    }
}

TEST(PanelSource, theSiteLabelFallsBackToTheTextsFirstPiece) {
    EXPECT_EQ(PanelSource::siteLabel("https://www.dribbble.com/shots/9"), "dribbble.com");
    EXPECT_EQ(PanelSource::siteLabel("www.are.na/block/1"), "are.na");
    EXPECT_EQ(PanelSource::siteLabel("my board/shots"), "my board");
    EXPECT_EQ(PanelSource::siteLabel("https:///just/a/path"), "just");
}
