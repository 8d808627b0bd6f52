#pragma once

// One reading of a drag or paste pasteboard, made once, and the tests every drop surface uses to
// tell what a drag is. `DropSnapshot` is what a surface hands the drop importer: the reading, the
// browser extension's drag offer and the picture bytes the drag carried, written to a file.

#include "desktop/Pasteboard.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roza {

struct DropRead {
    std::vector<std::string> paths;
    std::optional<std::string> url;
    std::optional<std::string> urlName;
    std::optional<std::string> html;
    std::optional<std::string> text;
    std::vector<std::string> uris;
    std::vector<std::string> types;
    std::optional<std::vector<std::string>> rozaIds;

    bool operator==(const DropRead&) const = default;

    static constexpr std::string_view itemIdsType = Pasteboard::itemIdsType;
    static constexpr std::string_view urlNameType = Pasteboard::urlNameType;
    static constexpr std::string_view jpegType = Pasteboard::jpegType;

    // What a drag is.
    struct Items {
        std::vector<std::string> ids;
        bool operator==(const Items&) const = default;
    };
    struct Board {
        std::string name;
        bool operator==(const Board&) const = default;
    };
    struct Files {
        std::vector<std::string> paths;
        bool operator==(const Files&) const = default;
    };
    struct Outside {
        bool operator==(const Outside&) const = default;
    };
    struct Nothing {
        bool operator==(const Nothing&) const = default;
    };
    using Origin = std::variant<Items, Board, Files, Outside, Nothing>;

    // Reads the pasteboard; never writes and never fails.
    static DropRead fromPasteboard(const Pasteboard& pasteboard);

    Origin origin() const;
    bool hasContent() const;
    bool fromDesignApp() const;
    bool hasSomethingToSave() const;
    bool worthOffering() const;
    // The words of a drop that saved nothing.
    std::string nothingMessage() const;

    // The text when it is not blank after trimming white space and newlines, as it is.
    static std::optional<std::string> nonBlank(std::optional<std::string> text);
    // Whether the text, trimmed, begins "http://", "https://" or "data:image/".
    static bool isWebOrPictureAddress(std::string_view text);
    // The pieces of a text between line breaks (LF, CR, CRLF, VT, FF, NEL, LS, PS), empty ones dropped.
    static std::vector<std::string> lines(std::string_view text);
    // Trimmed of spaces and tabs only.
    static std::string trimmedOfSpaces(std::string_view text);
};

// The browser extension's offer for the drag in progress.
struct DropOffer {
    std::vector<std::string> urls;
    std::optional<std::string> html;
    std::optional<std::string> source;
    bool operator==(const DropOffer&) const = default;
};

struct DropSnapshot {
    DropRead read;
    std::optional<DropOffer> offer;
    std::optional<std::string> imagePath;

    // Reads the pasteboard; for a drop that is not of files, takes the bridge's pending offer and
    // writes the picture bytes the drag carried to a temporary file.
    static DropSnapshot fromPasteboard(const Pasteboard& pasteboard);
    // Writes the first of the TIFF, PNG and JPEG data to "roza-drag-<new id>/dragged-image.<ext>" in
    // the temporary folder; none when there is no picture data or the write fails.
    static std::optional<std::string> saveDraggedImage(const Pasteboard& pasteboard);
    // A snapshot of files alone, as if they had been dropped.
    static DropSnapshot ofFiles(std::vector<std::string> paths);
};

} // namespace roza
