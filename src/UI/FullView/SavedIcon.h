#pragma once

// Drawing a saved icon. Its markup came from anywhere, so it is never drawn as saved: every active
// or outside-reaching part is cut out, the stroke width is held to a sane range, and the icon is
// tinted in the window's ink for the light or dark appearance.

#include "kit/design/Appearance.h"
#include "library/LibraryItem.h"
#include "UI/FullView/plain/SvgMarkup.h"

#include <QImage>
#include <QWidget>

#include <optional>
#include <string>

namespace roza {

class SavedIcon : public QWidget {
public:
    SavedIcon(LibraryItem item, double side, QWidget* parent = nullptr);

    // Markup longer than this draws nothing: the tile or view keeps its fallback.
    static constexpr std::size_t kMostMarkupBytes = SvgMarkup::kMostBytes;

    // The safe SVG document of the icon for one appearance in a square of `side` points; nothing
    // when the item has no drawing or its markup is longer than kMostMarkupBytes.
    static std::optional<std::string> document(const LibraryItem& item, Appearance appearance, double side);
    // The icon drawn `side` × `side` pixels (transparent around it); nothing when the item has no
    // drawing or the document does not draw.
    static std::optional<QImage> render(const LibraryItem& item, Appearance appearance, double side);

    // The pieces of the document, for other drawings of an icon: the appearance's ink as "#RRGGBB",
    // whether a stored colour is a colour value ("#" and 3, 4, 6 or 8 hex digits, a colour name, or
    // currentColor; anything else could close the attribute it lands in), the outer element round
    // cleaned markup, and a document drawn `side` × `side` pixels.
    static std::string inkText(Appearance appearance);
    static bool isColourValue(const std::string& word);
    static std::string wrapped(const std::string& viewBox, const std::string& ink, long long side,
                               const std::string& markup);
    static std::optional<QImage> renderDocument(const std::string& text, double side);

    // The stroke width an icon is drawn with, and the shortest decimal text of it with a fraction.
    static double strokeWidth(const LibraryItem& item);
    static std::string strokeText(double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryItem item_;
    double side_;
};

} // namespace roza
