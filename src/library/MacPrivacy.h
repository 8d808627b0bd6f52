#pragma once

// Telling the user that the program is kept out of a folder, in words that name the place, and how
// to let it in on this desktop.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

struct MacPrivacy {
    MacPrivacy() = delete;

    enum class Pane { filesAndFolders, fullDisk };

    // What a folder needs.
    struct Need {
        std::string name;                  // the place inside sentences ("Dropbox", "that folder")
        Pane pane = Pane::fullDisk;        // where the permission is granted
        std::optional<std::string> toggle; // the switch's label, when it differs from the name
        bool operator==(const Need&) const = default;
    };

    // The words of one request for access, put together by its callers.
    struct Ask {
        Need need;
        std::string askDetail;
        std::string askButton;
        std::string refusedButton;
        bool operator==(const Ask&) const = default;
    };

    // True when the folder exists, is a folder, and the system refuses to list it.
    static bool isFolderRefused(const std::filesystem::path& folder);
    // What the folder needs; every folder gets an answer.
    static Need needFor(const std::filesystem::path& folder, const std::filesystem::path& home);

    static std::string asksText(const Need& need);
    static std::string keptOutText(const Need& need);
    // The title over a folder Roza is kept out of (refused) or still waits to hear about.
    static std::string accessTitle(const Need& need, bool refused);
    static std::string turnOnText(const Need& need);
    static std::string notAllowedText(std::string_view name, Pane pane);
};

} // namespace roza
