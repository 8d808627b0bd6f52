// How a question is read before it is sent: its plain text, the time span it names and its mode.

#include "base/Text.h"
#include "chat/Chat.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

namespace roza {

namespace {

// Each phrase must be spelled the way plainText leaves a question: lower case, a straight
// apostrophe, single spaces, no other marks. A phrase is matched from the start of a word but may
// end inside one, so "summar" covers "summary" and "summarize". The space after "count " closes
// the word: "count my fonts" matches and "country houses" does not.
constexpr std::array<std::string_view, 39> kFactPhrases = {
    "how many",       "how much",           "number of",         "count ",        "summar",
    "overview",       "what did i save",    "what have i saved", "what i saved",  "did i save",
    "have i saved",   "i've saved",         "did i add",         "have i added",  "my library",
    "this board",     "current board",      "my boards",         "which board",   "what boards",
    "which boards",   "what kind",          "what kinds",        "what's in",     "what is in",
    "what do i have", "what have i got",    "most saved",        "biggest board", "largest board",
    "saved recently", "saved lately",       "recently saved",    "latest save",   "newest save",
    "oldest save",    "last thing i saved", "how big",           "stats"};

// These begin like a search but ask for an explanation or for something outside the library.
// questionMode must test them before the verbs and search phrases below, or "show me how to kern"
// would become a search through "show".
constexpr std::array<std::string_view, 5> kGeneralPhrases = {"show me how", "show me what you", "find out",
                                                             "search the web", "search online"};

// Compared with the whole first word only, so "find" counts in "find red posters" but not in "did
// you find it".
constexpr std::array<std::string_view, 6> kSearchVerbs = {"show", "find", "search", "display", "open", "fetch"};

// Found anywhere in the question, at the start of a word. "do i have a " ends in a space so that
// it does not also take in words that merely begin with an a, as in "do i have all".
constexpr std::array<std::string_view, 32> kSearchPhrases = {
    "show me",        "find me",       "pictures of",   "photos of",     "images of",     "examples of",
    "looking for",    "do i have any", "do i have a ",  "can you find",  "can you show",  "could you find",
    "could you show", "let me see",    "i want to see", "anything with", "anything from", "anything about",
    "anything that",  "any pictures",  "any photos",    "any images",    "any fonts",     "any icons",
    "any videos",     "any links",     "any posters",   "where is my",   "where are my",  "where's my",
    "pull up",        "bring up"};

// Consulted last, and only for a question of at most four words without a question mark at its
// end. A first word from this list marks small talk or a request to the model: "thanks a lot" is
// general, while "blue logos" goes on to be a search.
constexpr std::array<std::string_view, 77> kChatWords = {
    "what",      "what's",    "whats",   "why",    "how",     "who",       "when",    "where",  "which", "can",
    "could",     "would",     "should",  "is",     "are",     "do",        "does",    "did",    "will",  "tell",
    "explain",   "write",     "make",    "create", "draft",   "translate", "help",    "hi",     "hello", "hey",
    "yo",        "thanks",    "thank",   "thx",    "ok",      "okay",      "yes",     "no",     "nope",  "yeah",
    "sure",      "cool",      "nice",    "great",  "good",    "morning",   "evening", "please", "i",     "i'm",
    "im",        "you",       "your",    "give",   "suggest", "describe",  "compare", "define", "list",  "name",
    "summarize", "summarise", "rewrite", "fix",    "check",   "who's",     "it",      "that",   "this",  "and",
    "but",       "so",        "why's",   "let's",  "lets",    "wow",       "lol"};

// Compares whole entries, so unlike hasPhrase it does not accept a word that merely begins with
// one of them.
template <std::size_t N> bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// s holds the phrase at the start of one of its words.
template <std::size_t N> bool hasPhrase(const std::string& s, const std::array<std::string_view, N>& phrases) {
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) {
        // The space in front ties the phrase to a word start. It can match the first word too
        // because the callers put a space before the whole text.
        std::string marked = " ";
        marked += phrase;
        return s.find(marked) != std::string::npos;
    });
}

// The apostrophe is kept so that "what's" and "i've" stay single words, as the lists above spell
// them.
bool keptScalar(Scalar c) { return c == '\'' || isLetterOrNumber(c); }

// A whole number of 1 to 999 in ASCII digits, leading zeros allowed.
std::optional<int> dayCount(std::string_view word) {
    // all_of is true for an empty word, so emptiness needs its own test.
    if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Leading zeros are left out of the length test: "007" has one digit that counts and gives 7,
    // "000" has none and gives nothing, and "1000" is refused for its four digits. At most three
    // digits reach the sum below, so it cannot overflow.
    const std::size_t first = word.find_first_not_of('0');
    if (first == std::string_view::npos) return std::nullopt;
    if (word.size() - first > 3) return std::nullopt;
    int n = 0;
    for (char c : word.substr(first)) n = n * 10 + (c - '0');
    return n >= 1 && n <= 999 ? std::optional<int>(n) : std::nullopt;
}

double nowMillis() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

