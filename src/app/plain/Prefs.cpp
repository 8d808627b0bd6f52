/*
 * Keeps a JSON object of settings in memory and in step with a file that other programs may also
 * write. open hands out one shared store for a path. A read first compares the file's stamp with
 * the last one seen and loads the file again when they differ. A change edits the object under
 * lock_, then writes the whole object out under writeLock_. Where both locks are held, writeLock_
 * is taken first, so nothing holding lock_ may wait for writeLock_.
 */
#include "app/plain/Prefs.h"

#include "app/plain/Accelerator.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "base/Text.h"

#include <sys/stat.h>

#include <cstring>
#include <iostream>
#include <map>

namespace roza {

namespace fs = std::filesystem;

namespace {

// Counted in Unicode scalars, not bytes: a name of 40 two-byte letters passes whole.
constexpr std::size_t kLibraryNameScalars = 40;

// The key the registry knows a file by: two spellings of one path are one store.
fs::path registryKey(const fs::path& url) {
    std::error_code error;
    // The weak form resolves links in the part of the path that exists, so a file not made yet has
    // a key too.
    fs::path key = fs::weakly_canonical(fs::absolute(url, error), error);
    return error ? fs::absolute(url).lexically_normal() : key;
}

// Held in open from the look-up to the insertion, so two threads asking for one path at once get
// the same store.
std::mutex registryLock;
// Weak pointers: the registry finds a store but does not keep it alive. The callers own it.
std::map<fs::path, std::weak_ptr<Prefs>>& registry() {
    static std::map<fs::path, std::weak_ptr<Prefs>> stores;
    return stores;
}

// The decoded object of a file; nothing when it is missing, unreadable or holds no JSON object.
std::optional<JSONObject> readObject(const fs::path& url) {
    auto text = readFile(url);
    if (!text) return {};
    auto value = JSONValue::decode(*text);
    if (!value || !value->objectValue()) return {};
    return std::move(*value->objectValue());
}

// Only the boolean true counts.
bool isTrue(const JSONValue* value) { return value && value->boolValue() == true; }

} // namespace

// Device and inode show a file put in another's place even when size and time happen to agree.
bool Prefs::FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

// Whatever makes stat fail gives the empty stamp, which refreshIfChanged treats as a missing file.
Prefs::FileStamp Prefs::stampOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

fs::path Prefs::fileURL(const Channel& channel) { return channel.supportFolder() / "prefs.json"; }

std::shared_ptr<Prefs> Prefs::open(const fs::path& url) {
    fs::path key = registryKey(url);
    std::lock_guard guard(registryLock);
    auto& stores = registry();
    if (auto found = stores.find(key); found != stores.end())
        if (auto store = found->second.lock()) return store;
    // Entries of stores that are gone are swept only when a new one is made, which keeps the map
    // from growing with every path once opened.
    std::erase_if(stores, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<Prefs> store(new Prefs(url));
    stores[key] = store;
    return store;
}

std::shared_ptr<Prefs> Prefs::load(const Channel& channel) { return open(fileURL(channel)); }

Prefs::Prefs(fs::path url) : url_(std::move(url)) {
    std::error_code ignored;
    // A folder that cannot be made does not stop the store from opening.
    fs::create_directories(url_.parent_path(), ignored);
    // The stamp is taken before the read, so a change made during the read is seen by the next look.
    stamp_ = stampOf(url_);
    // The defaults stand in for the whole object and are not merged key by key: with a file of
    // {"theme":"dark"}, "menuBarIcon" reads as null. Nothing is written until the first change.
    data_ = readObject(url_).value_or(makeDefaults());
}

// A single reading of the disk that goes round the registry, the locks and any open store's
// unsaved data.
JSONObject Prefs::fileContent(const fs::path& url) { return readObject(url).value_or(makeDefaults()); }

const JSONObject& Prefs::makeDefaults() {
    static const JSONObject defaults = JSONObject::fromMembers({
        {"menuBarIcon", JSONValue::boolean(true)},
        {"openAtLogin", JSONValue::boolean(false)},
        {"shareAnalytics", JSONValue::boolean(true)},
        {"onboardingComplete", JSONValue::boolean(false)},
        {"theme", JSONValue::string("system")},
        {"libraryRoot", JSONValue::null()},
        {"libraries", JSONValue::array({})},
        {"hotkeys", JSONValue::object({})},
        {"shakeShelf", JSONValue::boolean(true)},
        {"shakeSensitivity", JSONValue::string("low")},
        {"shelfModifier", JSONValue::boolean(false)},
        {"menuBarDrop", JSONValue::boolean(true)},
        {"dropStyle", JSONValue::string("tab")},
        {"notchAlerts", JSONValue::boolean(true)},
        {"interfaceSounds", JSONValue::boolean(true)},
        {"autoplayMedia", JSONValue::boolean(true)},
    });
    return defaults;
}

// A value that is no array, and an entry without a text name, pass through as they are.
JSONValue Prefs::clipLibraryNames(const JSONValue& value) {
    const auto* entries = value.arrayValue();
    if (!entries) return value;
    JSONValue::Array clipped;
    clipped.reserve(entries->size());
    for (const auto& entry : *entries) {
        const JSONValue* name = entry.valueForKey("name");
        const std::string* text = name ? name->stringValue() : nullptr;
        if (!text || scalarCount(*text) <= kLibraryNameScalars) {
            clipped.push_back(entry);
            continue;
        }
        std::size_t end = 0;
        // Each call moves `end` past one scalar, so the cut never splits a character: for 50
        // two-byte letters it ends at byte 80. The test above has made sure that there are more
        // than 40 to step over.
        for (std::size_t n = 0; n < kLibraryNameScalars; ++n) decodeUtf8At(*text, end);
        // The entry is copied whole, so its other members survive the new name.
        JSONObject members = *entry.objectValue();
        members.set("name", JSONValue::string(text->substr(0, end)));
        clipped.push_back(JSONValue::object(std::move(members)));
    }
    return JSONValue::array(std::move(clipped));
}

const Prefs::HotkeyTable& Prefs::oldHotkeyDefaults() {
    static const HotkeyTable table = {{"captureArea", "Alt+Command+A"},
                                      {"captureScreen", "Alt+Command+S"},
                                      {"captureWindow", "Alt+Command+W"},
                                      {"pasteImage", "Alt+Command+V"}};
    return table;
}

// The same four names as in oldHotkeyDefaults, with Control added to each text.
const Prefs::HotkeyTable& Prefs::hotkeyDefaults() {
    static const HotkeyTable table = {{"captureArea", "Control+Alt+Command+A"},
                                      {"captureScreen", "Control+Alt+Command+S"},
                                      {"captureWindow", "Control+Alt+Command+W"},
                                      {"pasteImage", "Control+Alt+Command+V"}};
    return table;
}

// The caller holds lock_. It is const because reads call it too: what it changes is the cached
// copy of the file.
void Prefs::refreshIfChanged() const {
    // While a write of ours is under way the file is about to hold our latest data.
    if (writing_ > 0) return;
    FileStamp now = stampOf(url_);
    if (now == stamp_) return;
    // Stored even if the reading below fails, so a broken file is read once, not at every look.
    // When its writer finishes, the stamp differs again and the file is read anew.
    stamp_ = now;
    if (!now.exists) {
        data_ = makeDefaults();
        return;
    }
    // A file caught half-written by someone else's plain write reads as no object; keeping what we
    // have is better than taking the defaults, which a later save would write over the file.
    if (auto object = readObject(url_)) data_ = std::move(*object);
}

// Returns a copy, since data_ may change as soon as the lock is let go. A missing key and a stored
// null look the same to the caller.
JSONValue Prefs::value(std::string_view key) const {
    std::lock_guard guard(lock_);
    refreshIfChanged();
    const JSONValue* found = data_.find(key);
    return found ? *found : JSONValue::null();
}

// `edit` returns whether it changed anything; on false nothing is written. The refresh before it
// makes the edit apply to what another program last saved, not to an older copy.
template <class Edit> std::optional<FileError> Prefs::change(Edit&& edit) {
    std::uint64_t version;
    {
        std::lock_guard guard(lock_);
        refreshIfChanged();
        if (!edit(data_)) return std::nullopt;
        version = ++version_;
        // Raised under the same lock as the edit: otherwise a reader could load the old file over
        // the edit before it is saved. writeLatest lowers it again.
        ++writing_;
    }
    return writeLatest(version);
}

// Writes run one at a time, outside the data lock so that readers never wait for the disk. Each
// writes the latest data, so a change whose write comes late finds its data already on disk.
std::optional<FileError> Prefs::writeLatest(std::uint64_t version) {
    std::lock_guard writing(writeLock_);
    std::optional<FileStamp> stamp;
    std::optional<FileError> failure;
    // Edits 5 and 6 may both be in data_ before the writer of 5 gets here. It then saves both and
    // sets written_ to 6, and the writer of 6 finds 6 > 6 false and skips the disk. Had the first
    // write failed, written_ would be unchanged and the second would try for itself.
    if (version > written_) {
        JSONObject copy;
        {
            std::lock_guard guard(lock_);
            copy = data_;
            // Read together with the data, so written_ names exactly the edits that the copy
            // holds.
            version = version_;
        }
        JSONWriter writer(true);
        writer.writeValue(JSONValue::object(std::move(copy)));
        fs::path temporary = url_;
        // The random ending keeps two processes saving at once from writing to the same temporary
        // file.
        temporary += ".tmp-" + hexLower(randomBytes(6));
        try {
            // Stamped in the callback and not after the return, when another program may already
            // have replaced the file.
            writeReplacing(url_, writer.bytes(), temporary, [&](const fs::path& written) { stamp = stampOf(written); });
            written_ = version;
        } catch (const FileError& error) {
            // The callback may have run before the failure. Without its stamp, stamp_ still
            // describes the file last seen, so the unsaved change stays in memory and goes out
            // with the next write, unless the file changes first.
            stamp.reset();
            failure = error;
            std::cerr << ("prefs: cannot save " + url_.string() + ": " + std::strerror(error.code()) + "\n")
                      << std::flush;
        }
    }
    std::lock_guard guard(lock_);
    // Set before writing_ falls and under the same lock, so the next look does not take our own
    // file for someone else's.
    if (stamp) stamp_ = *stamp;
    --writing_;
    return failure;
}

// A failed save is only printed by writeLatest; setValues is the one that tells its caller.
void Prefs::set(std::string_view key, JSONValue value) {
    if (key == "libraries") value = clipLibraryNames(value);
    change([&](JSONObject& data) {
        data.set(std::string(key), std::move(value));
        return true;
    });
}

// All members go in by one edit and one write, so no reader sees only some of them.
void Prefs::setValues(std::vector<JSONMember> members) {
    for (auto& member : members)
        if (member.key == "libraries") member.value = clipLibraryNames(member.value);
    auto failure = change([&](JSONObject& data) {
        for (auto& member : members) data.set(std::move(member.key), std::move(member.value));
        return true;
    });
    // The new values stay in memory even when this throws.
    if (failure) throw *failure;
}

// A removed key reads as null afterwards, not as its default.
void Prefs::remove(std::string_view key) {
    change([&](JSONObject& data) {
        data.erase(key);
        return true;
    });
}

// Gives nothing for a name that is missing, holds no text or holds one that isHotkeyWithModifier
// refuses.
std::optional<std::string> Prefs::hotkeyText(std::string_view name) const {
    JSONValue hotkeys = value("hotkeys");
    const JSONValue* text = hotkeys.valueForKey(name);
    const std::string* string = text ? text->stringValue() : nullptr;
    if (!string || !isHotkeyWithModifier(*string)) return {};
    return *string;
}

// A name listed in "hotkeysOff" is off while its text stays stored, so turning it on again needs
// no new choice.
bool Prefs::hotkeyIsOn(std::string_view name) const {
    auto text = hotkeyText(name);
    if (!text || text->empty()) return false;
    JSONValue off = value("hotkeysOff");
    if (const auto* names = off.arrayValue())
        for (const auto& entry : *names)
            if (const std::string* listed = entry.stringValue(); listed && *listed == name) return false;
    return true;
}

// Runs once for each marker, and returns whether the table was applied. Hotkeys and marker are set
// in one edit, so they reach the disk together.
bool Prefs::keepHotkeys(const HotkeyTable& table, std::string_view marker) {
    bool filled = false;
    change([&](JSONObject& data) {
        if (isTrue(data.find(marker))) return false; // done before: nothing is written
        // A Mac that has used the program before has finished the welcome, in either of its forms.
        if (isTrue(data.find("onboardingComplete")) || isTrue(data.find("welcomeCompleted"))) {
            const JSONValue* stored = data.find("hotkeys");
            JSONObject hotkeys = stored && stored->objectValue() ? *stored->objectValue() : JSONObject();
            for (const auto& [name, text] : table) {
                const JSONValue* current = hotkeys.find(name);
                const std::string* string = current ? current->stringValue() : nullptr;
                // Only gaps and refused texts are filled; a hotkey that passes the test is kept.
                if (!string || !isHotkeyWithModifier(*string)) hotkeys.set(name, JSONValue::string(text));
            }
            data.set("hotkeys", JSONValue::object(std::move(hotkeys)));
            filled = true;
        }
        // Set for a new user too, so finishing the welcome later does not bring the table in.
        data.set(std::string(marker), JSONValue::boolean(true));
        return true;
    });
    return filled;
}

// Both this and keepHotkeysInUse fill only gaps, so whichever runs first settles the missing
// names.
bool Prefs::keepOldHotkeys() { return keepHotkeys(oldHotkeyDefaults(), "hotkeysKept"); }

bool Prefs::keepHotkeysInUse() { return keepHotkeys(hotkeyDefaults(), "hotkeysInUseKept"); }

} // namespace roza
