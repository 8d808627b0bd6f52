/*
 * Checks which words of a text count as web links and how they are rewritten, in text order with
 * repeats kept.
 */
#include "boards/BoardImportFlow.h"

#include <gtest/gtest.h>

using namespace roza;

TEST(BoardImportFlowTest, linksInTextKeepsTheWebLinksInTextOrder) {
    struct Case {
        std::string text;
        std::vector<std::string> links;
    };
    // Bare www words gain https, a scheme is lowercased while the host keeps its case, and U+2028
    // and U+0085 split words as spaces do.
    const Case cases[] = {
        {"see http://a.example/x\nwww.b.example\tftp://c.example/ words",
         {"http://a.example/x", "https://www.b.example"}},
        {"HTTPS://A.example/C WWW.shout.example", {"https://A.example/C", "https://WWW.shout.example"}},
        {"just some words", {}},
        {"https:// http://a www.ab www.abc", {"https://www.abc"}},
        {"x\xE2\x80\xA8https://a.example/\xC2\x85https://a.example/", {"https://a.example/", "https://a.example/"}},
        {"", {}},
    };
    for (const Case& one : cases) EXPECT_EQ(BoardImportFlow::linksInText(one.text), one.links) << one.text;
}
