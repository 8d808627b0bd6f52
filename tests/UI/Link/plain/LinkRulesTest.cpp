/*
 * Checks the decisions behind the link panel as plain functions: what a stored link opens, its
 * title, what a key press does, and the sizes, texts and looks of its bar, loading line and video.
 * No window is needed, since the state goes in as values and the decision comes back as one.
 * target() comes first in use: the mode of its result tells page, video and empty links apart, and
 * the choice of browser address depends on that mode.
 */
#include "UI/Link/plain/LinkRules.h"

#include <gtest/gtest.h>

#include <string>

namespace roza {
namespace {

using LinkRules::KeyAction;
using LinkRules::Mode;

// Id and kind are fixed; the tests vary the two fields from which a target is worked out.
LibraryItem link(std::optional<std::string> url, std::string source) {
    LibraryItem item;
    item.id = "i1";
    item.kind = "link";
    item.url = std::move(url);
    item.source = std::move(source);
    return item;
}

TEST(LinkRules, whatALinkOpens) {
    const struct {
        std::optional<std::string> url;
        std::string source;
        LinkRules::Target target;
    } cases[] = {
        {"  https://example.com/a \t", "", {"https://example.com/a", std::nullopt}},
        // A no-break space, a thin space and an ideographic one are blanks too: the id is still found.
        {"\u00a0https://youtu.be/abc\u2009", "", {"https://youtu.be/abc", "abc"}},
        {"\u3000https://example.com/b\u00a0", "", {"https://example.com/b", std::nullopt}},
        // A line end is not a blank: it stays, as the address was stored.
        {"https://example.com/c\n", "", {"https://example.com/c\n", std::nullopt}},
        {std::nullopt, "www.example.com/x", {"https://www.example.com/x", std::nullopt}},
        // A "www." source is completed into a page, never read as a video.
        {std::nullopt, "www.youtube.com/watch?v=abc", {"https://www.youtube.com/watch?v=abc", std::nullopt}},
        {std::nullopt, "https://youtu.be/abc", {"https://youtu.be/abc", "abc"}},
        {"https://www.youtube.com/watch?v=xyz&t=3", "Pasted", {"https://www.youtube.com/watch?v=xyz&t=3", "xyz"}},
        {" \t", "https://example.com", {"https://example.com", std::nullopt}},
        {std::nullopt, "Pasted", {"", std::nullopt}},
        {"", "", {"", std::nullopt}},
    };
    for (const auto& each : cases) {
        const LinkRules::Target target = LinkRules::target(link(each.url, each.source));
        EXPECT_EQ(target, each.target) << each.url.value_or("(none)") << " / " << each.source;
    }
    // The mode follows from the target: an address without an id is a page, one with an id a
    // video, and no address gives empty.
    EXPECT_EQ(LinkRules::target(link("https://example.com", "")).mode(), Mode::page);
    EXPECT_EQ(LinkRules::target(link(std::nullopt, "https://youtu.be/abc")).mode(), Mode::video);
    EXPECT_EQ(LinkRules::target(link(std::nullopt, "Pasted")).mode(), Mode::empty);
}

// The preview title comes before the item's own title, and "Untitled" is used when neither is
// there.
TEST(LinkRules, titles) {
    LibraryItem item = link("https://example.com", "");
    EXPECT_EQ(LinkRules::title(item), "Untitled");
    item.makeRare().previewTitle = "";
    item.title = "B";
    EXPECT_EQ(LinkRules::title(item), "B");
    item.makeRare().previewTitle = "A";
    EXPECT_EQ(LinkRules::title(item), "A");
    item.makeRare().previewTitle = " ";
    EXPECT_EQ(LinkRules::title(item), " "); // as stored, not trimmed
}

// The base for the table's Ctrl rows, whose labels say Ctrl for Modifier::command. Fields not set
// here keep the defaults of KeyPress, so a row states only what it changes.
LinkRules::KeyPress command(std::string characters) {
    LinkRules::KeyPress press;
    press.pageMode = true;
    press.modifiers = {Modifier::command};
    press.characters = std::move(characters);
    return press;
}

// Escape is recognised by its key code; no characters are set.
LinkRules::KeyPress escape() {
    LinkRules::KeyPress press;
    press.pageMode = true;
    press.keyCode = LinkRules::kEscapeKey;
    return press;
}

// An open menu, a dialog or another window lets every key tested here pass. Otherwise Ctrl+W
// closes in both modes, even while text is edited, whereas reload, back and forward belong to
// pages, and reload gives way to editing. Escape closes unless the focus is in the page or in a
// text field. An extra modifier makes it a different key: Ctrl+Shift+W passes.
TEST(LinkRules, keyTable) {
    // The press is taken by value, so a change touches only this row's copy.
    auto with = [](LinkRules::KeyPress press, auto change) {
        change(press);
        return press;
    };
    const struct {
        const char* what;
        LinkRules::KeyPress press;
        KeyAction action;
    } cases[] = {
        {"Ctrl+W", command("w"), KeyAction::close},
        {"Ctrl+R", command("r"), KeyAction::reload},
        {"Ctrl+[", command("["), KeyAction::back},
        {"Ctrl+]", command("]"), KeyAction::forward},
        {"Ctrl+X", command("x"), KeyAction::pass},
        {"Ctrl with no characters", command(""), KeyAction::pass},
        {"Ctrl+W while editing", with(command("w"), [](auto& p) { p.textFocus = true; }), KeyAction::close},
        {"Ctrl+R while editing", with(command("r"), [](auto& p) { p.textFocus = true; }), KeyAction::pass},
        {"Ctrl+W on a video", with(command("w"), [](auto& p) { p.pageMode = false; }), KeyAction::close},
        {"Ctrl+[ on a video", with(command("["), [](auto& p) { p.pageMode = false; }), KeyAction::pass},
        {"Ctrl+R on a video", with(command("r"), [](auto& p) { p.pageMode = false; }), KeyAction::pass},
        {"Ctrl+Shift+W", with(command("w"), [](auto& p) { p.modifiers.insert(Modifier::shift); }), KeyAction::pass},
        {"Escape", escape(), KeyAction::close},
        {"Escape on a video", with(escape(), [](auto& p) { p.pageMode = false; }), KeyAction::close},
        {"Escape inside the page", with(escape(), [](auto& p) { p.inPage = true; }), KeyAction::pass},
        {"Escape while editing", with(escape(), [](auto& p) { p.textFocus = true; }), KeyAction::pass},
        {"Shift+Escape", with(escape(), [](auto& p) { p.modifiers = {Modifier::shift}; }), KeyAction::pass},
        {"Ctrl+Escape", with(escape(), [](auto& p) { p.modifiers = {Modifier::command}; }), KeyAction::pass},
        {"Ctrl+W with a menu open", with(command("w"), [](auto& p) { p.menuOpen = true; }), KeyAction::pass},
        {"Escape with a dialog up", with(escape(), [](auto& p) { p.modal = true; }), KeyAction::pass},
        {"Ctrl+W in another window", with(command("w"), [](auto& p) { p.mainWindow = false; }), KeyAction::pass},
        {"Escape in another window", with(escape(), [](auto& p) { p.mainWindow = false; }), KeyAction::pass},
    };
    for (const auto& each : cases) EXPECT_EQ(LinkRules::keyAction(each.press), each.action) << each.what;
}

// The wide button needs 464 beside its own width. A text of 100 gives a button of 140, so the
// limit is 604: 603.5 is narrow, 604 is not.
TEST(LinkRules, narrowBar) {
    const double open = LinkRules::openButtonWidth(100);
    EXPECT_TRUE(LinkRules::narrow(500, open));
    EXPECT_FALSE(LinkRules::narrow(900, open));
    EXPECT_FALSE(LinkRules::narrow(0, open)); // not measured yet: the wide button
    EXPECT_TRUE(LinkRules::narrow(open + 463.5, open));
    EXPECT_FALSE(LinkRules::narrow(open + 464, open));
}

// The button is 40 wider than its text, rounded up to a whole number: 100.2 + 40 = 140.2 gives
// 141, so the text is never short of room.
TEST(LinkRules, openButtonWidth) {
    EXPECT_EQ(LinkRules::openButtonWidth(100), 140);
    EXPECT_EQ(LinkRules::openButtonWidth(100.2), 141);
    EXPECT_EQ(LinkRules::openButtonWidth(0), 40);
}

TEST(LinkRules, loadingLine) {
    EXPECT_EQ(LinkRules::loadingLine(true, 0), (LinkRules::LoadingLine{0.04, 0.4}));
    EXPECT_EQ(LinkRules::loadingLine(true, 0.5), (LinkRules::LoadingLine{0.5, 0.4}));
    EXPECT_EQ(LinkRules::loadingLine(true, 1), (LinkRules::LoadingLine{1, 0.4}));
    EXPECT_EQ(LinkRules::loadingLine(false, 0.3), (LinkRules::LoadingLine{1, 0}));
}

// The box is 16:9 and limited both ways. In 1200 by 800 the height stops at 496, and the width is
// 496 × 16 / 9 = 881.78. In 500 by 800 the width decides: 500 − 64 = 436, and 436 × 9 / 16 =
// 245.25.
TEST(LinkRules, videoBox) {
    const LinkRules::Box wide = LinkRules::videoBox(1200, 800);
    EXPECT_NEAR(wide.width, 881.78, 0.01);
    EXPECT_NEAR(wide.height, 496, 1e-9);
    EXPECT_EQ(LinkRules::videoBox(500, 800), (LinkRules::Box{436, 245.25}));
    // At a width of 64 the margins leave nothing, and at 63 less than nothing. Both give the empty
    // box, never a negative size.
    EXPECT_EQ(LinkRules::videoBox(63, 800), LinkRules::Box{});
    EXPECT_EQ(LinkRules::videoBox(64, 800), LinkRules::Box{});
    EXPECT_EQ(LinkRules::videoBox(800, 0), LinkRules::Box{});
}

TEST(LinkRules, restTextPieces) {
    using R = LinkRules::RestText;
    EXPECT_EQ(LinkRules::restText("https://www.example.com/a/"), (R{"https://", true, "example.com/a"}));
    EXPECT_EQ(LinkRules::restText("http://example.com"), (R{"http://", false, "example.com"}));
    EXPECT_EQ(LinkRules::restText("HTTPS://Example.com/x"), (R{"https://", true, "example.com/x"}));
    EXPECT_EQ(LinkRules::restText("Pasted"), (R{"", false, "Pasted"}));
    EXPECT_EQ(LinkRules::restText(""), (R{"", false, ""}));
    // 20 + 80 = 100 characters, long enough to be cut. Only the ellipsis at the end is checked, so
    // the exact length may change.
    const std::string longPath = "https://example.com/" + std::string(80, 'p');
    const R cut = LinkRules::restText(longPath);
    EXPECT_EQ(cut.scheme, "https://");
    EXPECT_TRUE(cut.shown.ends_with("…"));
}

// The address reached is used only for a page, only when the flag is true, and only if there is
// one; otherwise the saved address is opened. A video goes by its saved address even when another
// was reached.
TEST(LinkRules, browserAddressByPhase) {
    const std::string saved = "https://example.com/a";
    const std::string reached = "https://example.com/b";
    EXPECT_EQ(LinkRules::browserAddress(Mode::page, true, reached, saved), reached);
    EXPECT_EQ(LinkRules::browserAddress(Mode::page, false, reached, saved), saved); // loading, stuck, refused
    EXPECT_EQ(LinkRules::browserAddress(Mode::page, true, "", saved), saved);
    EXPECT_EQ(LinkRules::browserAddress(Mode::video, true, reached, saved), saved);
    // Encoded like CaptionReading::watchAddress, but without the hl=en that the caption reader's
    // address carries.
    EXPECT_EQ(LinkRules::watchPage("a b"), "https://www.youtube.com/watch?v=a%20b");
}

// The first result is true for an enabled button that is pointed at or shown. The second falls to
// 0 only for a clear button that is not lit, so a disabled clear one stays at 0 under the pointer.
// The third is 0.94 while pressed and 1 otherwise.
TEST(LinkRules, barFillByState) {
    using L = LinkRules::BarFillLook;
    // pointer, shown, enabled, clear, pressed
    EXPECT_EQ(LinkRules::barFill(false, false, true, false, false), (L{false, 1, 1}));
    EXPECT_EQ(LinkRules::barFill(true, false, true, false, false), (L{true, 1, 1}));
    EXPECT_EQ(LinkRules::barFill(true, false, false, false, false), (L{false, 1, 1})); // disabled never lights
    EXPECT_EQ(LinkRules::barFill(false, false, true, true, false), (L{false, 0, 1}));  // clear until pointed at
    EXPECT_EQ(LinkRules::barFill(true, false, true, true, false), (L{true, 1, 1}));
    EXPECT_EQ(LinkRules::barFill(true, false, false, true, false), (L{false, 0, 1}));
    EXPECT_EQ(LinkRules::barFill(true, false, true, false, true), (L{true, 1, 0.94}));
    EXPECT_EQ(LinkRules::barFill(false, true, true, true, false), (L{true, 1, 1}));
}

} // namespace
} // namespace roza
