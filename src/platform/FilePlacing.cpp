#include "platform/FilePlacing.h"

#include "base/Files.h"
#include "platform/ExclusiveRename.h"
#include "platform/ExtendedAttributes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza {

namespace {

[[noreturn]] void fail(const std::string& action, const fs::path& path, int code) {
    throw FileError(action + " " + path.string() + ": " + std::strerror(code), path, code);
}

fs::path folderOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Renames the flushed temporary into place and flushes the folder; the temporary goes on a failure.
void place(const fs::path& temporary, const fs::path& destination, Placing how) {
    const int code = how == Placing::replacing ? (::rename(temporary.c_str(), destination.c_str()) == 0 ? 0 : errno)
                                               : renameExclusive(temporary, destination);
    if (code != 0) {
        ::unlink(temporary.c_str());
        fail("cannot name", destination, code);
    }
    syncFolder(folderOf(destination));
}

} // namespace

void placeFlushed(const fs::path& temporary, const fs::path& destination, Placing how) {
    // Not through a link planted at the temporary's name: only the file written there is placed.
    const int fd = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    int code = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (::fsync(fd) != 0) code = errno;
        ::close(fd);
    }
    if (code != 0) {
        ::unlink(temporary.c_str());
        fail("cannot flush", temporary, code);
    }
    place(temporary, destination, how);
}

bool writeNewFile(const fs::path& destination, std::string_view data) {
    const fs::path temporary = hiddenBeside(destination, "writing");
    writeFresh(temporary, data);
    try {
        place(temporary, destination, Placing::onlyWhenFree);
    } catch (const FileError& error) {
        if (error.code() == EEXIST) return false;
        throw;
    }
    return true;
}

void copyPlaced(const fs::path& source, const fs::path& destination, Placing how) {
    const fs::path temporary = hiddenBeside(destination, "copying");
    copyExclusive(source, temporary);
    // The file's user attributes come along, as a copy in the file manager keeps them.
    ExtendedAttributes::copyAll(source, temporary);
    place(temporary, destination, how);
}

void copyOpenedPlaced(int in, std::uint64_t length, const fs::path& destination, Placing how) {
    const fs::path temporary = hiddenBeside(destination, "copying");
    copyOpenedExclusive(in, length, temporary);
    place(temporary, destination, how);
}

void copyFolderPlaced(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to, error);
    if (error) fail("cannot make", to, error.value());
    bool madeFolders = false;
    fs::directory_iterator entry(from, error), end;
    for (; !error && entry != end; entry.increment(error)) {
        const fs::path& path = entry->path();
        const std::string name = path.filename().string();
        if (name.starts_with(".")) continue;
        const fs::file_status status = entry->symlink_status(error);
        if (error) break;
        if (fs::is_directory(status)) {
            copyFolderPlaced(path, to / name);
            madeFolders = true;
        } else if (fs::is_regular_file(status)) {
            copyPlaced(path, to / name, Placing::replacing);
        }
    }
    if (error) fail("cannot list", from, error.value());
    // The files' names were flushed as each was placed; the folders made for them are named here.
    if (madeFolders) syncFolder(to);
}

} // namespace roza
