/*
 * Builds SVG documents from icon records and checks the text, and in places the drawn pixels.
 * SavedIcon::document cleans the stored markup, sets stroke width, ink, view box and size, and
 * gives nothing for a record it will not draw; render turns the same record into an image. The
 * cleaning is checked with chosen cases and then against regular expressions on generated markup.
 * Further tests cover stored colours, references to local files and very large records.
 */
#include "UI/FullView/SavedIcon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <random>
#include <regex>
#include <utility>
#include <vector>

namespace roza {
namespace {

// Makes an icon record. Its path field holds SVG markup, not a file path, and stroke, colour and
// view box stay unset unless a test fills them.
LibraryItem icon(std::string path) {
    LibraryItem item;
    item.id = "i1";
    item.kind = "icon";
    item.makeRare().path = std::move(path);
    return item;
}

TEST(SavedIconTest, ActivePartsAreCutAndStrokesHeld) {
    LibraryItem item = icon(R"(<script>alert(1)</script><path onclick='x()' d="M1 1" stroke-width="9"/>)"
                            R"(<use xlink:href="https://example.com/a#b"/><style>*{}</style>)");
    // Below the lowest width, so 0.2 is written as 0.5, and it replaces the 9 in the markup.
    item.makeRare().stroke = 0.2;
    // The fraction of the size is dropped, not rounded: 48.7 is written as 48.
    const auto text = SavedIcon::document(item, Appearance::light, 48.7);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("script"), std::string::npos);
    EXPECT_EQ(text->find("style"), std::string::npos);
    EXPECT_EQ(text->find("onclick"), std::string::npos);
    EXPECT_EQ(text->find("href"), std::string::npos);
    EXPECT_NE(text->find(R"(stroke-width="0.5")"), std::string::npos);
    EXPECT_NE(text->find(R"(width="48" height="48")"), std::string::npos);
    // A width is written with one decimal, even when it is whole.
    EXPECT_EQ(SavedIcon::strokeText(2), "2.0");
    EXPECT_EQ(SavedIcon::strokeText(1.5), "1.5");
    // The upper end of the range: 9 is held to 4.0, as 0.2 was held to 0.5 above.
    item.makeRare().stroke = 9;
    EXPECT_EQ(SavedIcon::strokeWidth(item), 4.0);
    EXPECT_FALSE(SavedIcon::document(LibraryItem{}, Appearance::light, 48));
}

TEST(SavedIconTest, ViewBoxAndInkFollowTheRules) {
    LibraryItem item = icon(R"(<path d="M2 2h20" stroke="currentColor"/>)");
    // Commas are accepted as separators and written as blanks.
    item.makeRare().viewBox = "0,0,24,24";
    const auto light = SavedIcon::document(item, Appearance::light, 24);
    const auto dark = SavedIcon::document(item, Appearance::dark, 24);
    ASSERT_TRUE(light && dark);
    EXPECT_NE(light->find(R"(viewBox="0 0 24 24")"), std::string::npos);
    EXPECT_EQ(light->find("currentColor"), std::string::npos);
    // Four numbers and blanks are used as stored; a tab falls back; an empty one stays empty.
    for (const auto& [stored, written] : std::vector<std::pair<std::string, std::string>>{
             {"0 0 16 16", "0 0 16 16"}, {"0\t0 16 16", "0 0 24 24"}, {"", ""}}) {
        // An empty view box is not treated as unset: the attribute is written with an empty value,
        // while the tab version is replaced by 0 0 24 24.
        item.makeRare().viewBox = stored;
        EXPECT_NE(SavedIcon::document(item, Appearance::light, 24)->find("viewBox=\"" + written + "\""),
                  std::string::npos)
            << stored;
    }
    item.makeRare().viewBox = "0,0,24,24";
    EXPECT_NE(*light, *dark); // the ink follows the appearance
    // A colour saved in the record wins over the ink of the appearance, so the dark document
    // carries it too.
    item.makeRare().color = "#FF0000";
    EXPECT_NE(SavedIcon::document(item, Appearance::dark, 24)->find(R"(stroke="#FF0000")"), std::string::npos);
    // At 48 pixels each of the 24 units covers 2, so the square from 2 to 22 fills pixels 4 to 44.
    // Pixel 24 lies inside it and pixel 1 outside.
    const auto drawn = SavedIcon::render(icon(R"(<rect x="2" y="2" width="20" height="20" fill="currentColor"/>)"),
                                         Appearance::light, 48);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->width(), 48);
    EXPECT_GT(qAlpha(drawn->pixel(24, 24)), 200);
    EXPECT_EQ(qAlpha(drawn->pixel(1, 1)), 0);
}

TEST(SavedIconTest, AnIconNamingAPictureOnThisComputerShowsNoneOfIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picture = folder.filePath("local.png");
    QImage red(24, 24, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // Fatal, because without the file on disk there would be nothing to show and the checks below
    // would pass for the wrong reason.
    ASSERT_TRUE(red.save(picture));
    const std::string place = picture.toStdString();
    // The end of each image element. It covers the whole 24-unit box, so a loaded picture would
    // colour every sampled pixel.
    const std::string frame = R"( x="0" y="0" width="24" height="24"/>)";
    // The reference plainly, and smuggled through a cut that joins the pieces around it.
    for (const std::string& path :
         {"<image href=\"" + place + "\"" + frame, "<image xlink:href=\"file://" + place + "\"" + frame,
          "<ima<use></use>ge xlink:href=\"" + place + "\"" + frame,
          "<image xlink:hr<style></style>ef=\"" + place + "\"" + frame,
          "<image xlink:hr onx=\"1\"ef=\"" + place + "\"" + frame}) {
        // In the third path, taking out the use pair joins ima and ge into image. In the fourth,
        // the style pair hides href in the same way, and in the fifth the onx attribute does.
        const auto drawn = SavedIcon::render(icon(path), Appearance::light, 48);
        if (!drawn) continue; // not drawn at all shows nothing either
        // Every fourth pixel is enough, since the opaque red picture would fill the canvas: 12 ×
        // 12 samples at 48 pixels.
        for (int y = 0; y < drawn->height(); y += 4)
            for (int x = 0; x < drawn->width(); x += 4)
                ASSERT_EQ(qAlpha(drawn->pixel(x, y)), 0) << path << " at " << x << "," << y;
    }
}

TEST(SavedIconColour, OnlyColourValuesReachTheMarkup) {
    LibraryItem icon;
    icon.id = "i";
    icon.kind = "icon";
    icon.makeRare().path = "<path stroke=\"currentColor\" d=\"M1 1L5 5\"/>";
    // kept tells whether the colour must appear as the stroke's value. When it is false a document
    // is still expected, without that value.
    struct Case {
        std::string colour;
        bool kept;
    };
    // The hex forms differ only in length: three and six digits pass, five do not. currentColor is
    // refused as a stored colour although it is the word the markup uses for the ink.
    for (const Case& c : std::vector<Case>{{"#FF0000", true},
                                           {"#abc", true},
                                           {"red", true},
                                           {"currentColor", false},
                                           {"\"/><script>alert(1)</script><x a=\"", false},
                                           {"url(http://example.com/x)", false},
                                           {"#12345", false},
                                           {"notacolour", false}}) {
        icon.makeRare().color = c.colour;
        const auto text = SavedIcon::document(icon, Appearance::light, 48);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find("<script") == std::string::npos, true) << c.colour;
        // Compares two truths, so one line covers both directions: a good colour must be there and
        // a refused one must not.
        EXPECT_EQ(text->find("stroke=\"" + c.colour + "\"") != std::string::npos, c.kept) << c.colour;
    }
}

// The markup inside the document's root element.
std::string inner(const std::string& document) {
    // Skips the root's opening tag by its first closing bracket. The end is searched from the
    // back, so a closing svg tag inside the markup would not shorten the result.
    const std::size_t open = document.find('>') + 1;
    return document.substr(open, document.rfind("</svg>") - open);
}

TEST(SavedIconTest, CleaningCases) {
    // The expected 1.5 is the width written for a record with no stroke of its own. Some raw
    // strings use a tilde delimiter because their markup contains a bracket followed by a quote,
    // which would end a plain one.
    struct Case {
        std::string markup, cleaned;
    } cases[] = {
        // handlers and links go with the blank before them; the element stays, its width is held
        {R"~(<path d="M1 1" stroke-width="2" onclick="x()" fill="red"/><use xlink:href="#a"/>)~",
         R"(<path d="M1 1" stroke-width="1.5" fill="red"/><use/>)"},
        {R"~(<script >alert(1)</script ><path d="M0 0"/>)~", R"(<path d="M0 0"/>)"},
        {R"(<use href="#x"/>tail)", R"(<use/>tail)"},
        {R"~(<g onload=run() data-on="1"><path d="M1 1"/></g>)~", R"(<g data-on="1"><path d="M1 1"/></g>)"},
        {R"(<scripts>x</scripts>)", R"(<scripts>x</scripts>)"}, // another element's name
        {R"(<style>a</style><b/><style>b</style>)", R"(<b/>)"},
        {R"~(<script>alert(1))~", R"~(<script>alert(1))~"}, // without its closing tag it is not cut
        {R"(<path stroke-width='3'/>)", R"(<path stroke-width='3'/>)"},
        {R"(<a href = 'x' >)", R"(<a >)"},
        {R"(<path onclick="unclosed d/>)", R"(<path d/>)"},
        {R"(<image><use></use></image>tail)", R"(tail)"},
        {R"(<filter><filter></filter></filter>)", R"(</filter>)"}, // the first closing tag ends it
    };
    for (const Case& c : cases) {
        // In the case of the unclosed quote, no quoted value matches, so the value is read as
        // unquoted and ends at the next blank. That removes the handler up to there and leaves the
        // d behind.
        const auto document = SavedIcon::document(icon(c.markup), Appearance::light, 44);
        ASSERT_TRUE(document) << c.markup;
        EXPECT_EQ(inner(*document), c.cleaned) << c.markup;
    }
}

// The cleaning reads as the regular expressions read, on markup made of the pieces that matter.
TEST(SavedIconTest, CleaningMatchesTheExpressions) {
    // The name must be closed by the same name, and the lazy middle stops at the nearest closing
    // tag. The class of blanks and non-blanks is used because a dot does not match line breaks.
    static const std::regex active(
        R"(<(script|style|foreignObject|iframe|object|embed|image|use|filter)\b[\s\S]*?</\1\s*>)");
    // The blank before the attribute is part of the match, so no double blank is left. At least
    // one character must follow on, so an attribute named just on stays.
    static const std::regex reaching(R"re(\s(on[\w:-]+|(xlink:)?href)\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))re");
    // Only double quotes are matched, which is why a width in single quotes is left as it is.
    static const std::regex widths(R"(stroke-width="[^"]*")");
    // Mostly fragments, so that random joins give half tags, unclosed quotes and split names. The
    // 2 and the underscore can follow an element's name and make it a different one.
    const std::vector<std::string> pieces{
        "<script", "</script",        "<use", "</use",    "<style", "</style ", ">",      " ",  "\t", "\n",
        "on",      "click",           "=",    "\"",       "'",      "href",     "xlink:", "/>", "a",  "-",
        ":",       "stroke-width=\"", "1",    "<filter2", "<image", "</image>", "_"};
    // The fixed seed and the plain remainder give the same markup on every run and standard
    // library; the results of a standard distribution may differ between libraries.
    std::mt19937 random(64);
    for (int round = 0; round < 3000; ++round) {
        std::string markup;
        const int count = 1 + int(random() % 24);
        for (int k = 0; k < count; ++k) markup += pieces[random() % pieces.size()];
        std::string expected = std::regex_replace(markup, active, "");
        expected = std::regex_replace(expected, reaching, "");
        expected = std::regex_replace(expected, widths, "stroke-width=\"1.5\"");
        const auto document = SavedIcon::document(icon(markup), Appearance::light, 44);
        ASSERT_TRUE(document);
        // Stops at the first difference and prints the markup that caused it.
        ASSERT_EQ(inner(*document), expected) << markup;
    }
}

TEST(SavedIconTest, HostileRecordsGiveASafePictureOrNone) {
    // A long element between its tags, and a long attribute value, are cut without running out of
    // stack.
    const std::string longScript = "<script>" + std::string(200 * 1024, 'a') + "</script><rect width=\"9\"/>";
    // 200 KiB is below the 256 KiB limit, so this tests the cut itself and not the refusal by
    // size. The rect keeps its width of 9, since only stroke-width is rewritten.
    const auto cut = SavedIcon::document(icon(longScript), Appearance::light, 44);
    ASSERT_TRUE(cut);
    EXPECT_EQ(inner(*cut), R"(<rect width="9"/>)");
    const std::string longHandler = "<path onclick=\"" + std::string(200 * 1024, 'b') + "\" d=\"M1 1\"/>";
    ASSERT_TRUE(SavedIcon::document(icon(longHandler), Appearance::light, 44));
    EXPECT_EQ(inner(*SavedIcon::document(icon(longHandler), Appearance::light, 44)), R"(<path d="M1 1"/>)");
    // Markup over 256 KiB draws nothing: the caller keeps its glyph.
    const std::string huge = "<script>" + std::string(1024 * 1024, 'c') + "</script>";
    // The size that counts is that of the stored markup: this one is refused although all of it is
    // a single script element that would be cut.
    EXPECT_FALSE(SavedIcon::document(icon(huge), Appearance::light, 44));
    EXPECT_FALSE(SavedIcon::render(icon(huge), Appearance::light, 44));
    // An injected colour never writes markup of its own; the script is gone either way.
    LibraryItem injected = icon(R"(<path stroke="currentColor" d="M1 1L9 9"/><script>x</script>)");
    // Written as it stands between the quotes of the stroke, this value would end the attribute
    // after red and start an onload.
    injected.makeRare().color = R"~(red" onload="alert(1))~";
    const auto picture = SavedIcon::render(injected, Appearance::dark, 44);
    const auto text = SavedIcon::document(injected, Appearance::dark, 44);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("onload"), std::string::npos);
    EXPECT_EQ(text->find("script"), std::string::npos);
    // The refused colour falls back to the ink of the dark appearance, and the icon is still
    // drawn.
    EXPECT_NE(text->find(R"(stroke="#EEEEEE")"), std::string::npos);
    EXPECT_TRUE(picture);
}

} // namespace
} // namespace roza
