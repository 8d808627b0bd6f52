#pragma once

// A pasteboard over Qt's drag data: a drop's own QMimeData, or the clipboard's. It answers in the
// pasteboard's own terms (items, types as identifiers, strings, data) through one table from MIME
// types to type identifiers:
//
//   text/uri-list        file addresses: one item each with "public.file-url";
//                        other addresses: one item each with "public.url"
//   text/x-moz-url       an item with "public.url" and "public.url-name" (address, then its name)
//   text/html            "public.html"
//   text/plain           "public.utf8-plain-text"
//   image/png            "public.png"
//   image/jpeg           "public.jpeg"
//   image/tiff           "public.tiff"
//   kItemIdsMime         "com.gantrelle.roza.native.ids", the program's own item ids
//
// Any other MIME type is listed under its own name. Texts are read when the pasteboard is made;
// picture data only when asked for, from the QMimeData, which must outlive the pasteboard.
//
// Written the other way (`mimeData`), items become one QMimeData through the same table: every
// item's file address or address is one line of text/uri-list, the addresses with names also go to
// text/x-moz-url, the plain texts are joined by line feeds, and any other type is written once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QMimeData;

namespace roza {

class Pasteboard {
public:
    // The type identifiers of the table.
    static constexpr std::string_view fileURLType = "public.file-url";
    static constexpr std::string_view urlType = "public.url";
    static constexpr std::string_view urlNameType = "public.url-name";
    static constexpr std::string_view htmlType = "public.html";
    static constexpr std::string_view stringType = "public.utf8-plain-text";
    static constexpr std::string_view pngType = "public.png";
    static constexpr std::string_view jpegType = "public.jpeg";
    static constexpr std::string_view tiffType = "public.tiff";
    static constexpr std::string_view itemIdsType = "com.gantrelle.roza.native.ids";
    // The MIME type under which the program's own item ids travel (a JSON array of ids).
    static constexpr std::string_view kItemIdsMime = "application/x-roza-native-ids";

    // A pasteboard of nothing.
    Pasteboard() = default;
    // The pasteboard of a drag's or the clipboard's data; none gives the empty pasteboard.
    explicit Pasteboard(const QMimeData* data);
    // The clipboard's pasteboard, valid until the clipboard changes; while a named board is in use,
    // that board's instead.
    static Pasteboard general();
    // From now on the general pasteboard is a board of this process's own under that name, and the
    // desktop's clipboard is neither read nor written (a scripted sweep's safety).
    static void useNamedBoard(const std::string& name);
    // Empties the clipboard and puts these addresses (absolute URL texts) on it, one item each, with
    // their text, one a line, for pasting as words.
    static void writeGeneralURLs(const std::vector<std::string>& urls);
    // Empties the clipboard and puts this plain text on it.
    static void writeGeneralText(const std::string& text);
    // Counts every change of the general pasteboard from the first call on: the clipboard's changes
    // (this program's writes and other programs'), or the writes to the named board while one is in use.
    static std::uint64_t changeCount();

    // Every type present, as identifiers, in the order of the data's formats, without repeats.
    const std::vector<std::string>& types() const { return types_; }
    bool hasType(std::string_view type) const;

    std::size_t itemCount() const { return items_.size(); }
    // The string an item holds for a type, as read.
    std::optional<std::string> itemString(std::size_t item, std::string_view type) const;
    // The pasteboard's string for a type: the first item's that holds one.
    std::optional<std::string> string(std::string_view type) const;
    // The bytes of a type (picture data, the program's own ids, the strings as UTF-8); none when the
    // type is missing.
    std::optional<std::string> data(std::string_view type) const;

    // One item to write: texts under type identifiers, in order.
    struct Written {
        std::vector<std::pair<std::string, std::string>> strings;
        std::optional<std::string> string(std::string_view type) const;
    };
    // The data of items written to a drag or the clipboard.
    static std::unique_ptr<QMimeData> mimeData(const std::vector<Written>& items);
    // Empties the clipboard and puts these items on it.
    static void writeGeneral(const std::vector<Written>& items);

    // The MIME type behind an identifier of the table (the identifier itself for any other type).
    static std::string mimeFor(std::string_view type);
    // The identifier of a MIME type.
    static std::string typeFor(std::string_view mime);

private:
    struct Item {
        std::vector<std::pair<std::string, std::string>> strings; // identifier, text
    };

    const QMimeData* data_ = nullptr;
    std::vector<std::string> types_;
    std::vector<Item> items_;
};

} // namespace roza
