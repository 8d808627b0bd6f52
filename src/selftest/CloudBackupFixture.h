#pragma once

// The throw-away library the backup checks back up again and again: fixture items of tiny grey
// pictures, written straight into "library.json", and the names a folder's "files" holds.

#include "base/JSONValue.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace roza::SelfTest {

// One picture item of the fixture: the id as its title, "<id>.png", tagged "cloud", not in Trash.
JSONValue backupFixtureItem(const std::string& id);
// Writes the list of the ids' items over "library.json" (no temporary name), then the picture of
// each id at position i that is missing: (i + 2) × 2 pixels of grey i × 0.1. Pictures that exist are
// never rewritten.
void writeBackupFixture(const std::vector<std::string>& ids, const std::filesystem::path& library);
// Writes the list of the other ids' items followed by the one id's item, which is in Trash. Makes no
// pictures.
void writeTrashFixture(const std::string& trashed, const std::vector<std::string>& others,
                       const std::filesystem::path& library);
// The entry names of the folder's "files" (hidden ones too); empty when it can't be listed.
std::set<std::string> pictureNames(const std::filesystem::path& folder);

} // namespace roza::SelfTest
