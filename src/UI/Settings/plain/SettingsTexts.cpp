/*
 * Words library paths and version numbers for people to read. placeTrail splits a path into
 * pieces, recognises cloud folders and volumes by their leading pieces and shortens the rest;
 * placeLabel puts the computer's name before the result for local folders. versionText shapes a
 * version, and channelVersionText and versionLabel add the channel to it. Input that fits no known
 * shape comes back as given or falls to a plain wording, and no state is kept between calls.
 */
#include "UI/Settings/plain/SettingsTexts.h"

#include "base/Environment.h"
#include "base/Text.h"
#include "library/SharedLibrary.h"
#include "platform/CloudPlace.h"
#include "platform/Places.h"
#include "updates/Version.h"

#include <optional>
#include <vector>

namespace roza::SettingsTexts {

namespace {

constexpr std::string_view kTrailGap = " \u203A ";

// Empty pieces are dropped, so leading, doubled and trailing slashes do not count: "/a//b/" gives
// "a" and "b".
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        const auto slash = path.find('/', at);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > at) parts.emplace_back(path.substr(at, end - at));
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return parts;
}

// Compares whole pieces, so "Library" does not match "LibraryOld". The size check comes first
// because the loop indexes `parts` without one.
bool startsWith(const std::vector<std::string>& parts, std::initializer_list<std::string_view> head) {
    if (parts.size() < head.size()) return false;
    std::size_t i = 0;
    for (std::string_view piece : head)
        if (parts[i++] != piece) return false;
    return true;
}

// A removable volume's mount point as the Mac names it: /media/<user>/<volume>/… and
// /run/media/<user>/<volume>/… become /Volumes/<volume>/….
std::vector<std::string> asVolumes(std::vector<std::string> parts) {
    // How many leading pieces to replace, the user's name among them; 0 means no mount point. The
    // sizes asked for make sure a volume name follows: media/ann/USB/Art skips 2 and becomes
    // Volumes/USB/Art, while media/ann stays as it is.
    std::size_t skip = 0;
    if (parts.size() >= 3 && parts[0] == "media") skip = 2;
    if (parts.size() >= 4 && parts[0] == "run" && parts[1] == "media") skip = 3;
    if (skip == 0) return parts;
    std::vector<std::string> volumes{"Volumes"};
    volumes.insert(volumes.end(), parts.begin() + static_cast<std::ptrdiff_t>(skip), parts.end());
    return volumes;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const auto& part : parts) path += "/" + part;
    return path;
}

bool textStartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// asVolumes changes only the pieces of a mount point, so a difference after it means the path lies
// on one.
bool onAnotherVolume(std::string_view path) {
    const auto parts = components(path);
    return textStartsWith(path, "/Volumes/") || asVolumes(parts) != parts;
}

} // namespace

// Splits at the first dash only, so later dashes stay in the second part: a known service's folder
// "A-b-c" reads as the service's word and then "(b-c)". The brackets are left out when there is no
// second part or it equals the first. A folder of no known service keeps its own name.
std::string cloudPlaceName(std::string_view folderName) {
    const CloudPlace place = CloudPlace::fromStorageFolder(folderName);
    if (place.service == CloudPlace::Service::other) return std::string(folderName);
    std::vector<std::string_view> pieces;
    const auto dash = folderName.find('-');
    const auto first = folderName.substr(0, dash);
    const auto second = dash == std::string_view::npos ? std::string_view() : folderName.substr(dash + 1);
    if (!first.empty()) pieces.push_back(first);
    if (!second.empty()) pieces.push_back(second);
    const std::string name(CloudPlace::progressWord(place));
    if (pieces.size() == 2 && pieces[1] != pieces[0]) return name + " (" + std::string(pieces[1]) + ")";
    return name;
}

namespace {

// Roza's home while ROZA_HOME names a stand-in for it, else the home given.
std::string followedHome(std::string_view home) {
    if (Environment::value("ROZA_HOME")) return Places::homeFollowingOverride().string();
    return std::string(home);
}

} // namespace

