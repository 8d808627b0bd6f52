#pragma once

// Renaming that never replaces: renameat2(2) with RENAME_NOREPLACE, and where the file system does
// not offer it, a hard link to the new name and the removal of the old one (which also refuses an
// existing name).

#include <filesystem>

namespace roza {

// 0 when `from` now stands at `to`; otherwise the error number (EEXIST when `to` exists already).
int renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace roza
