#pragma once

// One library folder as the board import sees it: the manifest written under the library line, a
// new job added with its board, a downloaded picture saved into "files" with its thumbnails (and
// removed again), and a saved picture turned into an item of the job's board unless the board or the
// library already has it. A plain value made for each call; it holds nothing but the folder.

#include "library/BoardImportJob.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

struct Manifest;

// The picture's page on its site: its `source` when it has one, else the page made from its id.
std::string boardSourceLink(const BoardImportImage& image, std::string_view provider);
// The bare domain of the provider's site, the `source` of every item an import makes.
std::string boardSiteWord(std::string_view provider);

// MP4 bytes of a clip in a container the player does not take. Converted in a private work folder
// (made exclusively, mode 0700) that is gone afterwards. Throws BoardImportError.
std::string convertClip(std::string_view bytes, std::string_view ending);

// The user text of the error being handled; call inside a catch block.
std::string currentBoardErrorText();

struct BoardLibrary {
    std::filesystem::path root;

    // Writes the manifest compactly under the library line, keeping it rather than a copy for the
    // read cache. A LibraryWriteError passes unchanged; any other failure becomes "Couldn't save
    // import: " and the system's text.
    void write(Manifest&& manifest) const;
    // Adds the job and its board (named N, N (2), N (3) ... as the board list allows); the job as
    // stored. The caller holds the library line.
    BoardImportJob addJob(BoardImportJob job) const;

    // Saves the bytes under "files" as "pin-", "cosmos-" or "arena-" and the picture's id, with the
    // ending, and makes its thumbnails; the saved file's name. Throws BoardImportError.
    std::string saveImage(std::string_view provider, const BoardImportImage& image, std::string_view bytes,
                          std::string_view ending) const;
    // Removes a saved file and its two thumbnails; never fails.
    void removeSaved(std::string_view fileName) const;

    // Whether an item of the job's board (in the Trash or not) has the picture's page link.
    bool isInBoard(std::string_view jobId, const BoardImportImage& image) const;
    // Makes the saved file an item of the job's board, or counts it as already in this board or
    // already in Roza (the file is then removed); the new item's id. The caller holds the line.
    std::optional<std::string> place(std::string_view jobId, const BoardImportImage& image, const std::string& fileName,
                                     std::string_view ending) const;
    // Moves the items of the job's existing matches into its board; their ids. The caller holds the line.
    std::vector<std::string> useExisting(std::string_view jobId) const;
};

} // namespace roza