// Lowers the text, turns the curly apostrophe into the straight one, keeps letters, numbers and
// apostrophes, and makes one space of each run of anything else between them. "Show me: RED,
// posters!" becomes "show me red posters". Text without a kept character gives an empty string.
std::string Chat::plainText(std::string_view text) {
    const std::string lower = replacingAll(fullLowercased(text), "\u2019", "'");
    std::string out;
    bool gap = false;
    const auto keep = [&](std::string_view character) {
        // The space is written only when another kept character arrives, so the result has none at
        // its start or end.
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += character;
    };
    if (!hasNonAscii(lower)) {
        // Every ASCII character is a cluster of its own but CR LF, and neither of those is kept.
        for (std::size_t at = 0; at < lower.size(); ++at) {
            if (keptScalar(static_cast<unsigned char>(lower[at])))
                keep(std::string_view(lower).substr(at, 1));
            else
                gap = true;
        }
        return out;
    }
    std::size_t start = 0;
    for (std::size_t end : characterEnds(lower)) {
        std::size_t first = start;
        // A cluster is judged by its first scalar and then kept or dropped whole, so a letter
        // takes its combining marks along.
        if (keptScalar(decodeUtf8At(lower, first)))
            keep(std::string_view(lower).substr(start, end - start));
        else
            gap = true;
        start = end;
    }
    return out;
}

// The tests run in a fixed order and the first span named wins: a question with both "today" and
// "last month" gives today. A span that includes today ends at the start of tomorrow. When the
// calendar cannot work out a needed day, the answer is no span at all, except where a start falls
// back to today.
std::optional<TimeSpan> Chat::timeSpan(std::string_view question, double now, const Calendar& calendar) {
    const std::string plain = plainText(question);
    // The added spaces let a word at either end match as a whole word. "today's" keeps its
    // apostrophe and therefore does not match " today ".
    const std::string s = " " + plain + " ";
    const auto has = [&](std::string_view part) { return s.find(part) != std::string::npos; };
    const std::optional<double> today = calendar.startOfDay(now);
    if (!today) return std::nullopt;
    const std::optional<double> tomorrow = calendar.addingDays(*today, 1);
    if (!tomorrow) return std::nullopt;
    // Counted back from tomorrow, so today is one of the days: 1 gives today alone, and 7 gives
    // today and the six days before it.
    const auto back = [&](int days) { return calendar.addingDays(*tomorrow, -days); };

    if (has(" today ")) return TimeSpan{*today, *tomorrow, "today"};
    if (has(" yesterday ")) {
        if (const auto from = calendar.addingDays(*today, -1)) return TimeSpan{*from, *today, "yesterday"};
        return std::nullopt;
    }
    const std::vector<std::string_view> words = splitNonEmpty(plain, ' ');
    // Looks for three words in a row such as "last 30 days". The bound is written as k + 2 because
    // subtracting from the size would wrap around for fewer than three words.
    for (std::size_t k = 0; k + 2 < words.size(); ++k) {
        if (words[k] != "last" && words[k] != "past") continue;
        const std::optional<int> n = dayCount(words[k + 1]);
        if (!n || words[k + 2].substr(0, 3) != "day") continue;
        if (const auto from = back(*n))
            return TimeSpan{*from, *tomorrow, "in the last " + std::to_string(*n) + " days"};
        return std::nullopt;
    }
    if (has(" this week ")) return TimeSpan{calendar.startOfWeek(now).value_or(*today), *tomorrow, "this week"};
    // A rolling span of seven days that includes today, not the calendar week before this one;
    // "last 7 days" gives the same span and label.
    if (has(" last week ") || has(" past week ")) {
        if (const auto from = back(7)) return TimeSpan{*from, *tomorrow, "in the last 7 days"};
        return std::nullopt;
    }
    // Serves both month spans: it starts this month and ends the last one. Asked on 15 March,
    // "last month" runs from 1 February to 1 March.
    const double monthStart = calendar.startOfMonth(now).value_or(*today);
    if (has(" this month ")) return TimeSpan{monthStart, *tomorrow, "this month"};
    if (has(" last month ") || has(" past month ")) {
        if (const auto from = calendar.addingMonths(monthStart, -1)) return TimeSpan{*from, monthStart, "last month"};
        return std::nullopt;
    }
    return std::nullopt;
}

Chat::QuestionMode Chat::questionMode(std::string_view question) {
    return questionMode(question, nowMillis(), Calendar::current());
}

// The rules run from the most telling to the weakest and the first match decides, so moving one
// changes the mode of questions that fit several.
Chat::QuestionMode Chat::questionMode(std::string_view question, double now, const Calendar& calendar) {
    const std::string plain = plainText(question);
    const std::string s = " " + plain + " ";
    const std::vector<std::string_view> words = splitNonEmpty(plain, ' ');
    // A question of marks alone, such as "?!", ends here; the calls of words.front() below rely on
    // that.
    if (words.empty()) return QuestionMode::general;
    if (hasPhrase(s, kFactPhrases)) return QuestionMode::facts;
    // A time span is not enough by itself: a word beginning with "save" or "add" must be there
    // too. "Posters added this week" asks for facts, while "posters from this week" goes on to the
    // rules below.
    if (timeSpan(question, now, calendar) && std::any_of(words.begin(), words.end(), [](std::string_view word) {
            return word.substr(0, 4) == "save" || word.substr(0, 3) == "add";
        }))
        return QuestionMode::facts;
    if (hasPhrase(s, kGeneralPhrases)) return QuestionMode::general;
    if (listed(kSearchVerbs, words.front())) return QuestionMode::search;
    if (hasPhrase(s, kSearchPhrases)) return QuestionMode::search;
    // The question mark is looked up in the original text because plainText has dropped it. "Red
    // posters?" is therefore general, and "red posters" can still be a search.
    const std::string whole = trimmed(question);
    if (words.size() > 4 || (!whole.empty() && whole.back() == '?')) return QuestionMode::general;
    if (listed(kChatWords, words.front())) return QuestionMode::general;
    // What is left is one to four words with no chat word in front, such as "blue logos", taken as
    // the things to look for.
    return QuestionMode::search;
}

} // namespace roza
