#include "prefs/Prefs.h"

#include "base/Files.h"
#include "base/JSONWriter.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "platform/SystemLog.h"
#include "prefs/Accelerator.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>

namespace roza {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLibraryNameScalars = 40;

// The key the registry knows a file by: two spellings of one path are one store.
fs::path registryKey(const fs::path& url) {
    std::error_code error;
    fs::path key = fs::weakly_canonical(fs::absolute(url, error), error);
    return error ? fs::absolute(url).lexically_normal() : key;
}

std::mutex registryLock;
std::map<fs::path, std::weak_ptr<Prefs>>& registry() {
    static std::map<fs::path, std::weak_ptr<Prefs>> stores;
    return stores;
}

std::atomic<bool> writesBehind{false};
std::atomic<bool> queueMade{false};

// The queue the writes behind run on, one after another. At an ordinary exit its destructor still runs
// what was queued.
SerialQueue& writeQueue() {
    static SerialQueue queue("roza.prefs.write");
    queueMade = true;
    return queue;
}

// The open store of a file, if any.
std::shared_ptr<Prefs> openStoreOf(const fs::path& url) {
    fs::path key = registryKey(url);
    std::lock_guard guard(registryLock);
    auto found = registry().find(key);
    return found == registry().end() ? nullptr : found->second.lock();
}

// The decoded object of a file; nothing when it is missing, unreadable or holds no JSON object.
std::optional<JSONObject> readObject(const fs::path& url) {
    auto text = readFile(url);
    if (!text) return {};
    auto value = JSONValue::decode(*text);
    if (!value || !value->objectValue()) return {};
    return std::move(*value->objectValue());
}

// What a reader of the key takes when the file holds nothing usable there, as a value.
JSONValue fallbackOf(const PrefKey& key) {
    switch (key.kind) {
    case PrefKind::flag:
        return JSONValue::boolean(key.flagFallback);
    case PrefKind::text:
        return JSONValue::string(std::string(key.textFallback));
    case PrefKind::number:
        return JSONValue::number(key.numberFallback);
    case PrefKind::list:
        return JSONValue::array({});
    case PrefKind::object:
        return JSONValue::object({});
    case PrefKind::value:
        break;
    }
    return JSONValue::null();
}

// Only the boolean true counts.
bool isTrue(const JSONValue* value) { return value && value->boolValue() == true; }

} // namespace

bool Prefs::FileStamp::operator==(const FileStamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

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
    std::erase_if(stores, [](const auto& entry) { return entry.second.expired(); });
    std::shared_ptr<Prefs> store(new Prefs(url));
    stores[key] = store;
    return store;
}

std::shared_ptr<Prefs> Prefs::load(const Channel& channel) { return open(fileURL(channel)); }

Prefs::Prefs(fs::path url) : url_(std::move(url)) {
    std::error_code ignored;
    fs::create_directories(url_.parent_path(), ignored);
    // The stamp is taken before the read, so a change made during the read is seen by the next look.
    stamp_ = stampOf(url_);
    data_ = readObject(url_).value_or(makeDefaults());
}

JSONObject Prefs::fileContent(const fs::path& url) {
    // The window's thread reads the file too (whether sync is offered): while writes are under way it
    // takes what they are writing, rather than wait for the disk.
    if (auto store = openStoreOf(url)) {
        std::lock_guard guard(store->lock_);
        if (store->writing_ > 0) return store->data_;
    }
    return readObject(url).value_or(makeDefaults());
}

void Prefs::setWritesBehind(bool behind) { writesBehind = behind; }

bool Prefs::waitUntilWritten(std::chrono::milliseconds most) const {
    std::unique_lock guard(lock_);
    return settled_.wait_for(guard, most, [this] { return writing_ == 0; });
}

bool Prefs::waitForWrites(std::chrono::milliseconds most) { return !queueMade || writeQueue().waitForQueued(most); }

