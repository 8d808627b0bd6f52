#pragma once

// Where a merge or a restore reads from: the bytes of a list, the files its items name, its canvases
// and its link previews. A merge reads another library folder and a restore a backup folder, both
// through a FolderSource. A source never changes what it reads.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;

    // The bytes of the list, unparsed; throws LibraryActionError with a text meant for the user.
    virtual std::string readList() const = 0;
    // Copies the file of that name to the destination, replacing what stands there; throws
    // LibraryActionError "Couldn't read <name>". Called from several threads at once.
    virtual void copyFile(const std::string& name, const std::filesystem::path& destination) const = 0;
    // The bytes of each canvas file that can be read.
    virtual std::vector<std::string> canvasData() const = 0;
    // The local file of a link's preview picture, or nothing.
    virtual std::optional<std::filesystem::path> previewFile(const std::string& name) const = 0;
    // The text of the refusal of bytes that don't read as a list.
    virtual std::string failureText() const = 0;
    // The fingerprints of the files of those names that can be read (name to lower-case hexadecimal
    // SHA-256), worked out concurrently.
    virtual std::map<std::string, std::string> fingerprints(const std::vector<std::string>& names) const = 0;
};

// A library or backup folder on this computer. Its folder is written by other computers too: every
// file is read below the root without following a symbolic link, and only regular files are read.
class FolderSource : public ArchiveSource {
public:
    // The list is `listFile` when given, else "library.json" in the folder.
    explicit FolderSource(std::filesystem::path root, std::optional<std::filesystem::path> listFile = std::nullopt);

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& manifestPath() const { return manifest_; }

    std::string readList() const override;
    void copyFile(const std::string& name, const std::filesystem::path& destination) const override;
    std::vector<std::string> canvasData() const override;
    std::optional<std::filesystem::path> previewFile(const std::string& name) const override;
    std::string failureText() const override;
    std::map<std::string, std::string> fingerprints(const std::vector<std::string>& names) const override;

private:
    std::filesystem::path root_;
    std::filesystem::path manifest_;
};

} // namespace roza
