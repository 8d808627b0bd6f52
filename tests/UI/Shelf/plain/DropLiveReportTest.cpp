/*
 * Checks the text report on the live drop window: where that window lies, how the report line is
 * written, and which facts come from the stored preferences. The first two tests work on plain
 * values alone. The third writes each preference text to a file, opens it and compares the facts
 * read, so it needs a temporary folder, which it removes at the end.
 */
#include "UI/Shelf/plain/DropLiveReport.h"

#include "base/Digest.h"
#include "base/Files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace roza {
namespace {

using NotchRules::Frame;

TEST(DropLiveReportTest, TheWindowHangsUnderTheAnchorAndStaysOnTheScreen) {
    const Frame screen{0, 0, 1512, 982};
    struct Case {
        const char* what;
        Frame anchor;
        bool boxed;
        Frame window;
    };
    // Frames count y upwards here: the window's top touches the anchor's bottom edge, so y is 950
    // - 260 = 690. The first anchor's middle is 750, giving x = 750 - 320 = 430. Near the right
    // edge, 1387 - 320 = 1067 is held to 1512 - 640 = 872, and at the left edge -300 is held to 0.
    const Case cases[] = {
        {"centred under it", {700, 950, 100, 32}, false, {430, 690, 640, 260}},
        {"boxed", {700, 950, 100, 32}, true, {626, 808, 248, 142}},
        {"100 points from the right edge", {1362, 950, 50, 32}, false, {872, 690, 640, 260}},
        {"at the left edge", {0, 950, 40, 32}, false, {0, 690, 640, 260}},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(DropLiveReport::windowFrame(entry.anchor, screen, entry.boxed), entry.window) << entry.what;
}

TEST(DropLiveReportTest, TheLineNamesEachPieceAndWritesFramesInTheirDefaultTextForm) {
    DropLiveReport::Facts facts;
    facts.style = "tab";
    facts.chosenBox = true;
    facts.on = false;
    facts.shape = "glass";
    facts.anchor = {100, 1056.5, 640, 260};
    // A negative fraction, a whole zero and a small number: whole values keep one decimal, and
    // 1e-3 is written without an exponent.
    facts.window = {-12.25, 0, 1e-3, 260};
    EXPECT_EQ(DropLiveReport::line(facts),
              "[drop-live] style tab chosen true on false shape glass boxed false offering false message none "
              "anchor (100.0, 1056.5, 640.0, 260.0) window (-12.25, 0.0, 0.001, 260.0)");
    facts.message = "Drop here";
    facts.offering = facts.boxed = true;
    EXPECT_NE(DropLiveReport::line(facts).find(" boxed true offering true message Drop here anchor "),
              std::string::npos);
}

TEST(DropLiveReportTest, TheStyleAndTheGateComeFromThePreferencesAndTheOverride) {
    struct Case {
        const char* what;
        const char* file;
        std::optional<std::string> override;
        const char* style;
        bool chosenBox;
        bool on;
    };
    // The style repeats the stored word, or "tab" when none is usable, while the override changes
    // only chosenBox. Either switch stored as false turns the gate off; a missing or non-Boolean
    // one counts as on.
    const Case cases[] = {
        {"nothing stored", "{}", std::nullopt, "tab", false, true},
        {"a style that is a number", R"({"dropStyle": 3})", std::nullopt, "tab", false, true},
        {"the box chosen", R"({"dropStyle": "box"})", std::nullopt, "box", true, true},
        {"the checks' override over the tab", R"({"dropStyle": "tab"})", "box", "tab", true, true},
        {"the override over the box", R"({"dropStyle": "box"})", "tab", "box", false, true},
        {"the icon off, the drop missing", R"({"menuBarIcon": false})", std::nullopt, "tab", false, false},
        {"the drop off", R"({"menuBarDrop": false, "menuBarIcon": true})", std::nullopt, "tab", false, false},
        {"a gate that is no Boolean", R"({"menuBarDrop": "no"})", std::nullopt, "tab", false, true},
    };
    const auto folder = std::filesystem::temp_directory_path() / ("roza-drop-live-" + uuidString());
    std::filesystem::create_directories(folder);
    int made = 0;
    for (const Case& entry : cases) {
        const auto file = folder / ("prefs-" + std::to_string(made++) + ".json");
        writeReplacing(file, entry.file);
        const auto facts = DropLiveReport::preferenceFacts(*Prefs::open(file), entry.override);
        EXPECT_EQ(facts.style, entry.style) << entry.what;
        EXPECT_EQ(facts.chosenBox, entry.chosenBox) << entry.what;
        EXPECT_EQ(facts.on, entry.on) << entry.what;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace roza
