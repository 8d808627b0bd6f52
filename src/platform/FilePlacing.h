#pragma once

// Giving a finished file its name so that a reader never finds part of one there: the file is made
// whole under a hidden name in the destination's folder, flushed, renamed into place (over what
// stands there, or only where nothing does), and the folder flushed. Every file someone reads later
// by its name, and every copy of one, is placed so; the writers of base/Files.h that write straight
// at a name are for hidden temporaries alone.

#include "base/Files.h" // FileError, which every placing throws

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace roza {

// How a finished file takes its name: over whatever stands there, or only where nothing does.
enum class Placing { replacing, onlyWhenFree };

// Gives the finished file at `temporary` (a hidden name in the destination's folder, written whole by
// this process, an encoder or a child tool) the name `destination`: the file is flushed first, then
// renamed into place (under onlyWhenFree never over anything: FileError with EEXIST), and the folder
// flushed. On any failure the temporary is removed and FileError thrown; the destination is untouched.
void placeFlushed(const std::filesystem::path& temporary, const std::filesystem::path& destination, Placing how);

// Writes `data` as the new file `destination` when nothing has that name yet, placed as above. False
// when something has it; FileError on any other failure. Either way nothing of this write is left
// behind unless it is whole at `destination`.
bool writeNewFile(const std::filesystem::path& destination, std::string_view data);

// Copies the regular file `source` to `destination`, with its access and modification times and its
// user attributes (cloned where the file system can), placed as above. Throws FileError (EEXIST under
// onlyWhenFree when something has the name) and then leaves nothing behind.
void copyPlaced(const std::filesystem::path& source, const std::filesystem::path& destination, Placing how);
// The same of the first `length` bytes of the open file `in`, without its times or attributes.
void copyOpenedPlaced(int in, std::uint64_t length, const std::filesystem::path& destination, Placing how);

// Copies every regular file of the folder `from` and of the folders below it into the same places
// below `to` (each folder made when missing), each by copyPlaced over what stands there, every folder
// flushed once its files are in. Symbolic links are neither followed nor copied, and hidden names
// (the temporaries of writes under way) are passed over. Throws FileError at the first failure.
void copyFolderPlaced(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace roza
