/*
 * Runs two tables of made-up drag offers through two ShelfWatch predicates and compares each
 * answer with the row's expected one. Both tests share one row type, so a change to its fields or
 * their order affects both tables.
 */
#include "UI/Shelf/ShelfWatch.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

struct OfferCase {
    const char* what;
    // Format names come first, then the data readable for them; a name may stand without data, as
    // "image/png" does beside the plain words.
    DragWatch::Offered offered;
    // Expected answer of whichever predicate the test calls, so its meaning differs between the
    // tables.
    bool something;
};

// A "text/uri-list" named without data passes beside "text/plain" but fails beside the shapes
// format, which passes once the list holds an address.
TEST(ShelfWatchTest, WhatADragsSourceOffersIsJudgedAsItsDropWillBeRead) {
    qtApp();
    const std::vector<OfferCase> cases{
        {"a file", {{"text/uri-list"}, {{"text/uri-list", "file:///desk/a.png\r\n"}}}, true},
        {"a web address as X11's text", {{"UTF8_STRING"}, {{"UTF8_STRING", "https://example.com/a.jpg"}}}, true},
        {"HTML with a picture",
         {{"text/html", "text/plain"}, {{"text/html", "<img src=\"x.png\">"}, {"text/plain", "x"}}},
         true},
        {"plain words", {{"text/plain", "image/png"}, {{"text/plain", "a few words"}}}, false},
        {"a file list kept until the drop", {{"text/uri-list", "text/plain"}, {{"text/plain", "a.png"}}}, true},
        {"a design program's shapes with an address",
         {{"com.figma.shapes", "text/uri-list"}, {{"text/uri-list", "https://figma.com/file/1"}}},
         true},
        {"a design program's shapes that keeps its list", {{"com.figma.shapes", "text/uri-list"}, {}}, false},
        {"nothing named", {}, false},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the row's text tells which case failed.
    for (const OfferCase& entry : cases)
        EXPECT_EQ(ShelfWatch::offersSomethingToSave(entry.offered), entry.something) << entry.what;
}

// The program's own drags must fail even with a file URL present; the rows mark them by the
// native-ids format or by text starting "roza-board:".
TEST(ShelfWatchTest, OnlyAnotherProgramsDragWithSomethingToSaveSuitsDropHere) {
    qtApp();
    const std::vector<OfferCase> cases{
        {"this program's grid drag of a file",
         {{"text/uri-list", "application/x-roza-native-ids"},
          {{"text/uri-list", "file:///lib/files/a.png\r\n"}, {"application/x-roza-native-ids", "[\"a1\"]"}}},
         false},
        {"this program's board drag", {{"text/plain"}, {{"text/plain", "roza-board:b1"}}}, false},
        {"another program's file", {{"text/uri-list"}, {{"text/uri-list", "file:///desk/a.png\r\n"}}}, true},
        {"a picture a browser keeps until the drop", {{"image/png"}, {}}, true},
        {"a few words", {{"UTF8_STRING"}, {{"UTF8_STRING", "a few words"}}}, true},
        {"nothing named", {}, false},
    };
    for (const OfferCase& entry : cases)
        EXPECT_EQ(ShelfWatch::suitsMenuBarDrop(entry.offered), entry.something) << entry.what;
}

} // namespace
} // namespace roza