// Tells where a folder lies, not what it is called, so the last piece is taken off before anything
// is matched. A trail is a place, if one is recognised, followed by the nearest parent folders.
std::string placeTrail(std::string_view path, std::string_view givenHome) {
    const std::string home = followedHome(givenHome);
    std::vector<std::string> parts = asVolumes(components(path));
    // Kept because two steps below still need it: naming a cloud folder that is itself the path,
    // and rebuilding the full path for CloudPlace.
    const std::string ownName = parts.empty() ? std::string() : parts.back();
    if (!parts.empty()) parts.pop_back();
    const std::vector<std::string> homeParts = components(home);

    std::optional<std::string> place;
    std::vector<std::string> rest;
    // Compared piece by piece, so with the home /home/ann a folder in /home/annabel is not inside
    // it.
    const bool insideHome =
        parts.size() >= homeParts.size() && std::equal(homeParts.begin(), homeParts.end(), parts.begin());
    if (insideHome) {
        rest.assign(parts.begin() + static_cast<std::ptrdiff_t>(homeParts.size()), parts.end());
        // rest[2] is the service's folder. It and the two pieces before it give way to the place's
        // name, and "My Drive" goes too, being a level the service adds: Library/CloudStorage/X/My
        // Drive/Art leaves only "Art".
        if (startsWith(rest, {"Library", "CloudStorage"}) && rest.size() >= 3) {
            const std::string cloudFolder = rest[2];
            rest.erase(rest.begin(), rest.begin() + 3);
            if (!rest.empty() && rest.front() == "My Drive") rest.erase(rest.begin());
            place = cloudPlaceName(cloudFolder);
        } else if (rest.size() == 2 && startsWith(rest, {"Library", "CloudStorage"})) {
            // The path is the service's folder itself, so its name was taken off above and comes
            // from ownName. Clearing `rest` keeps "Library" and "CloudStorage" out of the trail.
            place = cloudPlaceName(ownName);
            rest.clear();
        } else if (startsWith(rest, {"Library", "Mobile Documents"}) && rest.size() >= 3) {
            const std::string container = rest[2];
            rest.erase(rest.begin(), rest.begin() + 3);
            // com~apple~CloudDocs adds no name of its own. Any other container loses its
            // "Documents" level, and one starting with com~apple~ puts what follows that prefix in
            // front: com~apple~Pages/Documents/Art becomes Pages, Art.
            if (container != "com~apple~CloudDocs") {
                if (!rest.empty() && rest.front() == "Documents") rest.erase(rest.begin());
                constexpr std::string_view apple = "com~apple~";
                if (textStartsWith(container, apple)) rest.insert(rest.begin(), container.substr(apple.size()));
            }
            place = startingSentence(kICloudWord);
        } else if (rest.size() == 2 && startsWith(rest, {"Library", "Mobile Documents"})) {
            place = startingSentence(kICloudWord);
            rest.clear();
        }
    } else if (parts.size() >= 2 && parts[0] == "Volumes") {
        // Recognition gets the whole path, last piece included. Only a Google place known by its
        // volume is renamed; other volumes go by their own name, so /Volumes/USB/Photos/Roza reads
        // "USB", then "Photos".
        const auto recognised = CloudPlace::fromPath(joined(parts) + "/" + ownName, home);
        const bool google = recognised && recognised->service == CloudPlace::Service::google &&
                            recognised->why == CloudPlace::Why::volume;
        place = google ? std::string("Google Drive") : parts[1];
        rest.assign(parts.begin() + 2, parts.end());
        if (google && !rest.empty() && rest.front() == "My Drive") rest.erase(rest.begin());
    } else {
        rest = parts;
    }

    // The place counts as one of the two names shown. In home, a/b/c/Roza gives "…", "b", "c"; on
    // the volume USB the same folders give "USB", "…", "c".
    const std::size_t keep = place ? 1 : 2;
    std::vector<std::string> kept = rest;
    bool dropped = false;
    if (kept.size() > keep) {
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(keep));
        dropped = true;
    }
    // Put in after the cut, so the mark does not use up one of the kept names.
    if (dropped) kept.insert(kept.begin(), "\u2026");

    std::string trail;
    const auto append = [&trail](const std::string& piece) {
        if (!trail.empty()) trail += kTrailGap;
        trail += piece;
    };
    if (place) {
        append(*place);
        for (const auto& piece : kept) append(piece);
        return trail;
    }
    if (!kept.empty()) {
        for (const auto& piece : kept) append(piece);
        return trail;
    }
    // Reached when no parent folder is left to name: ~/Roza reads "Home folder" and /Roza "This
    // computer".
    return textStartsWith(path, home) ? "Home folder" : std::string("This computer");
}

