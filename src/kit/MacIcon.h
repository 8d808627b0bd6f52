#pragma once

// The kind of computer a row of the sync settings stands for, and its small picture. This machine's
// kind comes from what it says of itself (the device tree's model, the firmware's product name and
// chassis type, then its name); another machine's from its name. The pictures are six glyphs of our
// own, looked up by the names of the symbols they stand for.

#include "kit/design/IconDrawing.h"

#include <QColor>
#include <QFont>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QPainter;

namespace roza {

class MacKind {
public:
    enum Case : std::uint8_t { mini, laptop, iMac, studio, pro, other };

    constexpr MacKind(Case value) : value_(value) {}
    constexpr Case value() const { return value_; }
    constexpr bool operator==(const MacKind&) const = default;

    // What a machine tells of itself, each as its file reads (none when it cannot be read).
    struct Facts {
        std::optional<std::string> deviceTreeModel; // /proc/device-tree/model
        std::optional<std::string> productName;     // /sys/class/dmi/id/product_name
        std::optional<std::string> chassisType;     // /sys/class/dmi/id/chassis_type, an SMBIOS number
        std::optional<std::string> hostName;        // the machine's name
    };

    // The kind a model name or a computer name names, or none: the first of "macmini", "macbook",
    // "imac", "macstudio", "macpro" it holds, lower-cased and without spaces.
    static std::optional<MacKind> named(std::string_view text);
    // The kind an SMBIOS chassis type stands for, or none (other, unknown, or not a number).
    static std::optional<MacKind> ofChassis(std::string_view chassisType);
    // The kind the facts give: the device tree's model, the product name, the chassis type, then
    // the machine's name; `other` when none of them tells.
    static MacKind detect(const Facts& facts);
    // This machine's facts, read from its files.
    static Facts readFacts();
    // This machine's kind, worked out on first use and kept for the life of the process.
    static MacKind current();

    // The name of the symbol that pictures the kind.
    std::string_view symbol() const;

private:
    Case value_;
};

// Draws a symbol of our glyph table by name, at 0.78 of `size` centred in a square frame of `size`,
// its strokes heavier or lighter with the weight (the glyphs are drawn for medium). A name the table
// does not hold draws nothing. It takes no clicks and says nothing to assistive technologies.
struct SystemGlyph {
    std::string name;
    double size = 16;
    QFont::Weight weight = QFont::Medium;

    // The glyph of that symbol name, or none.
    static const IconDrawing* drawing(std::string_view name);
    // The square the glyph fills within a frame of `size` centred in `frame`.
    QRectF glyphRect(const QRectF& frame) const;
    void paint(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

// The picture of a kind: its symbol at medium weight in the secondary ink.
struct MacIcon {
    MacKind kind = MacKind::other;
    double size = 20;

    SystemGlyph glyph() const;
    void paint(QPainter& painter, const QRectF& frame) const;
};

} // namespace roza