void Prefs::removeFileAfterWrites() {
    // Queued even when writes do not write behind, so a write that another thread has under way at
    // once is also over (the write lock) before the file goes.
    writeQueue().async([store = shared_from_this()] {
        std::lock_guard writing(store->writeLock_);
        std::error_code ignored;
        fs::remove(store->url_, ignored);
    });
}

const JSONObject& Prefs::makeDefaults() {
    static const JSONObject defaults = [] {
        std::vector<JSONMember> members;
        for (const PrefKey& key : PrefKeys::all)
            if (key.newFile == NewFile::member) members.push_back({std::string(key.name), fallbackOf(key)});
        return JSONObject::fromMembers(std::move(members));
    }();
    return defaults;
}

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
        for (std::size_t n = 0; n < kLibraryNameScalars; ++n) decodeUtf8At(*text, end);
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

const Prefs::HotkeyTable& Prefs::hotkeyDefaults() {
    static const HotkeyTable table = {{"captureArea", "Control+Alt+Command+A"},
                                      {"captureScreen", "Control+Alt+Command+S"},
                                      {"captureWindow", "Control+Alt+Command+W"},
                                      {"pasteImage", "Control+Alt+Command+V"}};
    return table;
}

void Prefs::refreshIfChanged() const {
    // While a write of ours is under way the file is about to hold our latest data.
    if (writing_ > 0) return;
    FileStamp now = stampOf(url_);
    if (now == stamp_) return;
    stamp_ = now;
    if (!now.exists) {
        data_ = makeDefaults();
        return;
    }
    // A file caught half-written by someone else's plain write reads as no object; keeping what we
    // have is better than taking the defaults, which a later save would write over the file.
    if (auto object = readObject(url_)) data_ = std::move(*object);
}

JSONValue Prefs::value(const PrefKey& key) const {
    std::lock_guard guard(lock_);
    refreshIfChanged();
    const JSONValue* found = data_.find(key.name);
    return found ? *found : JSONValue::null();
}

bool Prefs::flag(const FlagKey& key) const { return value(key).boolValue().value_or(key.flagFallback); }

std::string Prefs::text(const TextKey& key) const {
    const JSONValue stored = value(key);
    const std::string* text = stored.stringValue();
    return text ? *text : std::string(key.textFallback);
}

double Prefs::number(const NumberKey& key) const {
    const JSONValue stored = value(key);
    double number = key.numberFallback;
    if (auto whole = stored.integerValue())
        number = static_cast<double>(*whole);
    else if (const auto* other = stored.numberValue(); other && std::isfinite(other->value))
        number = other->value;
    return std::clamp(number, key.least, key.most);
}

JSONValue::Array Prefs::list(const ListKey& key) const {
    JSONValue stored = value(key);
    if (auto* array = stored.arrayValue()) return std::move(*array);
    return {};
}

JSONObject Prefs::object(const ObjectKey& key) const {
    JSONValue stored = value(key);
    if (auto* object = stored.objectValue()) return std::move(*object);
    return {};
}

template <class Edit> std::optional<FileError> Prefs::change(Edit&& edit, bool now) {
    std::uint64_t version;
    {
        std::lock_guard guard(lock_);
        refreshIfChanged();
        if (!edit(data_)) return std::nullopt;
        version = ++version_;
        ++writing_;
    }
    if (now || !writesBehind) return writeLatest(version);
    // The queued write holds the store, so a change made just before its last owner let go still lands.
    writeQueue().async([store = shared_from_this(), version] { store->writeLatest(version); });
    return std::nullopt;
}

