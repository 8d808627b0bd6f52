#include "UI/Shelf/ShelfWatch.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

struct OfferCase {
    const char* what;
    DragWatch::Offered offered;
    bool something;
};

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
    for (const OfferCase& entry : cases)
        EXPECT_EQ(ShelfWatch::offersSomethingToSave(entry.offered), entry.something) << entry.what;
}

} // namespace
} // namespace roza
