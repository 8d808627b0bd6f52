// The icon markup cuts: the cases they are written for, the same results as the two patterns on
// tricky markup, and hostile markup of the largest size drawn.

#include "UI/FullView/plain/SvgMarkup.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace roza;

namespace {

const std::regex kActive(R"(<(script|style|foreignObject|iframe|object|embed|image|use|filter)\b[\s\S]*?</\1\s*>)");
const std::regex kReaching(R"re(\s(on[\w:-]+|(xlink:)?href)\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))re");

} // namespace

TEST(SvgMarkupTest, TheCasesTheCutsAreFor) {
    struct Case {
        std::string markup;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {R"x(<script>alert(1)</script><path d="M0 0"/>)x", R"x(<path d="M0 0"/>)x"},
        {R"x(<SCRIPT>alert(1)</SCRIPT><path/>)x", R"x(<SCRIPT>alert(1)</SCRIPT><path/>)x"},
        {R"x(<rect onclick="go()" width="4"/>)x", R"x(<rect width="4"/>)x"},
        {R"x(<a href="x"><a xlink:href='y'><a href=z>)x", R"x(<a><a><a>)x"},
        {R"x(<use href="#other"/>)x", R"x(<use/>)x"},
        {R"x(<style>a{}</style ><g/>)x", R"x(<g/>)x"},
        {R"x(<image>x</image><image>y</image>)x", ""},
        {R"x(<user>x</user>)x", R"x(<user>x</user>)x"},      // \b: "user" is not "use"
        {R"x(<use>one</use><use>two</use>)x", ""},           // the nearest closing tag, twice
        {R"x(<filter id="f"><x/></filter  >tail)x", "tail"}, // white space before ">"
        {"<g on-x:y=1 onload = 'a' ok=\"1\">", "<g ok=\"1\">"},
        {"<g\nhref=\"a\"\thref='b'>", "<g>"},
    };
    for (const Case& c : cases) {
        const auto cut = SvgMarkup::cleaned(c.markup);
        ASSERT_TRUE(cut) << c.markup;
        EXPECT_EQ(*cut, c.kept) << c.markup;
    }
}

TEST(SvgMarkupTest, TheCutsMatchWhatThePatternsMatch) {
    const std::vector<std::string> markups = {
        "<use><use>a</use>b</use>",
        "<use</use>",
        "<usex></use><use ></use>",
        "<script>never closed",
        "<script></scrip></script >x",
        "<scriptx></script><script\n></script\t\n>",
        R"x(<a href="unclosed >)x",
        R"x(<a href='unclosed >)x",
        R"x(<a href=  >)x",
        R"x(<a href="" onx=''>)x",
        R"x( href="a" href="b")x",
        R"x(<a on="x"><a onclick=>)x",
        R"x(<a xlink:hrefx="1" xlink:href = "2">)x",
        "<image/><image></image >",
        R"x(<g onclick="a" href="b"/><use href="c">d</use>)x",
        "  ",
        "",
    };
    for (const std::string& markup : markups) {
        const std::string expected = std::regex_replace(std::regex_replace(markup, kActive, ""), kReaching, "");
        EXPECT_EQ(SvgMarkup::cleaned(markup), std::optional<std::string>(expected)) << markup;
    }
}

TEST(SvgMarkupTest, WhatACutJoinsIsCutToo) {
    // Pieces around a cut that join into an element or an attribute the cuts remove.
    const std::vector<std::string> markups = {
        "<scr<script>x</script>ipt>alert(1)</script>",
        R"x(<ima<use></use>ge xlink:href="/local/file.png" width="24" height="24"/>)x",
        R"x(<image xlink:hr<style></style>ef="/local/file.png"/>)x",
        R"x(<scr onx="1"ipt>alert(1)</script>)x",
        R"x(<image x<filter></filter>link:href="/local/file.png"/>)x",
        R"x(<image xlink:hr onx="1"ef="/local/file.png"/>)x",
        "<scr<scr<script></script>ipt></script>ipt>alert(1)</script>",
    };
    for (const std::string& markup : markups) {
        const auto cut = SvgMarkup::cleaned(markup);
        ASSERT_TRUE(cut) << markup;
        EXPECT_FALSE(std::regex_search(*cut, kActive)) << markup << " gave " << *cut;
        EXPECT_FALSE(std::regex_search(*cut, kReaching)) << markup << " gave " << *cut;
        EXPECT_EQ(SvgMarkup::cleaned(*cut), cut) << markup;
    }
    // Markup that spells a new cut round after round is built to smuggle one: it is not drawn.
    std::string nested = "<script></script>";
    for (int depth = 0; depth < 2; ++depth) nested = "<scr" + nested + "ipt></script>";
    EXPECT_EQ(SvgMarkup::cleaned(nested), std::optional<std::string>(""));
    for (int depth = 2; depth < SvgMarkup::kMostRounds; ++depth) nested = "<scr" + nested + "ipt></script>";
    EXPECT_FALSE(SvgMarkup::cleaned(nested));
}

TEST(SvgMarkupTest, HostileMarkupIsCutWithoutDeepWorkAndTooMuchIsNotDrawn) {
    // Unclosed openings, unclosed quotes and long attribute names: what makes the patterns' engine
    // go quadratic or deep.
    std::string hostile;
    while (hostile.size() < 200 * 1024) hostile += R"x(<use <script x href=" onlong)x" + std::string(40, 'a') + " ";
    const auto cut = SvgMarkup::cleaned(hostile);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->find("href"), std::string::npos);
    EXPECT_NE(cut->find("<use"), std::string::npos);

    EXPECT_TRUE(SvgMarkup::cleaned(std::string(SvgMarkup::kMostBytes, ' ')));
    EXPECT_FALSE(SvgMarkup::cleaned(std::string(SvgMarkup::kMostBytes + 1, ' ')));
}
