#pragma once

// The user's preferences: one JSON object in "prefs.json" in the flavour's support folder, and the
// store over it. There is one store per file in the process, shared by every owner, so no owner's
// save can wipe another's change: every change is applied key by key under the store's lock and the
// whole file is then written atomically, the writes landing in the order of the changes. The store
// also sees the file change under it (another process, the beta merge, a check's fixture): it reads
// the file again whenever its stamp differs from the one it last read or wrote.

#include "base/Files.h"
#include "base/JSONValue.h"
#include "prefs/Channel.h"
#include "prefs/PrefKeys.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roza {

// One value to store under a key.
struct PrefValue {
    PrefKey key;
    JSONValue value;
};

class Prefs : public std::enable_shared_from_this<Prefs> {
public:
    using HotkeyTable = std::vector<std::pair<std::string, std::string>>;

    // The place of a flavour's prefs.json.
    static std::filesystem::path fileURL(const Channel& channel);
    // The store over `url`: the one already open for that file, or a new one that makes the file's
    // folder and reads the file (the defaults when it is missing or holds no JSON object). Nothing
    // is written.
    static std::shared_ptr<Prefs> open(const std::filesystem::path& url);
    // The store of a flavour's preferences.
    static std::shared_ptr<Prefs> load(const Channel& channel);

    // What a store made now would read from `url`: its object, or the defaults. While the open store
    // of `url` has writes under way, what they are writing, without waiting for the disk.
    static JSONObject fileContent(const std::filesystem::path& url);

    // Whether changes from now on write behind (the application) or before returning (the default:
    // tools, child roles and tests, which read the file next).
    static void setWritesBehind(bool behind);
    // Waits until every write handed to the queue so far has landed, at most `most`; whether they have.
    static bool waitForWrites(std::chrono::milliseconds most);
    // Waits until this store's writes under way have landed, at most `most`; whether they have.
    bool waitUntilWritten(std::chrono::milliseconds most) const;
    // Removes the store's file on the write queue, after every write handed to it before; the caller
    // does not wait. For a throw-away store that nothing writes after.
    void removeFileAfterWrites();

    // The object used when the file is missing or holds no JSON object: the keys of PrefKeys marked
    // NewFile::member with their fallbacks (16 members). It is never merged into a file that exists.
    static const JSONObject& makeDefaults();
    // A "libraries" value with the "name" of every object entry cut to its first 40 Unicode scalars;
    // any other value unchanged.
    static JSONValue clipLibraryNames(const JSONValue& value);
    // The hot keys the two one-time migrations fill in, by hot-key name, in table order.
    static const HotkeyTable& oldHotkeyDefaults();
    static const HotkeyTable& hotkeyDefaults();

    const std::filesystem::path& url() const { return url_; }

    // The value under `key` as it stands; null when there is none.
    JSONValue value(const PrefKey& key) const;
    // The value under `key` when it has the key's kind, else the key's fallback.
    bool flag(const FlagKey& key) const;
    std::string text(const TextKey& key) const;
    double number(const NumberKey& key) const;
    JSONValue::Array list(const ListKey& key) const;
    JSONObject object(const ObjectKey& key) const;

    // Stores the value ("libraries" clipped first) and writes the file (behind, in the application).
    void set(const PrefKey& key, JSONValue value);
    // Stores every value ("libraries" clipped first) and writes the file once, before returning even
    // in the application. Throws FileError when that write fails; the values stay in memory.
    void setValues(std::vector<PrefValue> values);
    // Removes the key and writes the file.
    void remove(const PrefKey& key);

    // The hot key's text in "hotkeys" when it is a usable hot-key text; "hotkeysOff" is not looked at.
    std::optional<std::string> hotkeyText(std::string_view name) const;
    // True when the hot key has a usable text and "hotkeysOff" does not list it.
    bool hotkeyIsOn(std::string_view name) const;

    // The one-time hot-key migrations; true when they wrote hot keys. Each marks itself done in the
    // file ("hotkeysKept", "hotkeysInUseKept") and acts only once.
    bool keepOldHotkeys();
    bool keepHotkeysInUse();

    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

private:
    // What tells one version of the file from another; `exists` false for a missing file.
    struct FileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::timespec modified{};
        bool operator==(const FileStamp& other) const;
    };
    static FileStamp stampOf(const std::filesystem::path& path);

    explicit Prefs(std::filesystem::path url);

    // Under lock_: reads the file again when it changed since it was last read or written.
    void refreshIfChanged() const;
    // Applies `edit` to the data under the lock, then writes the file unless `edit` gave false: at
    // once when `now` or writes are not behind, else on the write queue. Both give the failure of a
    // write made at once, if it failed.
    template <class Edit> std::optional<FileError> change(Edit&& edit, bool now = false);
    std::optional<FileError> writeLatest(std::uint64_t version);
    bool keepHotkeys(const HotkeyTable& table, const FlagKey& marker);

    const std::filesystem::path url_;

    mutable std::mutex lock_; // guards everything below but writeLock_ and written_
    mutable JSONObject data_;
    mutable FileStamp stamp_;
    std::uint64_t version_ = 0;               // raised by every change
    int writing_ = 0;                         // changes whose write has not finished
    mutable std::condition_variable settled_; // told when writing_ falls

    std::mutex writeLock_;      // one write at a time, each of the latest data
    std::uint64_t written_ = 0; // the version the file holds
};

} // namespace roza
