/*
 * Finds the folder where a library's computers meet, creates it, and builds and parses the names
 * used inside it. The id in a folder's marker file decides whose it is: init and confirm both read
 * it and then keep the folder, move to a sibling named after the id, or leave the question open.
 * init only looks at the disk, and makeRoot doesn't check the unconfirmed flag, so confirm has to
 * return true before makeRoot or any other write. The functions for note and snapshot names work
 * on strings alone.
 */
#include "sync/SyncMailbox.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "base/Text.h"
#include "platform/CloudBackup.h"
#include "platform/ExclusiveRename.h"
#include "sync/SyncFolderFiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza {

namespace {

constexpr std::string_view kMarker = ".roza-library";

// The whole text must be digits: an empty string, a sign, trailing characters as in "12x" or a
// value beyond 64 bits gives nothing.
std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Missing settles that the folder isn't known to be this library's, while unreadable settles
// nothing, so callers must keep the two apart.
enum class Marker { missing, unreadable, read };

// The marker of a folder: missing (nothing at its place), unreadable (there, but it cannot be read),
// or read into `text`.
Marker readMarker(const fs::path& folder, std::string& text) {
    const fs::path file = folder / std::string(kMarker);
    // Without O_NONBLOCK, opening a FIFO at this place would wait for a writer before the file
    // type could be checked.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // ENOTDIR means the folder itself is a plain file, so it can't hold a marker.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Marker::missing : Marker::unreadable;
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || facts.st_size > 65536) {
        ::close(fd);
        return Marker::unreadable;
    }
    std::string bytes;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return Marker::unreadable;
        }
        if (got == 0) break;
        bytes.append(buffer, std::size_t(got));
    }
    ::close(fd);
    // The text isn't trimmed, so a marker ending in a newline would not equal the id. On the other
    // outcomes `text` stays as it was.
    text = validUtf8(bytes);
    return Marker::read;
}

fs::path elsewhere(const fs::path& root, std::string_view id) {
    return root.parent_path() / (root.filename().string() + " \u00b7 " + std::string(id));
}

} // namespace

std::string SyncMailbox::folderName(std::string_view libraryName) { return CloudBackup::visibleSafeName(libraryName); }

SyncMailbox SyncMailbox::init(const fs::path& cloudFolder, std::string_view libraryName, std::string_view libraryID) {
    SyncMailbox mailbox;
    mailbox.libraryID = std::string(libraryID);
    const fs::path base = cloudFolder / "Roza";
    std::string name = folderName(libraryName);
    // A folder made under the name as it was before its leading dots were turned, holding this
    // library's marker, stays this library's mailbox.
    const std::string plain = CloudBackup::safeName(libraryName);
    // "." would make this the base folder itself and ".." the cloud folder, so neither is tried.
    if (plain != name && plain != "." && plain != "..") {
        std::string text;
        if (readMarker(base / plain, text) == Marker::read && text == libraryID) name = plain;
    }
    const fs::path candidate = base / name;
    mailbox.root = candidate;
    if (!somethingAt(candidate)) return mailbox;
    std::string text;
    switch (readMarker(candidate, text)) {
    case Marker::read:
        if (text != libraryID) mailbox.root = elsewhere(candidate, libraryID);
        break;
    // An existing folder without a marker is not adopted, since nothing shows that it belongs to
    // this library.
    case Marker::missing:
        mailbox.root = elsewhere(candidate, libraryID);
        break;
    // The root stays on the candidate for now; confirm may still move it.
    case Marker::unreadable:
        mailbox.unconfirmed = true;
        break;
    }
    return mailbox;
}

SyncMailbox SyncMailbox::inFolder(fs::path root) {
    SyncMailbox mailbox;
    mailbox.root = std::move(root);
    return mailbox;
}

// Nothing is returned for a missing marker and an unreadable one alike.
std::optional<std::string> SyncMailbox::markerLibraryId(const fs::path& folder) {
    std::string text;
    if (readMarker(folder, text) != Marker::read) return std::nullopt;
    return text;
}

