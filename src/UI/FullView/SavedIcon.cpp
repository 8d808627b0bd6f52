#include "UI/FullView/SavedIcon.h"

#include "design/Colours.h"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace roza {

namespace {

constexpr std::string_view kViewBoxCharacters = "0123456789.-+eE ";

std::string inkText(Appearance appearance) {
    const auto& ink = Colours::textPrimary.resolve(appearance);
    auto channel = [](double value) { return int(std::clamp(value, 0.0, 1.0) * 255); }; // toward zero
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(ink.red), channel(ink.green), channel(ink.blue));
    return text;
}

std::string viewBoxOf(const LibraryItem& item) {
    if (item.viewBox && !item.viewBox->empty() &&
        item.viewBox->find_first_not_of(kViewBoxCharacters) == std::string::npos)
        return *item.viewBox;
    return "0 0 24 24";
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The cleaning passes below each do what one regular expression does, read left to right with the
// matches replaced, but in time that grows with the markup's length and with no recursion: the
// library's regular expressions recurse once per character they match, which a long element or
// attribute value turns into a stack overflow.

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isWord(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// <(script|style|foreignObject|iframe|object|embed|image|use|filter)\b[\s\S]*?</\1\s*> removed: each
// such element with everything up to its own first closing tag.
std::string withoutActiveElements(std::string_view text) {
    static constexpr std::array<std::string_view, 9> names{"script", "style", "foreignObject", "iframe", "object",
                                                           "embed",  "image", "use",           "filter"};
    constexpr std::size_t none = std::string_view::npos;
    // Per name, the first whole closing tag found at or after `from`: [start, end), start none when
    // there is no closing tag after `from`. Searches go left to right, so each is reused until passed.
    struct Closer {
        std::size_t from = none, start = none, end = none;
    };
    std::array<Closer, names.size()> closers{};
    const auto closerFrom = [&](std::size_t k, std::size_t from) -> const Closer& {
        Closer& kept = closers[k];
        if (kept.from != none && kept.from <= from && (kept.start == none || kept.start >= from)) return kept;
        const std::string tag = "</" + std::string(names[k]);
        kept = {from, none, none};
        for (std::size_t at = text.find(tag, from); at != none; at = text.find(tag, at + 1)) {
            std::size_t end = at + tag.size();
            while (end < text.size() && isSpace(text[end])) ++end;
            if (end < text.size() && text[end] == '>') {
                kept.start = at;
                kept.end = end + 1;
                break;
            }
        }
        return kept;
    };
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find('<'); at != none; at = text.find('<', at)) {
        std::size_t next = at + 1;
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (text.substr(at + 1, names[k].size()) != names[k]) continue;
            const std::size_t after = at + 1 + names[k].size();
            if (after < text.size() && isWord(text[after])) break; // no word boundary: no other name fits
            const Closer& closer = closerFrom(k, after);
            if (closer.start == none) break;
            out.append(text.substr(copied, at - copied));
            copied = next = closer.end;
            break;
        }
        at = next;
    }
    out.append(text.substr(copied));
    return out;
}

// \s(on[\w:-]+|(xlink:)?href)\s*=\s*("[^"]*"|'[^']*'|[^\s>]+) removed: every event handler and every
// href or xlink:href attribute, with the one blank before its name.
std::string withoutReachingAttributes(std::string_view text) {
    constexpr std::size_t none = std::string_view::npos;
    const std::size_t lastDouble = text.rfind('"'), lastSingle = text.rfind('\'');
    // The end of the attribute whose name starts at `at`, none when none starts there.
    const auto attributeEnd = [&](std::size_t at) -> std::size_t {
        std::size_t k = at;
        if (text.substr(at, 2) == "on") {
            k = at + 2;
            while (k < text.size() && (isWord(text[k]) || text[k] == ':' || text[k] == '-')) ++k;
            if (k == at + 2) return none;
        } else if (text.substr(at, 10) == "xlink:href") {
            k = at + 10;
        } else if (text.substr(at, 4) == "href") {
            k = at + 4;
        } else {
            return none;
        }
        while (k < text.size() && isSpace(text[k])) ++k;
        if (k >= text.size() || text[k] != '=') return none;
        ++k;
        while (k < text.size() && isSpace(text[k])) ++k;
        if (k >= text.size()) return none;
        if (text[k] == '"' && lastDouble != none && lastDouble > k) return text.find('"', k + 1) + 1;
        if (text[k] == '\'' && lastSingle != none && lastSingle > k) return text.find('\'', k + 1) + 1;
        std::size_t end = k;
        while (end < text.size() && !isSpace(text[end]) && text[end] != '>') ++end;
        return end == k ? none : end;
    };
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (isSpace(text[at])) {
            if (const std::size_t end = attributeEnd(at + 1); end != none) {
                out.append(text.substr(copied, at - copied));
                copied = at = end;
                continue;
            }
        }
        ++at;
    }
    out.append(text.substr(copied));
    return out;
}

