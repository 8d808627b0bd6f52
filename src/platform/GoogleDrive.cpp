/*
 * Answers whether a folder may be listed and finds out what stands between the program and a
 * Google Drive folder. A call of access queues its caller under the folder's standardized path,
 * lists the folder on a worker thread and posts the result back to the main thread, where
 * finishLook records it and answers those waiting. A timer answers a caller whose wait ends first.
 * The remaining functions look at the file system and at DriveFS's database directly, and trouble
 * combines them through the replaceable checks.
 */
#include "platform/GoogleDrive.h"

#include "base/MainActor.h"
#include "base/MainTimer.h"
#include "base/ThreadPool.h"
#include "platform/CloudBackup.h"
#include "platform/Places.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>

namespace roza {

const char* GoogleDrive::accessName(Access access) {
    switch (access) {
    case Access::allowed:
        return "allowed";
    case Access::asking:
        return "asking";
    case Access::refused:
        return "refused";
    }
    return "allowed";
}

// A folder that is missing, or closed by ordinary file permissions (EACCES), still counts as
// allowed: EPERM alone is read as the system's refusal.
GoogleDrive::Access GoogleDrive::listingAccess(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // Read the whole listing: a guard may let the folder open and refuse its entries.
    while (!error && entries != std::filesystem::directory_iterator()) entries.increment(error);
    if (error == std::errc::operation_not_permitted) return Access::refused;
    return Access::allowed;
}

std::function<GoogleDrive::Access(const std::filesystem::path&)>& GoogleDrive::listingProbe() {
    static std::function<Access(const std::filesystem::path&)> probe = &GoogleDrive::listingAccess;
    return probe;
}

namespace {

// One caller of `access`, answered once: by its listing or by its wait running out, whichever is first.
struct Caller {
    // Shared by the waiting list and the timer, so it lives until both have let go of it.
    GoogleDrive::Answer answer;
    bool answered = false;
    void give(GoogleDrive::Access access) {
        if (answered) return;
        // Set before the call, so an answer that leads back here cannot be given twice.
        answered = true;
        answer(access);
    }
};

// The callers waiting for each folder's listing and the last answer of each; main thread only.
struct AccessLooks {
    // Keyed by standardized path. An entry here means that a listing is under way, which is how
    // access decides whether to join or to start one.
    std::map<std::string, std::vector<std::shared_ptr<Caller>>> waiting;
    std::map<std::string, GoogleDrive::Access> known;
};

AccessLooks& looks() {
    static AccessLooks* state = new AccessLooks; // lives as long as the process
    return *state;
}

// With `again` two listings of one folder can overlap. The first to finish answers all who wait,
// whichever listing they came with; the second then finds no entry, unless new callers have
// queued, and just replaces the known answer.
void finishLook(const std::string& key, GoogleDrive::Access access) {
    AccessLooks& state = looks();
    state.known[key] = access;
    const auto entry = state.waiting.find(key);
    if (entry == state.waiting.end()) return;
    const std::vector<std::shared_ptr<Caller>> callers = std::move(entry->second);
    // The entry goes before the callers are answered: an answer may call access for the same
    // folder, which must start a new listing and not add to a list being walked.
    state.waiting.erase(entry);
    for (const std::shared_ptr<Caller>& caller : callers) caller->give(access);
}

} // namespace

void GoogleDrive::access(const std::filesystem::path& folder, double wait, bool again, Answer answer) {
    const std::string key = CloudBackup::standardized(folder).string();
    AccessLooks& state = looks();
    // Has to be read before the push below, which creates the entry and would make every folder
    // look under way.
    const bool start = again || !state.waiting.contains(key);
    auto caller = std::make_shared<Caller>(Caller{std::move(answer)});
    state.waiting[key].push_back(caller);
    if (start) {
        // Copied here on the main thread, so the worker never reads the replaceable probe while
        // someone changes it.
        std::function<Access(const std::filesystem::path&)> probe = listingProbe();
        ThreadPool::userInitiated().async([probe = std::move(probe), folder, key] {
            const Access access = probe(folder);
            MainActor::post([key, access] { finishLook(key, access); });
        });
    }
    // A wait of 1.5 becomes 1500 ms; a negative one counts as zero.
    const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, wait) * 1000));
    // The timer is not cancelled when the listing is quicker: give ignores the second answer. A
    // caller told `asking` stays in the waiting list until the listing ends, so later callers
    // still join that listing.
    MainTimer::after(delay, [caller] { caller->give(Access::asking); });
}