bool SyncMailbox::confirm() {
    if (!unconfirmed) return true;
    if (!libraryID) {
        unconfirmed = false;
        return true;
    }
    std::string text;
    switch (readMarker(root, text)) {
    case Marker::unreadable:
        return false;
    case Marker::read:
        if (text == *libraryID) break;
        [[fallthrough]];
    case Marker::missing:
        // The root changes here, so paths built from it earlier no longer point into this mailbox.
        root = elsewhere(root, *libraryID);
        break;
    }
    unconfirmed = false;
    return true;
}

void SyncMailbox::makeRoot() const {
    const auto makeFolders = [](const fs::path& folder) {
        std::error_code error;
        fs::create_directories(folder, error);
        if (error) throw FileError("could not make the folder", folder, error.value());
    };
    if (!libraryID) return makeFolders(root);
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        makeFolders(root.parent_path());
        // A sibling of the root, so that the rename stays within one parent folder; the process id
        // keeps processes running together on this computer apart.
        const fs::path making =
            root.parent_path() / ("." + root.filename().string() + ".making-" + std::to_string(::getpid()));
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(making, error);
        makeFolders(making);
        writeReplacing(making / std::string(kMarker), *libraryID);
        if (renameExclusive(making, root) == 0) return;
        fs::remove_all(making, error); // made meanwhile by another computer, or no such rename here
        makeFolders(root);
    }
    writeReplacing(root / std::string(kMarker), *libraryID);
}

fs::path SyncMailbox::originalURL(std::string_view fingerprint, std::string_view ext) const {
    std::string name(fingerprint);
    if (!ext.empty()) name += "." + std::string(ext);
    return root / "files" / std::string(fingerprint.substr(0, 2)) / name;
}

// "7-10-12-k3.note" adds (10, 12) under 7. The random part isn't checked, and overlapping or
// repeated ranges are kept as they come.
std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>>
SyncMailbox::noteRanges(const std::vector<std::string>& names) {
    std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>> ranges;
    constexpr std::string_view kEnding = ".note";
    for (const auto& name : names) {
        if (name.size() < kEnding.size() || name.compare(name.size() - kEnding.size(), kEnding.size(), kEnding) != 0)
            continue;
        auto pieces = splitNonEmpty(std::string_view(name).substr(0, name.size() - kEnding.size()), '-');
        if (pieces.size() != 4) continue;
        auto incarnation = decimal(pieces[0]), first = decimal(pieces[1]), last = decimal(pieces[2]);
        if (!incarnation || !first || !last || *last < *first) continue;
        ranges[*incarnation].emplace_back(*first, *last);
    }
    return ranges;
}

// "42-k3" and "+42-k3" both give 42. The number ends before the first "-", so the result can't be
// negative; text that doesn't parse or overflows gives 0.
std::int64_t SyncMailbox::snapshotSeenCount(std::string_view name) {
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return 0;
    std::string_view number = name.substr(0, dash);
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (number.empty() || error != std::errc() || end != number.data() + number.size()) return 0;
    return value;
}

void SyncMailbox::orderSnapshots(std::vector<std::string>& names) {
    // Names with equal counts keep their given order, and those counted as 0 come last.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return snapshotSeenCount(a) > snapshotSeenCount(b);
    });
}

std::string SyncMailbox::randomPart() {
    std::uint32_t value = std::uint32_t(randomUInt64());
    // The loop below would produce no digits for zero.
    if (value == 0) return "0";
    std::string digits;
    while (value > 0) {
        const unsigned digit = value % 36;
        digits.push_back(char(digit < 10 ? '0' + digit : 'a' + digit - 10));
        value /= 36;
    }
    // Digits were collected lowest first: 71 gives "z", then "1", and reads "1z". There is no
    // padding, so the length runs from one to seven characters.
    return {digits.rbegin(), digits.rend()};
}

} // namespace roza
