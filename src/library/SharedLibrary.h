#pragma once

// Libraries kept in a folder that several machines share. Such a library is not worked on in place:
// each machine joins it with a local copy in its own support folder, whose "files" and "thumbs" are
// symbolic links into the shared folder (pictures are never copied) and whose list, id catalogue and
// canvases are its own; the sync bridge carries changes between the copy and the shared folder.
// The first join leaves "shared.json" in the shared folder's sync folder.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace roza {

// What the join needs of the sync bridge of a local copy.
class SharedCopyBridge {
public:
    virtual ~SharedCopyBridge() = default;
    // Starts the copy's bridge, feeding the copied library to the shared folder (the first join).
    virtual void startSharedCopy(const std::filesystem::path& copy, const std::filesystem::path& shared) = 0;
    // Runs one turn of the copy's bridge, which brings the shared library into the empty copy.
    virtual void turnSharedCopy(const std::filesystem::path& copy, const std::filesystem::path& shared) = 0;
};

// The join could not reach a sync bridge on this machine.
class SharedCopyUnavailable : public std::runtime_error {
public:
    SharedCopyUnavailable();
};

// The bridge joins use: the one sync installs, else one that refuses every join.
std::shared_ptr<SharedCopyBridge> sharedCopyBridge();
void installSharedCopyBridge(std::shared_ptr<SharedCopyBridge> bridge);

// The folder "shared" in the flavour's support folder, where the local copies live.
std::filesystem::path sharedCopiesFolder();
// Puts the local copies elsewhere for the rest of the process (a run that plays two machines as two
// processes keeps their copies apart, as it does their sync state).
void setSharedCopiesFolder(std::filesystem::path folder);

// This machine's local copy of the shared library folder, made when there is none. Blocks while
// the bridge works: call it off the main thread. Throws SyncBridgeProblem (noIdentity) for a folder
// without a library id, file system errors as they come, and the bridge's errors unchanged.
std::filesystem::path joinSharedLibrary(const std::filesystem::path& shared, SharedCopyBridge& bridge);
std::filesystem::path joinSharedLibrary(const std::filesystem::path& shared);

// The real folder that holds the library's "files" (or, by `name`, "thumbs"): that folder itself, or
// for a local copy the folder its link leads to, only while that is a real folder of the same name
// right inside the shared folder's real path (a link planted in its place by whoever shares the
// folder would make files outside it the library's own). Nothing otherwise. Asked at each use.
std::optional<std::filesystem::path> libraryFilesFolder(const std::filesystem::path& root,
                                                        std::string_view name = "files");
// The file, its links resolved, when it is a regular file inside the library's files folder as above.
std::optional<std::filesystem::path> fileInsideLibrary(const std::filesystem::path& file,
                                                       const std::filesystem::path& root);
// The same inside its files or its thumbs folder: a picture a reader takes an item's look, words or
// colours from. The resolved path is what is read: a link planted at the name afterwards is not
// followed by it.
std::optional<std::filesystem::path> pictureInsideLibrary(const std::filesystem::path& file,
                                                          const std::filesystem::path& root);

// A local copy ("files" is a symbolic link) or a shared library ("shared.json" in its sync folder).
bool libraryIsShared(const std::filesystem::path& folder);
// The folder that holds the target of the folder's "files" link; nothing when it is no link.
std::optional<std::filesystem::path> filesLinkHome(const std::filesystem::path& folder);
bool hasSharedRecord(const std::filesystem::path& folder);
// The "baseAt" of the folder's "shared.json", or nothing.
std::optional<std::uint64_t> sharedBaseAt(const std::filesystem::path& folder);

} // namespace roza
