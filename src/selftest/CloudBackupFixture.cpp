/*
 * Writes small libraries directly to disk for the backup checks and lists the pictures a folder
 * ends up with. Both writers build their items with backupFixtureItem and pass them to writeList,
 * which replaces the whole list rather than adding to it. Failed writes are swallowed here and
 * show up later, in the checks that read the files.
 */
#include "selftest/CloudBackupFixture.h"

#include "base/Files.h"
#include "base/JSONWriter.h"
#include "selftest/Fixtures.h"
#include "selftest/SelfTest.h"

#include <system_error>

namespace roza::SelfTest {

namespace fs = std::filesystem;

namespace {

void writeList(JSONValue::Array items, const fs::path& library) {
    const JSONValue list = JSONValue::object(JSONObject::fromMembers({
        {"version", JSONValue::integer(1)},
        {"items", JSONValue::array(std::move(items))},
        {"tags", JSONValue::array({JSONValue::string("cloud")})},
        {"folders", JSONValue::array({})},
    }));
    JSONWriter writer(true);
    writer.writeValue(list);
    try {
        writeFresh(library / "library.json", writer.takeBytes());
    } catch (...) {
        // a list that could not be written fails the checks that read it
    }
}

} // namespace

// Apart from the id, each value is fixed, so the same id gives the same item on each call. The
// file name must stay in step with the picture path in writeBackupFixture: "a" is listed as
// "a.png" and written to "files/a.png".
JSONValue backupFixtureItem(const std::string& id) {
    return JSONValue::object(JSONObject::fromMembers({
        {"id", JSONValue::string(id)},
        {"kind", JSONValue::string("image")},
        {"title", JSONValue::string(id)},
        {"file", JSONValue::string(id + ".png")},
        {"size", JSONValue::string("1 KB")},
        {"bytes", JSONValue::integer(0)},
        {"format", JSONValue::string("PNG")},
        {"source", JSONValue::string("Paste")},
        {"date", JSONValue::string("Oct 7, 2026")},
        {"addedAt", JSONValue::integer(0)},
        {"tags", JSONValue::array({JSONValue::string("cloud")})},
        {"folder", JSONValue::null()},
        {"notes", JSONValue::array({})},
        {"starred", JSONValue::boolean(false)},
        {"deleted", JSONValue::boolean(false)},
    }));
}

void writeBackupFixture(const std::vector<std::string>& ids, const fs::path& library) {
    JSONValue::Array items;
    for (const std::string& id : ids) items.push_back(backupFixtureItem(id));
    writeList(std::move(items), library);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const fs::path picture = library / "files" / (ids[i] + ".png");
        std::error_code error;
        // When the look itself fails, `exists` gives false and the picture is written anyway.
        if (fs::exists(picture, error)) continue;
        try {
            // Width and grey follow the position, so the pictures of one call differ: the first is
            // 2 × 2 with grey 0, the fourth 5 × 2 with grey 0.3. An id that moves to another
            // position in a later call keeps the picture it already has.
            writeFresh(picture, makeGreyPNG(static_cast<int>(i) + 2, 2, static_cast<double>(i) * 0.1));
        } catch (...) {
            // a picture that could not be written fails the checks that back it up
        }
    }
}

void writeTrashFixture(const std::string& trashed, const std::vector<std::string>& others, const fs::path& library) {
    JSONValue::Array items;
    for (const std::string& id : others) items.push_back(backupFixtureItem(id));
    // Differs from the other items in its "deleted" flag alone. backupFixtureItem returns an
    // object, so objectValue can be dereferenced.
    JSONValue gone = backupFixtureItem(trashed);
    gone.objectValue()->set("deleted", JSONValue::boolean(true));
    items.push_back(std::move(gone));
    writeList(std::move(items), library);
}

std::set<std::string> pictureNames(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // Opening and stepping both report through `error` instead of throwing. A failure midway ends
    // the loop and keeps the names read so far. Subfolders are named but not entered.
    for (fs::directory_iterator entry(folder / "files", error), end; !error && entry != end; entry.increment(error))
        names.insert(entry->path().filename().string());
    return names;
}

} // namespace roza::SelfTest
