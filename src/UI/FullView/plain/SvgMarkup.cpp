#include "UI/FullView/plain/SvgMarkup.h"

#include <array>
#include <vector>

namespace roza::SvgMarkup {

namespace {

// The classes of the patterns, as the ECMAScript grammar reads them over bytes.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isWord(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

constexpr std::array<std::string_view, 9> kActive = {"script", "style", "foreignObject", "iframe", "object",
                                                     "embed",  "image", "use",           "filter"};

// The first place at or after `from` where `needle` begins and `fits` holds, asked with `from` never
// going back: an answer stays good for every later `from` up to it, so the text is read once.
class Finder {
public:
    using Fits = bool (*)(std::string_view text, std::size_t at, std::size_t needle);
    Finder(std::string_view text, std::string needle, Fits fits = nullptr)
        : text_(text), needle_(std::move(needle)), fits_(fits) {}
    std::size_t next(std::size_t from) {
        if (asked_ && from >= searched_ && (found_ == std::string_view::npos || from <= found_)) return found_;
        asked_ = true;
        searched_ = from;
        found_ = text_.find(needle_, from);
        while (found_ != std::string_view::npos && fits_ && !fits_(text_, found_, needle_.size()))
            found_ = text_.find(needle_, found_ + 1);
        return found_;
    }

private:
    std::string_view text_;
    std::string needle_;
    Fits fits_;
    bool asked_ = false;
    std::size_t searched_ = 0;
    std::size_t found_ = std::string_view::npos;
};

// "</name" followed by white space and ">".
bool closes(std::string_view text, std::size_t at, std::size_t length) {
    std::size_t j = at + length;
    while (j < text.size() && isSpace(text[j])) ++j;
    return j < text.size() && text[j] == '>';
}

} // namespace

std::string withoutActiveElements(std::string_view text) {
    std::vector<Finder> closers;
    closers.reserve(kActive.size());
    for (std::string_view name : kActive) closers.emplace_back(text, "</" + std::string(name), closes);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t i = text.find('<');
    while (i != std::string_view::npos) {
        std::optional<std::size_t> end;
        for (std::size_t k = 0; k < kActive.size() && !end; ++k) {
            const std::string_view name = kActive[k];
            if (text.compare(i + 1, name.size(), name) != 0) continue;
            const std::size_t after = i + 1 + name.size();
            if (after < text.size() && isWord(text[after])) continue; // \b
            // The nearest closing tag of the name.
            if (const std::size_t at = closers[k].next(after); at != std::string_view::npos) {
                std::size_t j = at + 2 + name.size();
                while (isSpace(text[j])) ++j;
                end = j + 1;
            }
        }
        if (end) {
            out.append(text, copied, i - copied);
            copied = *end;
            i = text.find('<', *end);
        } else {
            i = text.find('<', i + 1);
        }
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

std::string withoutReachingAttributes(std::string_view text) {
    Finder doubleQuote(text, "\""), singleQuote(text, "'");
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
    // The end of a match starting with the white space at i, if one does.
    auto matchAt = [&](std::size_t i) -> std::optional<std::size_t> {
        std::size_t j = i + 1;
        if (text.compare(j, 2, "on") == 0) {
            std::size_t k = j + 2;
            while (k < text.size() && (isWord(text[k]) || text[k] == ':' || text[k] == '-')) ++k;
            if (k == j + 2) return std::nullopt;
            j = k;
        } else if (text.compare(j, 10, "xlink:href") == 0) {
            j += 10;
        } else if (text.compare(j, 4, "href") == 0) {
            j += 4;
        } else {
            return std::nullopt;
        }
        while (j < text.size() && isSpace(text[j])) ++j;
        if (at(j) != '=') return std::nullopt;
        ++j;
        while (j < text.size() && isSpace(text[j])) ++j;
        if (j >= text.size()) return std::nullopt;
        if (text[j] == '"') {
            if (const std::size_t close = doubleQuote.next(j + 1); close != std::string_view::npos) return close + 1;
        } else if (text[j] == '\'') {
            if (const std::size_t close = singleQuote.next(j + 1); close != std::string_view::npos) return close + 1;
        }
        if (isSpace(text[j]) || text[j] == '>') return std::nullopt;
        std::size_t k = j;
        while (k < text.size() && !isSpace(text[k]) && text[k] != '>') ++k;
        return k;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isSpace(text[i])) {
            ++i;
            continue;
        }
        if (const auto end = matchAt(i)) {
            out.append(text, copied, i - copied);
            copied = *end;
            i = *end;
        } else {
            ++i;
        }
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

std::optional<std::string> cleaned(std::string_view markup) {
    if (markup.size() > kMostBytes) return std::nullopt;
    // A cut joins the pieces around it, and they can spell what was cut ("<scr<script></script>ipt>"
    // is a script once the inner one is gone), so the cuts run again until nothing changes.
    std::string text(markup);
    for (int round = 0; round < kMostRounds; ++round) {
        std::string cut = withoutReachingAttributes(withoutActiveElements(text));
        if (cut == text) return text;
        text = std::move(cut);
    }
    return std::nullopt;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty()) return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace roza::SvgMarkup
