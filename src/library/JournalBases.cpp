#include "library/JournalBases.h"

#include "base/Clock.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "library/JournalBook.h"
#include "library/JournalLines.h"
#include "library/SyncIdentity.h"

namespace roza::Journal {

std::string libraryKey(const fs::path& library, std::string_view mac) {
    return folderKey(library) + "\n" + std::string(mac);
}

// No base copies are kept yet: every library records freely and keeps its last save in memory.
bool hasBase(const std::string&) { return false; }

bool cloneBase(const fs::path&, const std::string&, const std::string&, const std::string&) { return false; }

void keepBase(const std::string& mac, const std::string& saved, std::string_view bytes, std::string_view ids) {
    std::lock_guard guard(state().lock);
    state().pendingBases[mac] = State::PendingBase{saved, std::string(bytes), std::string(ids)};
}

void holdLibrary(const std::string& key, const fs::path& library, const std::string& mac, const std::string& reason) {
    {
        std::lock_guard guard(state().lock);
        auto [entry, fresh] = state().heldLibraries.try_emplace(key, reason);
        if (!fresh && entry->second == reason) return;
        entry->second = reason;
    }
    fs::path folder = SyncIdentity::syncFolder(library) / "held";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    std::string text = "{\"at\":" + std::to_string(wallMillis()) + ",\"reason\":";
    appendJSONString(text, reason);
    text += ",\"v\":1}";
    try {
        writeReplacing(folder / (mac + ".json"), text);
    } catch (const FileError&) {
        // The hold stands in memory; the file only tells the next run.
    }
}

} // namespace roza::Journal