// Writes run one at a time, outside the data lock so that readers never wait for the disk. Each
// writes the latest data, so a change whose write comes late finds its data already on disk.
std::optional<FileError> Prefs::writeLatest(std::uint64_t version) {
    std::lock_guard writing(writeLock_);
    std::optional<FileStamp> stamp;
    std::optional<FileError> failure;
    if (version > written_) {
        JSONObject copy;
        {
            std::lock_guard guard(lock_);
            copy = data_;
            version = version_;
        }
        JSONWriter writer(true);
        writer.writeValue(JSONValue::object(std::move(copy)));
        const fs::path temporary = hiddenBeside(url_, "writing");
        try {
            writeReplacing(url_, writer.bytes(), temporary, [&](const fs::path& written) { stamp = stampOf(written); });
            written_ = version;
        } catch (const FileError& error) {
            stamp.reset();
            failure = error;
            const std::string line = "prefs: cannot save " + url_.string() + ": " + std::strerror(error.code());
            std::cerr << (line + "\n") << std::flush;
            SystemLog::notice(line); // where a failure nobody saw on a terminal can still be found
        }
    }
    std::lock_guard guard(lock_);
    if (stamp) stamp_ = *stamp;
    if (--writing_ == 0) settled_.notify_all();
    return failure;
}

void Prefs::set(const PrefKey& key, JSONValue value) {
    if (key.name == PrefKeys::libraries.name) value = clipLibraryNames(value);
    change([&](JSONObject& data) {
        data.set(std::string(key.name), std::move(value));
        return true;
    });
}

void Prefs::setValues(std::vector<PrefValue> values) {
    for (auto& [key, value] : values)
        if (key.name == PrefKeys::libraries.name) value = clipLibraryNames(value);
    auto failure = change(
        [&](JSONObject& data) {
            for (auto& [key, value] : values) data.set(std::string(key.name), std::move(value));
            return true;
        },
        true);
    if (failure) throw *failure;
}

void Prefs::remove(const PrefKey& key) {
    change([&](JSONObject& data) {
        data.erase(key.name);
        return true;
    });
}

std::optional<std::string> Prefs::hotkeyText(std::string_view name) const {
    JSONValue hotkeys = value(PrefKeys::hotkeys);
    const JSONValue* text = hotkeys.valueForKey(name);
    const std::string* string = text ? text->stringValue() : nullptr;
    if (!string || !isHotkeyWithModifier(*string)) return {};
    return *string;
}

bool Prefs::hotkeyIsOn(std::string_view name) const {
    auto text = hotkeyText(name);
    if (!text || text->empty()) return false;
    for (const auto& entry : list(PrefKeys::hotkeysOff))
        if (const std::string* listed = entry.stringValue(); listed && *listed == name) return false;
    return true;
}

bool Prefs::keepHotkeys(const HotkeyTable& table, const FlagKey& marker) {
    bool filled = false;
    change([&](JSONObject& data) {
        if (isTrue(data.find(marker.name))) return false; // done before: nothing is written
        // A machine that has used the program before has finished the welcome, in either of its forms.
        if (isTrue(data.find(PrefKeys::onboardingComplete.name)) ||
            isTrue(data.find(PrefKeys::welcomeCompleted.name))) {
            const JSONValue* stored = data.find(PrefKeys::hotkeys.name);
            JSONObject hotkeys = stored && stored->objectValue() ? *stored->objectValue() : JSONObject();
            for (const auto& [name, text] : table) {
                const JSONValue* current = hotkeys.find(name);
                const std::string* string = current ? current->stringValue() : nullptr;
                if (!string || !isHotkeyWithModifier(*string)) hotkeys.set(name, JSONValue::string(text));
            }
            data.set(std::string(PrefKeys::hotkeys.name), JSONValue::object(std::move(hotkeys)));
            filled = true;
        }
        data.set(std::string(marker.name), JSONValue::boolean(true));
        return true;
    });
    return filled;
}

bool Prefs::keepOldHotkeys() { return keepHotkeys(oldHotkeyDefaults(), PrefKeys::hotkeysKept); }

bool Prefs::keepHotkeysInUse() { return keepHotkeys(hotkeyDefaults(), PrefKeys::hotkeysInUseKept); }

} // namespace roza
