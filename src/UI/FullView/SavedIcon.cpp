#include "UI/FullView/SavedIcon.h"

#include "design/Colours.h"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>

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

std::string cleaned(std::string markup, const std::string& stroke, const std::string& colour) {
    static const std::regex active(
        R"(<(script|style|foreignObject|iframe|object|embed|image|use|filter)\b[\s\S]*?</\1\s*>)");
    static const std::regex reaching(R"re(\s(on[\w:-]+|(xlink:)?href)\s*=\s*("[^"]*"|'[^']*'|[^\s>]+))re");
    static const std::regex widths(R"(stroke-width="[^"]*")");
    markup = std::regex_replace(markup, active, "");
    markup = std::regex_replace(markup, reaching, "");
    markup = std::regex_replace(markup, widths, "stroke-width=\"" + stroke + "\"");
    return replaceAll(std::move(markup), "currentColor", colour);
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
    if (!item.path || !std::isfinite(side)) return std::nullopt;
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