std::optional<GoogleDrive::Access> GoogleDrive::known(const std::filesystem::path& folder) {
    const AccessLooks& state = looks();
    const auto entry = state.known.find(CloudBackup::standardized(folder).string());
    if (entry == state.known.end()) return std::nullopt;
    return entry->second;
}

void GoogleDrive::open() {}

std::vector<std::string> GoogleDrive::mirrorRoots(const std::filesystem::path& home) {
    std::vector<std::string> roots;
    const std::filesystem::path database =
        home / "Library" / "Application Support" / "Google" / "DriveFS" / "root_preference_sqlite.db";
    std::error_code error;
    if (!std::filesystem::exists(database, error)) return roots;
    // A URI names the file: the characters a URI gives a meaning of its own are escaped.
    std::string uri = "file:";
    for (const char c : database.string()) {
        if (c == '%' || c == '?' || c == '#') {
            static const char* digits = "0123456789ABCDEF";
            uri += '%';
            // The byte is written as two hex digits: '#' is 0x23 and becomes %23.
            uri += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
            uri += digits[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    // With immutable SQLite takes no locks and makes no journal files beside the database, which
    // belongs to another program.
    uri += "?immutable=1";
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that has to be closed; closing null does nothing.
        sqlite3_close(handle);
        return roots;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle, "SELECT root_path FROM roots WHERE is_my_drive = 1", -1, &statement, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            if (text) roots.emplace_back(reinterpret_cast<const char*>(text));
        }
    }
    // The statement goes before its connection, which sqlite3_close would otherwise refuse to
    // close. It is null when the query did not compile, and finalizing null does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return roots;
}

std::optional<std::string> GoogleDrive::account(const std::filesystem::path& folder,
                                                const std::filesystem::path& home) {
    // The closing slash keeps a sibling such as "CloudStorage2" from matching.
    const std::string storage = CloudBackup::standardized(home / "Library" / "CloudStorage").string() + "/";
    const std::string path = CloudBackup::standardized(folder).string();
    if (!path.starts_with(storage)) return std::nullopt;
    const std::string rest = path.substr(storage.size());
    const std::size_t slash = rest.find('/');
    // For "GoogleDrive-ann/My Drive" the slash is at 15, and "ann" is returned in the end. A
    // folder deeper down, "GoogleDrive-ann/My Drive/Docs", fails here because all that follows the
    // first slash is compared.
    if (slash == std::string::npos || rest.substr(slash + 1) != "My Drive") return std::nullopt;
    const std::string first = rest.substr(0, slash);
    constexpr std::string_view prefix = "GoogleDrive-";
    if (!first.starts_with(prefix) || first.size() == prefix.size()) return std::nullopt;
    return first.substr(prefix.size());
}

bool GoogleDrive::isInstalled() {
    std::error_code error;
    const std::filesystem::path storage = Places::home() / "Library" / "CloudStorage";
    for (std::filesystem::directory_iterator entry(storage, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // Kept apart from `error`, so an entry whose type cannot be read is passed over without
        // ending the scan.
        std::error_code kind;
        // 12 is the length of "GoogleDrive-": a folder with nothing after the dash names no
        // account.
        if (name.starts_with("GoogleDrive-") && name.size() > 12 && entry->is_directory(kind)) return true;
    }
    return false;
}

std::function<bool()>& GoogleDrive::installedCheck() {
    static std::function<bool()> check = &GoogleDrive::isInstalled;
    return check;
}

bool GoogleDrive::isRunning() { return isInstalled(); }

std::function<bool()>& GoogleDrive::runningCheck() {
    static std::function<bool()> check = &GoogleDrive::isRunning;
    return check;
}

// Just one of the two checks is asked: the running one when the folder is there, the installed one
// when it is not or cannot be looked at.
std::optional<GoogleDrive::Trouble> GoogleDrive::trouble(const std::filesystem::path& myDrive) {
    std::error_code error;
    if (std::filesystem::is_directory(myDrive, error))
        return runningCheck()() ? std::nullopt : std::optional<Trouble>(Trouble::closed);
    return installedCheck()() ? Trouble::signedOut : Trouble::notInstalled;
}

} // namespace roza
