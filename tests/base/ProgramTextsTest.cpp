#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace roza {
namespace {

namespace fs = std::filesystem;

// --- every text the program shows ----------------------------------------------------------------------

// The words and key signs a person on this desktop should never read: the Mac and its keys, its
// computers, iCloud, the menu bar and the Finder.
const std::regex& macWord() {
    static const std::regex pattern(
        R"((^|[^A-Za-z])Mac([^A-Za-z']|'s|$)|macOS|MacBook|iCloud|[Mm]enu[ -][Bb]ar|Finder|⌘|⌥|⌃|⇧|⌫|⌦|⇥|⇪)");
    return pattern;
}

// The literals that may say them, each with why: (file under src, the literal).
const std::set<std::pair<std::string, std::string>>& allowedLiterals() {
    static const std::set<std::pair<std::string, std::string>> names = {
        // The web's own format: sites answer a browser they know.
        {"intake/LiveWeb.h", "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
                             "Version/17.0 "},

        // A word the settings search finds Cloud backup by: typed, never shown.
        {"UI/Settings/plain/SettingsEntry.cpp", "iCloud"},

        // The other computers the sync card's samples (the kit's stills) show.
        {"UI/Settings/plain/SyncSettingsRules.cpp", "MacBook Air"},
        {"UI/Settings/plain/SyncSettingsRules.cpp", "Oskel\\u2019s MacBook Pro"},
    };
    return names;
}

struct Literal {
    std::string text;
    int line = 0;
};

// The string literals of C++ source, comments and character literals passed over. Raw strings are
// read whole; adjacent literals stay apart.
std::vector<Literal> literalsOf(const std::string& source) {
    std::vector<Literal> out;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = source.size();
    auto countLines = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (source[k] == '\n') ++line;
    };
    while (i < n) {
        const char c = source[i];
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            const std::size_t end = source.find('\n', i);
            i = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const std::size_t end = source.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            countLines(i, stop);
            i = stop;
        } else if (c == '\'') {
            std::size_t k = i + 1;
            // A digit separator (1'000) is no character literal.
            if (i > 0 && std::isxdigit(static_cast<unsigned char>(source[i - 1]))) {
                ++i;
                continue;
            }
            while (k < n && source[k] != '\'') k += source[k] == '\\' ? 2 : 1;
            i = k + 1;
        } else if (c == '"') {
            Literal literal{{}, line};
            if (i > 0 && source[i - 1] == 'R') {
                const std::size_t open = source.find('(', i);
                const std::string close = ")" + source.substr(i + 1, open - i - 1) + "\"";
                const std::size_t end = source.find(close, open);
                literal.text = source.substr(open + 1, end - open - 1);
                countLines(i, end);
                i = end + close.size();
            } else {
                std::size_t k = i + 1;
                while (k < n && source[k] != '"') {
                    if (source[k] == '\\' && k + 1 < n) literal.text += source[k++];
                    literal.text += source[k++];
                }
                i = k + 1;
            }
            out.push_back(std::move(literal));
        } else {
            if (c == '\n') ++line;
            ++i;
        }
    }
    return out;
}

TEST(ProgramTextsTest, LiteralsAreReadOutOfSource) {
    const auto found = literalsOf("// \"not this\"\nf(\"one\", 'x', '\"', 1'000);\n/* \"nor\nthis\" */ "
                                  "g(h(\"two\"), R\"x(th\"ree)x\");");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].text, "one");
    EXPECT_EQ(found[0].line, 2);
    EXPECT_EQ(found[1].text, "two");
    EXPECT_EQ(found[2].text, "th\"ree");
    EXPECT_EQ(found[2].line, 4);
}

// The texts that said the Mac's words before, each refused when put back; this computer's words pass.
TEST(ProgramTextsTest, TheMacsWordsAreRefusedAndThisComputersPass) {
    for (const char* refused :
         {"Drop on the menu bar icon", "Menu bar", "Menu bar and startup", "Tab — under the menu bar icon",
          "Back up to iCloud or Google Drive and open your library on a second computer.", "this Mac",
          "Perrin's MacBook also uses this folder.", "Show in Finder", "Enter Full Screen ⌃⌘F", "on this Mac's disk"})
        EXPECT_TRUE(std::regex_search(std::string(refused), macWord())) << refused;
    for (const char* passed : {"Drop at the top of the screen", "Top edge", "Show icon in the tray", "this computer",
                               "Back up to the folder your sync app keeps", "Show in Folder", "Machine", "Macro",
                               "Ctrl+Alt+Super+K", "menuBarIcon", "icloud"})
        EXPECT_FALSE(std::regex_search(std::string(passed), macWord())) << passed;
}

// Every text of the program (menus, screens, Settings, notices, tooltips, key caps) says this
// computer's words: a Mac word is only allowed in a literal listed above. The self-tests' check names
// keep their own words.
TEST(ProgramTextsTest, NoTextOfTheProgramSaysTheMacsWords) {
    const fs::path sources = fs::path(ROZA_TEST_DATA) / ".." / ".." / "src";
    ASSERT_TRUE(fs::is_directory(sources)) << sources;
    std::vector<std::string> faults;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(sources)) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
        const std::string relative = fs::relative(path, sources).generic_string();
        if (relative.starts_with("selftest/")) continue;
        ++files;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        for (const Literal& literal : literalsOf(text.str())) {
            if (!std::regex_search(literal.text, macWord())) continue;
            if (allowedLiterals().count({relative, literal.text})) continue;
            faults.push_back(relative + ":" + std::to_string(literal.line) + ": \"" + literal.text + "\"");
        }
    }
    EXPECT_GT(files, 100u);
    std::string list;
    for (const auto& fault : faults) list += fault + "\n";
    EXPECT_TRUE(faults.empty()) << list;
}

} // namespace
} // namespace roza
