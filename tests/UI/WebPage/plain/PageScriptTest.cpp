/*
 * Checks the script put into web pages as text, without running it in an engine. The CSS helpers
 * for lengths and colours come first, since the script test then looks for their output inside the
 * finished script. The last test tries the host pattern that decides where the watch rules apply.
 */
#include "UI/WebPage/plain/PageScript.h"

#include <gtest/gtest.h>

#include <regex>

namespace roza::WebPageRules {
namespace {

const CssColour thumb{0.4982, 0.4982, 0.4982, 0.35};
const CssColour hover{0.4982, 0.4982, 0.4982, 0.55};
const CssColour black{0, 0, 0, 1};

TEST(PageScript, lengthsAndColoursInCss) {
    // Halves round up, so 2.5 gives 3 while 2.4 gives 2. Colour channels do the same after
    // scaling: 0.5 × 255 = 127.5 becomes 128. Alpha is not scaled and keeps at least one decimal.
    EXPECT_EQ(cssPixels(2.5), "3px");
    EXPECT_EQ(cssPixels(10), "10px");
    EXPECT_EQ(cssPixels(2.4), "2px");
    EXPECT_EQ(cssColour({1, 1, 1, 1}), "rgba(255,255,255,1.0)");
    EXPECT_EQ(cssColour(thumb), "rgba(127,127,127,0.35)");
    EXPECT_EQ(cssColour({0, 0.5, 1, 0.5}), "rgba(0,128,255,0.5)");
    EXPECT_EQ(cssColour({0, 0, 0, 0.05}), "rgba(0,0,0,0.05)");
    EXPECT_EQ(cssColour({0, 0, 0, 0}), "rgba(0,0,0,0.0)");
}

TEST(PageScript, theScriptCarriesTheScrollbarRules) {
    const std::string script = pageScript(thumb, hover, black);
    for (const char* piece :
         {"width:10px;height:10px", "border:3px solid transparent", "background:rgba(127,127,127,0.35)",
          "background:rgba(127,127,127,0.55)", "::-webkit-scrollbar-corner{background:transparent}", "roza-scrollbar",
          "DOMContentLoaded"})
        EXPECT_NE(script.find(piece), std::string::npos) << piece;
    EXPECT_TRUE(script.starts_with("(function(){"));
    EXPECT_TRUE(script.ends_with("})();"));
    // The watch page's rules carry the black background.
    EXPECT_NE(script.find("background:rgba(0,0,0,1.0)!important"), std::string::npos);
}

TEST(PageScript, theWatchRulesApplyToYouTubeAndItsSubdomainsOnly) {
    // regex_match needs the whole host to fit, so text before the name without a dot fails, and so
    // does a further ending after it.
    const std::regex watchHost{std::string(kWatchHostPattern), std::regex::ECMAScript};
    const std::pair<const char*, bool> hosts[] = {
        {"youtube.com", true},     {"www.youtube.com", true},   {"m.youtube.com", true},
        {"notyoutube.com", false}, {"youtube.com.evil", false}, {"example.com", false},
    };
    for (const auto& [host, expected] : hosts) EXPECT_EQ(std::regex_match(host, watchHost), expected) << host;
}

} // namespace
} // namespace roza::WebPageRules
