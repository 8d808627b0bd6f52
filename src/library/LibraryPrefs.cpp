/*
 * Loads a preferences file into a snapshot and sends changed keys back through the store opened
 * for that file. A change passes the permission check first, then enters the snapshot, then the
 * folder and a missing file are made, and the store gets the new values last. A refused write
 * therefore touches neither the snapshot nor the disk, while a later failure leaves the snapshot
 * ahead of the file.
 */
#include "library/LibraryPrefs.h"

#include "base/Files.h"
#include "library/LibraryActionError.h"
#include "prefs/Channel.h"
#include "prefs/Prefs.h"

#include <cerrno>
#include <system_error>

namespace roza {

namespace fs = std::filesystem;

namespace {

// The path with symbolic links resolved as far as it exists.
std::string resolvedText(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    // When links can't be resolved, as in a loop of links, the path is only made absolute and
    // tidied as text.
    if (error) resolved = fs::absolute(path).lexically_normal();
    return resolved.string();
}

} // namespace

const std::string& LibraryPrefs::defaultText() {
    static const std::string text =
        R"({"menuBarIcon":true,"openAtLogin":false,"shareAnalytics":true,"onboardingComplete":false,)"
        R"("theme":"system","libraryRoot":null,"libraries":[],"hotkeys":{},"shakeShelf":true,)"
        R"("shakeSensitivity":"low","shelfModifier":false,"menuBarDrop":true,"dropStyle":"tab",)"
        R"("notchAlerts":true,"interfaceSounds":true})";
    return text;
}

LibraryPrefs LibraryPrefs::load(const fs::path& url) {
    LibraryPrefs prefs{url, JSONValue::object({})};
    if (auto text = readFile(url))
        if (auto value = JSONValue::decode(*text)) {
            // Any JSON value is kept, even an array such as [], so the defaults don't replace it
            // and setValues then writes nothing.
            prefs.data = std::move(*value);
            return prefs;
        }
    if (auto defaults = JSONValue::decode(defaultText())) prefs.data = std::move(*defaults);
    return prefs;
}

std::optional<std::string> LibraryPrefs::libraryRoot() const {
    const JSONValue* root = data.valueForKey(PrefKeys::libraryRoot.name);
    const std::string* text = root ? root->stringValue() : nullptr;
    if (!text) return std::nullopt;
    return *text;
}

void LibraryPrefs::setValue(const PrefKey& key, JSONValue value) { setValues({{key, std::move(value)}}); }

void LibraryPrefs::setValues(std::vector<PrefValue> members) {
    checkWritable();
    // A file whose JSON is not an object cannot hold the library keys: it is left as it is.
    JSONObject* object = data.objectValue();
    if (!object) return;
    // Values are copied, not moved, because the store still needs the members below.
    for (const auto& member : members) object->set(std::string(member.key.name), member.value);
    std::error_code error;
    fs::create_directories(url.parent_path(), error);
    if (error) throw FileError("cannot make the folder of " + url.string(), url.parent_path(), error.value());
    // A file that is not there yet starts from the defaults this snapshot was loaded with.
    if (fs::symlink_status(url, error).type() == fs::file_type::not_found) writeReplacing(url, defaultText());
    Prefs::open(url)->setValues(std::move(members));
}

void LibraryPrefs::checkWritable() const {
    if (Channel::current().id == Channel::stable().id) return;
    // Both sides are resolved, so a link that leads to the stable file is refused as well.
    if (resolvedText(Prefs::fileURL(Channel::stable())) == resolvedText(url))
        throw LibraryActionError("These settings can't be changed here yet");
}

JSONValue LibraryPrefs::clipLibraryNames(const JSONValue& value) { return Prefs::clipLibraryNames(value); }

} // namespace roza
