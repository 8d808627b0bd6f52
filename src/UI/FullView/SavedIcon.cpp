/*
 * Turns an item's stored path markup into a picture: document() cleans it, sets its stroke widths
 * and colours and wraps it in an outer svg element, renderDocument() rasterises that text, and
 * paintEvent() draws the image into the widget's square. A failing step answers nothing and the
 * later ones are skipped, so the widget then paints nothing. No picture is cached: the document is
 * built afresh at each paint.
 */
#include "UI/FullView/SavedIcon.h"

#include "kit/design/Colours.h"
#include "UI/FullView/plain/SvgMarkup.h"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace roza {

namespace {

// The view box is pasted into a quoted attribute, so a quote or angle bracket must not get
// through; digits, signs, points, exponents and spaces cannot end it.
constexpr std::string_view kViewBoxCharacters = "0123456789.-+eE ";

} // namespace

std::string SavedIcon::inkText(Appearance appearance) {
    const auto& ink = Colours::textPrimary.resolve(appearance);
    auto channel = [](double value) { return int(std::clamp(value, 0.0, 1.0) * 255); }; // toward zero
    // Exactly "#", six hex digits and the closing zero; a channel of 0.5 gives 127, written 7F.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", channel(ink.red), channel(ink.green), channel(ink.blue));
    return text;
}

namespace {

std::string viewBoxOf(const LibraryItem& item) {
    // A stored view box of only the allowed characters is written as it is, an empty one too.
    if (item.rare().viewBox && item.rare().viewBox->find_first_not_of(kViewBoxCharacters) == std::string::npos)
        return std::string(*item.rare().viewBox);
    return "0 0 24 24";
}

// Every stroke-width="..." given the icon's width.
std::string withStrokeWidths(std::string markup, const std::string& stroke) {
    static constexpr std::string_view kAttribute = "stroke-width=\"";
    const std::string replacement = std::string(kAttribute) + stroke + "\"";
    std::string out;
    out.reserve(markup.size());
    // Text between matches is copied and each old value skipped up to its closing quote: an old
    // width of 3 with a stroke of 2.0 comes out as 2.0.
    std::size_t copied = 0;
    std::size_t at = markup.find(kAttribute);
    while (at != std::string::npos) {
        const std::size_t close = markup.find('"', at + kAttribute.size());
        if (close == std::string::npos) break; // no closing quote: no later one matches either
        out.append(markup, copied, at - copied);
        out += replacement;
        copied = close + 1;
        at = markup.find(kAttribute, copied);
    }
    out.append(markup, copied, std::string::npos);
    return out;
}

std::optional<std::string> cleaned(const std::string& markup, const std::string& stroke, const std::string& colour) {
    // Cleaning comes first, so the two replacements work on what the cleaner let through; a
    // refusal ends the drawing.
    auto safe = SvgMarkup::cleaned(markup);
    if (!safe) return std::nullopt;
    return SvgMarkup::replaceAll(withStrokeWidths(std::move(*safe), stroke), "currentColor", colour);
}

} // namespace

bool SavedIcon::isColourValue(const std::string& word) {
    if (word == "currentColor") return true;
    // "#1234" passes and "#12345" does not; a lone "#" falls through to the letters test and fails
    // there.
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

SavedIcon::SavedIcon(LibraryItem item, double side, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), side_(side) {
    setFixedSize(int(side), int(side));
}

double SavedIcon::strokeWidth(const LibraryItem& item) {
    // Without a stored stroke the width is 1.5; a stored 10 is drawn as 4.0 and 0.1 as 0.5.
    return std::clamp(item.rare().stroke.value_or(1.5), 0.5, 4.0);
}

std::string SavedIcon::strokeText(double width) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, width).ptr;
    std::string out(text, end);
    // A whole width such as 2 comes out of to_chars as "2" and gets its fraction here: "2.0".
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::optional<std::string> SavedIcon::document(const LibraryItem& item, Appearance appearance, double side) {
    // An infinite or NaN side is refused here because the cast to an integer below would be
    // undefined.
    if (!item.rare().path || !std::isfinite(side)) return std::nullopt;
    const std::string ink = inkText(appearance);
    std::string mode = item.rare().color.value_or("currentColor");
    // A stored word that is no colour value falls back to the ink, as a missing one does.
    if (!isColourValue(mode)) mode = "currentColor";
    const auto inner =
        cleaned(std::string(*item.rare().path), strokeText(strokeWidth(item)), mode == "currentColor" ? ink : mode);
    if (!inner) return std::nullopt;
    return wrapped(viewBoxOf(item), ink, static_cast<long long>(side), *inner);
}

std::string SavedIcon::wrapped(const std::string& viewBox, const std::string& ink, long long side,
                               const std::string& markup) {
    const std::string whole = std::to_string(side);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + whole + "\" height=\"" + whole + "\" viewBox=\"" +
           viewBox + "\" fill=\"none\" color=\"" + ink + "\">" + markup + "</svg>";
}

std::optional<QImage> SavedIcon::render(const LibraryItem& item, Appearance appearance, double side) {
    const auto text = document(item, appearance, side);
    if (!text) return std::nullopt;
    return renderDocument(*text, side);
}

std::optional<QImage> SavedIcon::renderDocument(const std::string& text, double side) {
    QSvgRenderer renderer(QByteArray::fromStdString(text));
    const int pixels = std::max(1, int(side));
    if (!renderer.isValid()) return std::nullopt;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    // A new QImage's pixels are uninitialised, so they are cleared before the icon is drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    return image;
}

void SavedIcon::paintEvent(QPaintEvent*) {
    const Appearance appearance = Appearances::current();
    // Rendered in device pixels and shown in points: a side of 24 at a ratio of 2 is rendered 48
    // pixels wide.
    const auto image = render(item_, appearance, side_ * devicePixelRatioF());
    if (!image) return; // a clear square: the layout around it does not move
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, side_, side_), *image);
}

} // namespace roza
