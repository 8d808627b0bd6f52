#pragma once

// Renaming that never replaces: renameat2(2) with RENAME_NOREPLACE, and where the file system does
// not offer it, a hard link to the new name and the removal of the old one (which also refuses an
// existing name). And the swap of two names that replacing a file in one step is made of.

#include <filesystem>

namespace roza {

// 0 when `from` now stands at `to`; otherwise the error number (EEXIST when `to` exists already).
int renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to);

// Swaps the two names in one step (renameat2(2) with RENAME_EXCHANGE): `to` then holds what `from`
// held and `from` what `to` held. Where the file system cannot swap, `from` replaces `to` in one
// rename and `from` is gone. 0, or the error number (ENOENT when either is missing).
int renameExchange(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace roza
