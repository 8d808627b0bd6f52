#include "platform/GoogleDrive.h"

#include "platform/CloudBackup.h"

#include <sqlite3.h>

#include <system_error>

namespace roza {

GoogleDrive::Access GoogleDrive::listingAccess(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    // Read the whole listing: a guard may let the folder open and refuse its entries.
    while (!error && entries != std::filesystem::directory_iterator()) entries.increment(error);
    if (error == std::errc::operation_not_permitted) return Access::refused;
    return Access::allowed;
}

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
            uri += digits[(static_cast<unsigned char>(c) >> 4) & 0xF];
            uri += digits[static_cast<unsigned char>(c) & 0xF];
        } else {
            uri += c;
        }
    }
    uri += "?immutable=1";
    sqlite3* handle = nullptr;
    if (sqlite3_open_v2(uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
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
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return roots;
}

std::optional<std::string> GoogleDrive::account(const std::filesystem::path& folder,
                                                const std::filesystem::path& home) {
    const std::string storage = CloudBackup::standardized(home / "Library" / "CloudStorage").string() + "/";
    const std::string path = CloudBackup::standardized(folder).string();
    if (!path.starts_with(storage)) return std::nullopt;
    const std::string rest = path.substr(storage.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.substr(slash + 1) != "My Drive") return std::nullopt;
    const std::string first = rest.substr(0, slash);
    constexpr std::string_view prefix = "GoogleDrive-";
    if (!first.starts_with(prefix) || first.size() == prefix.size()) return std::nullopt;
    return first.substr(prefix.size());
}

bool GoogleDrive::isInstalled() { return false; }

std::function<bool()>& GoogleDrive::installedCheck() {
    static std::function<bool()> check = &GoogleDrive::isInstalled;
    return check;
}

bool GoogleDrive::isRunning() { return false; }

std::function<bool()>& GoogleDrive::runningCheck() {
    static std::function<bool()> check = &GoogleDrive::isRunning;
    return check;
}

std::optional<GoogleDrive::Trouble> GoogleDrive::trouble(const std::filesystem::path& myDrive) {
    std::error_code error;
    if (std::filesystem::is_directory(myDrive, error))
        return runningCheck()() ? std::nullopt : std::optional<Trouble>(Trouble::closed);
    return installedCheck()() ? Trouble::signedOut : Trouble::notInstalled;
}

} // namespace roza
