#include "cloud/ArchiveSource.h"

#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/PagePrefault.h"
#include "base/ThreadPool.h"
#include "boards/BoardCanvas.h"
#include "cloud/ArchiveList.h"
#include "intake/FilePrint.h"
#include "library/Descriptor.h"
#include "library/LibraryActionError.h"
#include "library/PathTests.h"
#include "platform/ExtendedAttributes.h"

#include <algorithm>
#include <cstdint>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace roza {

namespace {

// A plain name of one part: the only kind a source looks up under one of its folders.
bool isPlainName(const std::string& name) {
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos;
}

} // namespace

FolderSource::FolderSource(fs::path root, std::optional<fs::path> listFile)
    : root_(std::move(root)), manifest_(listFile ? std::move(*listFile) : root_ / "library.json") {}

std::string FolderSource::readList() const {
    struct stat info {};
    if (!isRegularFile(manifest_) || ::stat(manifest_.c_str(), &info) != 0)
        throw LibraryActionError(std::string(LibraryArchive::kNotALibraryText));
    const Descriptor list(openRegularFile(manifest_));
    if (list.fd < 0) throw LibraryActionError(std::string(LibraryArchive::kCantReadThatText));
    // Only as far as the disk holds the list: a sparse stretch costs nothing to plant, and room made
    // for it, or a read of it, would cost what the file claims.
    if (::fstat(list.fd, &info) != 0) throw LibraryActionError(std::string(LibraryArchive::kCantReadThatText));
    const std::uint64_t held = bytesHeld(list.fd, std::uint64_t(std::max<off_t>(0, info.st_size)));
    // With room for the parser's padding, so the list is parsed where it lies. A long list's fresh
    // pages are faulted in on the pool while this thread copies the file into them: one by one, as
    // the copy first wrote them, they took longer than the copy itself.
    std::string bytes;
    bytes.reserve(std::size_t(held) + JSONParser::padding());
    {
        const PagePrefault prefault({{bytes.data(), std::size_t(held)}});
        if (!readOpenedInto(list.fd, bytes, JSONParser::padding(), held))
            throw LibraryActionError(std::string(LibraryArchive::kCantReadThatText));
    }
    return bytes;
}

void FolderSource::copyFile(const std::string& name, const fs::path& destination) const {
    if (!isPlainName(name)) throw LibraryActionError("Couldn't read " + name);
    std::error_code ignored;
    fs::remove(destination, ignored);
    // A clone where the volume allows. The copy only lives until the intake has taken it, so it is
    // not forced to the disk: the intake's own copy into the library is.
    try {
        copyExclusiveBelow(root_, "files/" + name, destination, false);
    } catch (const FileError&) {
        throw LibraryActionError("Couldn't read " + name);
    }
    // The picture's own attributes come back with it.
    ExtendedAttributes::copyAll(root_ / "files" / name, destination);
}

std::vector<std::string> FolderSource::canvasData() const {
    std::vector<std::string> blocks;
    for (const fs::path& file : BoardCanvas::canvasFiles(root_))
        if (auto bytes = readRegularBelow(root_, "canvas/" + file.filename().string()))
            blocks.push_back(std::move(*bytes));
    return blocks;
}

std::optional<fs::path> FolderSource::previewFile(const std::string& name) const {
    if (!isPlainName(name)) return std::nullopt;
    for (const char* folder : {"covers", "thumbs"}) {
        const std::string relative = std::string(folder) + "/" + name;
        const int fd = openRegularBelow(root_, relative);
        if (fd < 0) continue;
        ::close(fd);
        return root_ / relative;
    }
    return std::nullopt;
}

std::string FolderSource::failureText() const { return std::string(LibraryArchive::kCantReadThatText); }

std::map<std::string, std::string> FolderSource::fingerprints(const std::vector<std::string>& names) const {
    std::vector<std::string> wanted;
    for (const std::string& name : names)
        if (isPlainName(name)) wanted.push_back(name);
    std::vector<std::optional<std::string>> prints(wanted.size());
    ThreadPool::userInitiated().parallelFor(
        wanted.size(), [&](std::size_t at) { prints[at] = sha256HexOfFileBelow(root_, "files/" + wanted[at]); });
    std::map<std::string, std::string> out;
    for (std::size_t at = 0; at < wanted.size(); ++at)
        if (prints[at]) out.insert_or_assign(wanted[at], std::move(*prints[at]));
    return out;
}

} // namespace roza