std::string tildePath(std::string_view path, std::string_view givenHome) {
    const std::string homeText = followedHome(givenHome);
    const std::string_view home = homeText;
    if (path == home) return "~";
    // The slash after the home is required, so with the home /home/ann, /home/ann/Art becomes
    // "~/Art" and /home/annabel stays whole.
    if (!home.empty() && textStartsWith(path, home) && path.size() > home.size() && path[home.size()] == '/')
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

// The home given here still yields to ROZA_HOME in the other overload.
std::string tildePath(std::string_view path) { return tildePath(path, Places::home().string()); }

// Shortens a version for display: "1.4.0" becomes "v1.4", "1.4.2" stays "v1.4.2" and
// "2.0.0-beta.3" becomes "Beta v2.3". A version with fewer than three pieces, or with one that is
// no whole number, comes back unchanged. Pieces after the third are checked but not shown.
std::string versionText(std::string_view version) {
    std::string_view core = version;
    std::optional<std::string_view> pre;
    if (const auto dash = version.find('-'); dash != std::string_view::npos) {
        core = version.substr(0, dash);
        if (dash + 1 < version.size()) pre = version.substr(dash + 1);
        if (core.empty()) {
            core = *pre;
            pre.reset();
        }
    }
    std::vector<std::string> pieces;
    std::size_t at = 0;
    while (at <= core.size()) {
        const auto dot = core.find('.', at);
        const auto end = dot == std::string_view::npos ? core.size() : dot;
        if (end > at) pieces.emplace_back(core.substr(at, end - at));
        if (dot == std::string_view::npos) break;
        at = dot + 1;
    }
    // A piece past 64 bits is no whole number, as a piece with a letter in it is not.
    std::vector<std::int64_t> numbers;
    for (const auto& piece : pieces) {
        const auto number = Version::number(piece);
        if (!number) return std::string(version);
        numbers.push_back(*number);
    }
    if (pieces.size() < 3) return std::string(version);
    // A beta shows only the first number and its beta count. When no number follows "beta.", the
    // suffix is dropped and the version reads as a plain one.
    if (pre && textStartsWith(*pre, "beta.")) {
        if (const auto n = Version::number(pre->substr(5))) return "Beta v" + pieces[0] + "." + std::to_string(*n);
    }
    // Tests the parsed number, so a last piece written "00" is left out as well.
    if (numbers[2] == 0) return "v" + pieces[0] + "." + pieces[1];
    return "v" + pieces[0] + "." + pieces[1] + "." + pieces[2];
}

std::string channelVersionText(std::string_view version) {
    const std::string text = versionText(version);
    // The text already names its channel, and going on would put a second word before it. A
    // version that cannot be parsed counts as stable below.
    if (textStartsWith(text, "Beta")) return text;
    const auto parsed = Version::parse(version);
    return (parsed && parsed->betaNumbering() ? "Beta " : "Stable ") + text;
}

std::string versionLabel(std::string_view version, std::string_view bundleId) {
    const std::string display = versionText(version);
    // Only this bundle id gets a channel word; under any other the bare version text is shown.
    if (bundleId != "com.gantrelle.roza") return display;
    if (textStartsWith(display, "Beta")) return display;
    const auto parsed = Version::parse(version);
    return std::string(parsed && parsed->betaNumbering() ? "Beta" : "Stable") + " \u00B7 " + display;
}

std::string placeLabel(std::string_view libraryPath, std::string_view home) {
    std::string folder(libraryPath);
    // A linked library is described by the folder its link leads to, so the checks below must use
    // `folder`, not libraryPath.
    if (const auto linked = filesLinkHome(std::filesystem::path(folder))) folder = linked->string();
    const std::string place = placeTrail(folder, home);
    const std::string homeText(home);
    // Volumes and cloud folders already start with a place's name, so the computer's name is put
    // only before the others: Pictures/Roza in home reads "This computer › Pictures". The later
    // equality check keeps "This computer" from appearing twice.
    if (onAnotherVolume(folder) || textStartsWith(folder, homeText + "/Library/CloudStorage") ||
        textStartsWith(folder, homeText + "/Library/Mobile Documents"))
        return place;
    const std::string computer = "This computer";
    if (place == computer) return place;
    return computer + std::string(kTrailGap) + place;
}

} // namespace roza::SettingsTexts