// stroke-width="[^"]*" replaced by stroke-width="<stroke>".
std::string withStrokeWidth(std::string_view text, const std::string& stroke) {
    constexpr std::string_view opening = "stroke-width=\"";
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find(opening); at != std::string_view::npos; at = text.find(opening, copied)) {
        const std::size_t close = text.find('"', at + opening.size());
        if (close == std::string_view::npos) break;
        out.append(text.substr(copied, at - copied)).append("stroke-width=\"").append(stroke).append("\"");
        copied = close + 1;
    }
    out.append(text.substr(copied));
    return out;
}

std::string cleaned(const std::string& markup, const std::string& stroke, const std::string& colour) {
    return replaceAll(withStrokeWidth(withoutReachingAttributes(withoutActiveElements(markup)), stroke), "currentColor",
                      colour);
}

// A colour value the markup may take: "#" and hex digits, a colour name, or currentColor. Anything else
// could close the attribute it lands in and carry markup of its own.
bool isColourValue(const std::string& word) {
    if (word == "currentColor") return true;
    if (word.size() >= 2 && word[0] == '#') {
        const std::size_t digits = word.size() - 1;
        return (digits == 3 || digits == 4 || digits == 6 || digits == 8) &&
               word.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    }
    if (word.empty() || word.size() > 32) return false;
    if (!std::all_of(word.begin(), word.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }))
        return false;
    return QColor::isValidColorName(QString::fromStdString(word));
}

} // namespace

SavedIcon::SavedIcon(LibraryItem item, double side, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), side_(side) {
    setFixedSize(int(side), int(side));
}

double SavedIcon::strokeWidth(const LibraryItem& item) { return std::clamp(item.stroke.value_or(1.5), 0.5, 4.0); }

std::string SavedIcon::strokeText(double width) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, width).ptr;
    std::string out(text, end);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::optional<std::string> SavedIcon::document(const LibraryItem& item, Appearance appearance, double side) {
    if (!item.path || item.path->size() > kMostMarkupBytes || !std::isfinite(side)) return std::nullopt;
    const std::string ink = inkText(appearance);
    std::string mode = item.color.value_or("currentColor");
    if (!isColourValue(mode)) mode = "currentColor";
    const std::string whole = std::to_string(static_cast<long long>(side));
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + whole + "\" height=\"" + whole + "\" viewBox=\"" +
           viewBoxOf(item) + "\" fill=\"none\" color=\"" + ink + "\">" +
           cleaned(*item.path, strokeText(strokeWidth(item)), mode == "currentColor" ? ink : mode) + "</svg>";
}

std::optional<QImage> SavedIcon::render(const LibraryItem& item, Appearance appearance, double side) {
    const auto text = document(item, appearance, side);
    if (!text) return std::nullopt;
    QSvgRenderer renderer(QByteArray::fromStdString(*text));
    const int pixels = std::max(1, int(side));
    if (!renderer.isValid()) return std::nullopt;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

void SavedIcon::paintEvent(QPaintEvent*) {
    const Appearance appearance = Appearances::current();
    const auto image = render(item_, appearance, side_ * devicePixelRatioF());
    if (!image) return; // a clear square: the layout around it does not move
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, side_, side_), *image);
}

} // namespace roza
