/*
 * Checks how SavedIcon turns an icon's stored markup into a complete SVG text and into an image.
 * The document tests search the returned text for what must be there and what must be gone, while
 * the render test looks at single pixels. Between them they cover removed elements and attributes,
 * limits on stroke and size, the view box, and which colour replaces currentColor.
 */
#include "UI/FullView/SavedIcon.h"

#include <gtest/gtest.h>

namespace roza {
namespace {

LibraryItem icon(std::string path) {
    LibraryItem item;
    item.id = "i1";
    item.kind = "icon";
    item.path = std::move(path);
    return item;
}

TEST(SavedIconTest, ActivePartsAreCutAndStrokesHeld) {
    LibraryItem item = icon(R"(<script>alert(1)</script><path onclick='x()' d="M1 1" stroke-width="9"/>)"
                            R"(<use xlink:href="https://example.com/a#b"/><style>*{}</style>)");
    // The item's stroke replaces the path's own 9 and is held between 0.5 and 4.0: 0.2 is written
    // as 0.5, and 9 further down gives 4.0. The size 48.7 loses its fraction and becomes 48.
    item.stroke = 0.2;
    const auto text = SavedIcon::document(item, Appearance::light, 48.7);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("script"), std::string::npos);
    EXPECT_EQ(text->find("style"), std::string::npos);
    EXPECT_EQ(text->find("onclick"), std::string::npos);
    EXPECT_EQ(text->find("href"), std::string::npos);
    EXPECT_NE(text->find(R"(stroke-width="0.5")"), std::string::npos);
    EXPECT_NE(text->find(R"(width="48" height="48")"), std::string::npos);
    EXPECT_EQ(SavedIcon::strokeText(2), "2.0");
    EXPECT_EQ(SavedIcon::strokeText(1.5), "1.5");
    item.stroke = 9;
    EXPECT_EQ(SavedIcon::strokeWidth(item), 4.0);
    // An item with no icon content gives no document at all, so callers must test the result
    // before using it.
    EXPECT_FALSE(SavedIcon::document(LibraryItem{}, Appearance::light, 48));
}

TEST(SavedIconTest, ViewBoxAndInkFollowTheRules) {
    LibraryItem item = icon(R"(<path d="M2 2h20" stroke="currentColor"/>)");
    // Commas are accepted in the stored box but written out as spaces.
    item.viewBox = "0,0,24,24";
    const auto light = SavedIcon::document(item, Appearance::light, 24);
    const auto dark = SavedIcon::document(item, Appearance::dark, 24);
    ASSERT_TRUE(light && dark);
    EXPECT_NE(light->find(R"(viewBox="0 0 24 24")"), std::string::npos);
    EXPECT_EQ(light->find("currentColor"), std::string::npos);
    EXPECT_NE(*light, *dark); // the ink follows the appearance
    // A colour of the item's own wins over the ink that the appearance would give.
    item.color = "#FF0000";
    EXPECT_NE(SavedIcon::document(item, Appearance::dark, 24)->find(R"(stroke="#FF0000")"), std::string::npos);
    const auto drawn = SavedIcon::render(icon(R"(<rect x="2" y="2" width="20" height="20" fill="currentColor"/>)"),
                                         Appearance::light, 48);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width(), 48);
    // The square leaves a margin, so its middle must be nearly opaque while the corner pixel stays
    // clear, which also shows that no background is painted.
    EXPECT_GT(qAlpha(drawn->pixel(24, 24)), 200);
    EXPECT_EQ(qAlpha(drawn->pixel(1, 1)), 0);
}

TEST(SavedIconColour, OnlyColourValuesReachTheMarkup) {
    LibraryItem icon;
    icon.id = "i";
    icon.kind = "icon";
    icon.path = "<path stroke=\"currentColor\" d=\"M1 1L5 5\"/>";
    // With kept true the colour must reach the stroke exactly as given; otherwise it must not
    // appear there, though a document is still made. Three or six hex digits and a known name
    // pass, while five digits, an unknown word, url(...) and currentColor do not. The value
    // containing a quote would close the attribute and add elements if it were copied as it is.
    struct Case {
        std::string colour;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{"#FF0000", true},
                                           {"#abc", true},
                                           {"red", true},
                                           {"currentColor", false},
                                           {"\"/><script>alert(1)</script><x a=\"", false},
                                           {"url(http://example.com/x)", false},
                                           {"#12345", false},
                                           {"notacolour", false}}) {
        icon.color = c.colour;
        const auto text = SavedIcon::document(icon, Appearance::light, 48);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find("<script") == std::string::npos, true) << c.colour;
        EXPECT_EQ(text->find("stroke=\"" + c.colour + "\"") != std::string::npos, c.kept) << c.colour;
    }
}

} // namespace
} // namespace roza
