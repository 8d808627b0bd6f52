// The "cloudplace" group: how a folder's cloud is recognised and worded, how a library moves out of a
// cloud folder (against a pretend cloud whose answers the checks decide), and how the move points
// the preferences at the moved library. Everything happens under a test home in a fresh temporary
// folder, named by ROZA_HOME while the group runs.

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "base/MainActor.h"
#include "base/Text.h"
#include "boards/CanvasJournal.h"
#include "desktop/RunEnd.h"
#include "kit/dialogs/Dialogs.h"
#include "kit/dialogs/RozaDialog.h"
#include "library/JournalBases.h"
#include "library/JournalCheck.h"
#include "library/JournalReading.h"
#include "library/KnownLibrary.h"
#include "library/LibraryActionError.h"
#include "library/LibraryItem.h"
#include "library/LibraryLine.h"
#include "library/LibraryMove.h"
#include "library/LibraryStore.h"
#include "library/Manifest.h"
#include "library/SyncIdentity.h"
#include "platform/CloudPlace.h"
#include "platform/Places.h"
#include "prefs/PrefKeys.h"
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/groups/WriteLineGroup.h"
#include "selftest/SelfTest.h"
#include "UI/Settings/plain/LibraryJob.h"
#include "UI/Settings/plain/SettingsTexts.h"

#include <QWidget>

#include <dirent.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using LibraryMove::FileMap;
using Ubiquity = CloudPlace::Ubiquity;

// The system's answer to "is this an iCloud item?" replaced by no for every folder.
Ubiquity macOSSaysNo(const fs::path&) { return Ubiquity::notInCloud; }

// Failed moves are compared with this text character for character, through moveFailureWords and
// stillInCloudText. A change to the product's offline wording has to be repeated here, or the
// refusal, stall and unreadable-folder cases fail together.
constexpr std::string_view kOffline =
    "Some pictures are still only in the sync folder. Check you're online. Nothing moved.";
// Added to a check's label when a folder with mode 0300 could still be listed, as happens for
// root. That check then fails, and the suffix tells the reader that the account running the tests
// is the cause.
constexpr std::string_view kModesIgnored = " (this user's writes ignore folder modes)";

// Answers about folders outlive a single classify call, so a check that wants a fresh answer
// clears them first. The cache has its own lock, which is held here only for the clearing.
void emptyCache() {
    std::lock_guard guard(CloudPlace::cache().lock);
    CloudPlace::cache().answers.clear();
}

// --- the pretend cloud ---------------------------------------------------------------------------

struct Cloud : std::enable_shared_from_this<Cloud> {
    // Guards the sets and counters below, which the move reaches through its hooks while a check
    // may read them. The mutex is not recursive, so code that already holds it must not call the
    // methods of this struct.
    std::mutex lock;
    // Full paths of the files that count as being only in the cloud. They are matched as text, so
    // they must be spelled the way the move spells them, which is why the fixture resolves the
    // library folder before inserting.
    std::set<std::string> only;
    std::vector<std::string> fetched;
    // Requests that have been made and have not landed. It fills only while `lands` is false, or
    // when a check's own download hook inserts into it.
    std::set<std::string> asked;
    // The largest size `asked` has had at the moments recordMostAsked looked, which is how the
    // limit on simultaneous requests is measured.
    std::size_t most = 0;
    bool copying = false;
    // Counts requests that came after the first copied byte. Zero after a move means everything
    // was brought down before copying began.
    int fetchedWhileCopying = 0;
    std::function<void(std::size_t)> onFetch;
    // True makes a request land at once: the file leaves `only` inside fetch. False leaves the
    // file in `only` and notes it in `asked`, so it arrives on the next look if landsOnNextLook is
    // the installed hook, and stays away otherwise. Set it, like onFetch and throwsOnFetch, before
    // the move starts.
    bool lands = true;
    bool throwsOnFetch = false;

    bool onlyListed(const fs::path& file) {
        std::lock_guard guard(lock);
        return only.count(file.string()) > 0;
    }
    // Plays the cloud's part in a download request: it records the path, lands the file or leaves
    // it pending, and then tells the check how many requests there have been so far.
    void fetch(const fs::path& file) {
        std::function<void(std::size_t)> after;
        std::size_t length = 0;
        {
            std::lock_guard guard(lock);
            // Thrown before anything is recorded, so a refused request leaves `fetched` and `only`
            // as they were.
            if (throwsOnFetch) throw LibraryActionError("The file couldn't be opened.");
            fetched.push_back(file.string());
            if (copying) ++fetchedWhileCopying;
            if (lands)
                only.erase(file.string());
            else
                asked.insert(file.string());
            // The count and the callback are taken while the lock is held, so the callback gets
            // the number that belongs to this request even if another one follows at once.
            length = fetched.size();
            after = onFetch;
        }
        // Called after the lock is released, because callbacks such as recordMostAsked take the
        // same mutex and would deadlock inside the block above.
        if (after) after(length);
    }
    // A hook for isDataless that lets a pending file arrive when it is next looked at. With a file
    // in both `only` and `asked`, the first look removes it from both and answers false; a file
    // nobody has asked for stays in `only` and answers true. Requests therefore overlap until the
    // move polls, which makes their number measurable.
    bool landsOnNextLook(const fs::path& file) {
        std::lock_guard guard(lock);
        if (asked.erase(file.string())) {
            only.erase(file.string());
            return false;
        }
        return only.count(file.string()) > 0;
    }
    void recordMostAsked() {
        std::lock_guard guard(lock);
        most = std::max(most, asked.size());
    }
    // Gives the move a progress callback that marks the start of copying. Reports with zero bytes
    // done are ignored, since they can come before anything is copied and would wrongly count
    // later requests as made during the copy.
    LibraryMove::CopyProgress markCopying() {
        auto self = shared_from_this();
        return [self](std::uint64_t done, std::uint64_t, const std::string&) {
            if (done == 0) return;
            std::lock_guard guard(self->lock);
            self->copying = true;
        };
    }
    // Points the move's process-wide hooks at this cloud. The hooks hold a shared pointer, so the
    // cloud must itself be owned by one and lives as long as they stay installed. The last install
    // wins, so a case that wants its own hooks assigns them after makeCloudLibrary, which calls
    // this.
    void install() {
        auto self = shared_from_this();
        LibraryMove::isDataless = [self](const fs::path& file) { return self->onlyListed(file); };
        LibraryMove::startDownload = [self](const fs::path& file) { self->fetch(file); };
    }
};

// --- fixtures ------------------------------------------------------------------------------------

struct CloudLibrary {
    fs::path folder;
    std::shared_ptr<Cloud> cloud;
    // Relative path to expected bytes, for the pictures and thumbnails alone. The list and the
    // journal records are also in the folder but are not entered here.
    std::map<std::string, std::string> files;
    // The Mac id the library had when it was made, kept because the cached identity is dropped
    // right afterwards. Empty if no identity was cached.
    std::optional<std::string> mac;
};

// Writes a fixture file and makes its parent folders first, so callers can name paths in folders
// that do not exist yet.
void put(const fs::path& file, const std::string& bytes) {
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    try {
        writeReplacing(file, bytes);
    } catch (...) {
        // A fixture failure shows up as a failed check.
    }
}

// The fixture's list: one picture, "a", written whole by the store's own writer.
Manifest oneItemList() {
    LibraryItem item;
    item.id = "a";
    item.kind = "image";
    item.title = "a";
    item.file = "a.png";
    item.size = "1 KB";
    // Four bytes, the length of the "png!" that makeCloudLibrary writes as files/a.png, so list
    // and file agree.
    item.bytes = 4;
    item.format = "PNG";
    Manifest manifest;
    manifest.items.push_back(std::move(item));
    return manifest;
}

// Builds a library inside the test home's iCloud Drive folder and marks its files as being only in
// the cloud, although their bytes are really on disk. The caller's counter numbers the folders,
// "Work 1", "Work 2" and so on, so that no case finds another's library. On return the hooks
// belong to this library's cloud.
CloudLibrary makeCloudLibrary(const fs::path& home, int extra, int& counter) {
    ++counter;
    CloudLibrary made;
    made.folder = home / "Library" / "Mobile Documents" / "com~apple~CloudDocs" / ("Work " + std::to_string(counter));
    std::error_code ignored;
    fs::create_directories(made.folder / "files", ignored);
    fs::create_directories(made.folder / "thumbs", ignored);
    const LibraryStore store(made.folder);
    try {
        // The guard lives for this block alone, so the library's line is free again before the
        // next block takes it for the journal.
        LibraryLine::Guard line(made.folder);
        store.writeManifest(oneItemList(), true);
    } catch (...) {
        // a fixture whose list did not land fails the checks of its move
    }
    try {
        LibraryLine::Guard line(made.folder);
        Journal::prepareLibrary(made.folder);
    } catch (...) {
        // the same for its journal
    }
    CanvasJournal::recoverCanvases(made.folder);
    // Two files plus `extra` more. With extra = 40 that makes 42, and the journal record added
    // below brings the files to be fetched to 43, the number the limit check expects.
    made.files = {{"files/a.png", "png!"}, {"thumbs/a.jpg", "jpg!"}};
    for (int i = 0; i < extra; ++i) made.files["files/x" + std::to_string(i) + ".png"] = "x" + std::to_string(i);
    for (const auto& [relative, bytes] : made.files) put(made.folder / relative, bytes);

    made.cloud = std::make_shared<Cloud>();
    // The temporary folder can be reached through a link, as /var is on macOS. Without resolving
    // it, the paths in `only` would differ in spelling from those the move asks about, and nothing
    // would seem to be in the cloud.
    const std::string resolved = LibraryMove::resolvedURL(made.folder.string()).string();
    for (const auto& entry : made.files) made.cloud->only.insert(resolved + "/" + entry.first);
    // One journal record is marked as being in the cloud too, so that a move has to bring down
    // more than pictures. The order readdir gives is not fixed, so which record it is may vary;
    // the break keeps it to one, and the length test passes over a file named just ".json".
    if (DIR* records = ::opendir((made.folder / ".roza-sync").c_str())) {
        while (dirent* entry = ::readdir(records)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.ends_with(".json")) {
                made.cloud->only.insert(resolved + "/.roza-sync/" + name);
                break;
            }
        }
        ::closedir(records);
    }
    made.cloud->install();
    // The Mac id is read first and the cached identity dropped after it. The move then starts with
    // no identity in memory, as it would in a fresh run.
    if (auto identity = SyncIdentity::cached(made.folder)) made.mac = identity->mac;
    SyncIdentity::forgetCached();
    return made;
}

// What a failed move says: one that left a file only in the cloud names the source folder's place.
std::string moveFailureWords(const std::exception_ptr& error, const fs::path& source) {
    const std::string words = LibraryActionError::messageFor(error);
    if (words != LibraryMove::kFolderInCloudText) return words;
    // The general text does not say which cloud is meant. It is replaced by words made from the
    // source's resolved path, which is how a failure can equal kOffline.
    return LibraryMove::stillInCloudText(LibraryMove::resolvedURL(source.string()));
}

// What a move left behind, gathered so a case can look at it after the call. `prefs` and `reopen`
// are the very objects the move was given, so they show whether it pointed Roza at the new folder
// or left it at the source.
struct Moved {
    std::optional<std::string> path;
    std::string words; // the failure's text; empty for a move that worked
    LibraryPrefs prefs;
    std::optional<fs::path> reopen;
};

// Runs one move from start to end and turns an exception into words. With takeSlot it goes through
// LibraryMove::run, which allows one move at a time and is stopped by LibraryMove::cancel, so
// `cancel` is not used then. Without it, the move is called directly and listens to the caller's
// flag.
Moved moveForCheck(const fs::path& source, const fs::path& dest, const fs::path& prefsFolder, const CancelFlag& cancel,
                   const std::shared_ptr<Cloud>& cloud, bool takeSlot) {
    // The preferences file has a new name for each call, so no case reads settings left by
    // another. The library to reopen starts as the source, which is what a successful move has to
    // change.
    Moved moved{std::nullopt, "", LibraryPrefs::load(prefsFolder / ("prefs-" + uuidString() + ".json")), source};
    try {
        moved.prefs.setValue(PrefKeys::libraryRoot, JSONValue::string(source.string()));
    } catch (...) {
        // prefs that were not pointed at the source fail the checks that read them after the move
    }
    try {
        if (takeSlot)
            moved.path = LibraryMove::run(source, dest, moved.reopen, moved.prefs, {}, cloud->markCopying());
        else
            moved.path = LibraryMove::move(source, dest, moved.reopen, moved.prefs, cancel, {}, cloud->markCopying());
    } catch (...) {
        // `path` is still empty here, so a failed move is recognised by either field: no path, or
        // words that are not empty.
        moved.words = moveFailureWords(std::current_exception(), source);
    }
    return moved;
}

// Takes a path relative to the test home, or an absolute one when it begins with a slash, and
// classifies it with an emptied cache so that earlier rows cannot answer for it.
std::optional<CloudPlace> classifyFresh(const std::string& path, const fs::path& home) {
    emptyCache();
    const fs::path folder = path.starts_with("/") ? fs::path(path) : home / path;
    return CloudPlace::classify(folder, home);
}

// Lists the folder with the move's own walk, so comparing two maps from before and after tells
// whether the source was changed in what a move looks at.
FileMap libraryFileMap(const fs::path& folder) {
    FileMap files;
    try {
        LibraryMove::walk(folder, folder, files);
    } catch (...) {
        // an unlistable folder gives no files, which fails the comparison that reads them
    }
    return files;
}

// A file that cannot be read counts as empty text, so the comparison means something only when the
// expected bytes are not empty.
bool sameBytesAs(const fs::path& folder, const std::string& relative, const std::string& bytes) {
    return readFile(folder / relative).value_or("") == bytes;
}

bool isCloud(const std::optional<CloudPlace>& place, CloudPlace::Service service) {
    return place && place->service == service;
}

// Whether the folder can be listed (a user whose reads ignore folder modes always can).
bool lists(const fs::path& folder) {
    // Opening a directory for listing needs its read bit. Mode 0300 gives write and search alone,
    // so this fails for an ordinary user even though files inside can still be created and reached
    // by name.
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return false;
    ::closedir(directory);
    return true;
}

// A dictionary of texts and whole numbers as a property list in the binary form ("bplist00"), as
// the cloud writes a placeholder: the dictionary first, then each key, then each value.
using PlistValue = std::variant<std::string, std::uint64_t>;
// Writes the header, the objects, a table of their offsets and a 32-byte trailer, in that order.
// Lengths and references are packed in single bytes, so it suits small dictionaries: at most 14
// members, and each object must begin before byte 256.
std::string binaryPropertyList(const std::vector<std::pair<std::string, PlistValue>>& members) {
    // The most significant byte goes first, as the format wants. For 0x0102 in two bytes, i = 0
    // puts 02 in the last place and i = 1 puts 01 before it.
    const auto bigEndian = [](std::uint64_t value, std::size_t width) {
        std::string bytes(width, '\0');
        for (std::size_t i = 0; i < width; ++i) bytes[width - 1 - i] = static_cast<char>(value >> (8 * i) & 0xFF);
        return bytes;
    };
    // The marker's low half gives the width as a power of two, and the smallest width that fits is
    // used. For example 2,000,000 is 0x1E8480, so it becomes 12 00 1E 84 80. Eight-byte integers
    // are signed in this format, so a value with its top bit set is written in sixteen bytes.
    const auto integer = [&](std::uint64_t value) {
        if (value <= 0xFF) return "\x10" + bigEndian(value, 1);
        if (value <= 0xFFFF) return "\x11" + bigEndian(value, 2);
        if (value <= 0xFFFFFFFF) return "\x12" + bigEndian(value, 4);
        if (value >> 63 == 0) return "\x13" + bigEndian(value, 8);
        return "\x14" + bigEndian(0, 8) + bigEndian(value, 8);
    };
    // Lengths below 15 fit in the marker itself, so "b.png" begins with 0x55. Longer texts use
    // 0x5F followed by the length as an integer: the 16 letters of "NSURLFileSizeKey" begin with
    // 5F 10 10.
    const auto text = [&](const std::string& ascii) {
        const std::string head =
            ascii.size() < 15 ? std::string(1, static_cast<char>(0x50 | ascii.size())) : "\x5f" + integer(ascii.size());
        return head + ascii;
    };
    const std::size_t count = members.size();
    std::vector<std::string> objects;
    // The marker carries the number of members, and then come references to all keys followed by
    // references to all values. Object 0 is the dictionary, so they run from 1 to twice the count;
    // a single member gives D1 01 02.
    std::string dictionary(1, static_cast<char>(0xD0 | count));
    for (std::size_t i = 0; i < 2 * count; ++i) dictionary.push_back(static_cast<char>(1 + i));
    objects.push_back(dictionary);
    // Keys and values go in as two separate runs, because the references above are numbered in
    // that order. Pushing each key with its value would pair them wrongly as soon as there are two
    // members.
    for (const auto& member : members) objects.push_back(text(member.first));
    for (const auto& member : members)
        objects.push_back(std::holds_alternative<std::string>(member.second)
                              ? text(std::get<std::string>(member.second))
                              : integer(std::get<std::uint64_t>(member.second)));
    std::string list = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const std::string& object : objects) {
        // Offsets count from the start of the file, so the 8 bytes of the header are included and
        // the dictionary lies at 8.
        offsets.push_back(list.size());
        list += object;
    }
    const std::uint64_t table = list.size();
    // One byte per offset, matching the first 01 in the trailer. In sizePlaceholder(4) the
    // dictionary is at 8, the key at 11 and the value at 30, so the table is 08 0B 1E and begins
    // at 32.
    for (std::uint64_t offset : offsets) list += bigEndian(offset, 1);
    // The trailer: six zero bytes, the width of an offset, the width of a reference, then three
    // eight-byte numbers for the object count, the top object (0, the dictionary) and where the
    // table begins. A reader finds everything from these last 32 bytes, so their total must not
    // change.
    list += std::string(6, '\0') + "\x01\x01" + bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
    return list;
}

// The file a cloud leaves in place of a picture, reduced to the one entry the size cases need: how
// many bytes the real file has.
std::string sizePlaceholder(std::uint64_t bytes) { return binaryPropertyList({{"NSURLFileSizeKey", bytes}}); }

// Makes all the library's files count as present while the hooks stay installed. A case can then
// send chosen files back to the cloud by inserting them again.
void nothingInTheCloud(const CloudLibrary& library) {
    std::lock_guard guard(library.cloud->lock);
    library.cloud->only.clear();
}

// Installed as isDataless where the case is about placeholder files, or about no cloud at all, so
// that only a placeholder can make the move ask for something.
bool neverOnlyInCloud(const fs::path&) { return false; }

bool fetchedHas(const std::shared_ptr<Cloud>& cloud, const std::string& path) {
    std::lock_guard guard(cloud->lock);
    return std::find(cloud->fetched.begin(), cloud->fetched.end(), path) != cloud->fetched.end();
}

// Runs `work` on a thread of its own after `seconds`, as a cloud that answers late does.
void later(double seconds, std::function<void()> work) {
    // The thread is detached and may still be waiting when the case that started it has ended.
    // `work` must therefore own what it uses, by copies or shared pointers, and must not refer to
    // the caller's locals.
    std::thread([seconds, work = std::move(work)] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        work();
    }).detach();
}

// A move the check starts itself, with its own prefs file, the library to reopen and a progress
// callback: the failure's words, empty when it moved.
// The library to reopen and the prefs are the caller's, so that a second try can be given the same.
std::string directMove(const fs::path& source, const fs::path& dest, std::optional<fs::path>& reopen,
                       LibraryPrefs& prefs, const LibraryMove::CopyProgress& progress,
                       const CancelFlag& cancel = CancelFlag{}) {
    // Calls the move itself and not LibraryMove::run, so the slot for one move at a time is not
    // involved and Stop comes from the `cancel` flag.
    try {
        LibraryMove::move(source, dest, reopen, prefs, cancel, {}, progress);
    } catch (...) {
        return moveFailureWords(std::current_exception(), source);
    }
    return {};
}

// For cases that try once: the library to reopen is the source, the preferences come from the
// named file, and both are dropped after the words are returned.
std::string directMove(const fs::path& source, const fs::path& dest, const fs::path& prefsFile,
                       const LibraryMove::CopyProgress& progress, const CancelFlag& cancel = CancelFlag{}) {
    std::optional<fs::path> reopen = source;
    LibraryPrefs prefs = LibraryPrefs::load(prefsFile);
    return directMove(source, dest, reopen, prefs, progress, cancel);
}

// Whether the folder holds a set-aside ".roza-sync-old-…" with an identity in it.
bool hasAsideIdentity(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with(".roza-sync-old-") && somethingAt(it->path() / "identity.json"))
            return true;
    return false;
}

// --- cloud place classification ------------------------------------------------------------------

void classification(const fs::path& home) {
    // Both switches are shared with the hook installed below, so the check can change the system's
    // answer between two calls without installing another hook.
    auto unread = std::make_shared<bool>(false);
    auto listed = std::make_shared<std::set<std::string>>();
    // Gives the three answers the system can give: not readable, an iCloud item, or not one. The
    // folder is matched as exact text, so a path must be listed in the spelling classify passes
    // on.
    CloudPlace::ubiquityCheck() = [unread, listed](const fs::path& folder) {
        if (*unread) return Ubiquity::unknown;
        return listed->count(folder.string()) ? Ubiquity::inCloud : Ubiquity::notInCloud;
    };

    using Service = CloudPlace::Service;
    const std::string account = "someone@example.com";
    struct Row {
        std::string path;
        // Empty means that the row's folder must be found to be in no cloud.
        std::optional<Service> service;
        std::optional<std::string> account;
    };
    // The rows that expect nothing sit close to real cloud folders: "GoogleDrive Backup", "Mobile
    // DocumentsX" and "CloudStorageOld" would pass a test on the beginning of the name, and the
    // Dropbox folder under /Users/someone-else is outside this home. The row with " (2024-01-02)"
    // shows that such an ending is cut off before the account is read.
    const std::vector<Row> rows = {
        {"Library/Mobile Documents/com~apple~CloudDocs/Lib", Service::icloud, std::nullopt},
        {"Library/Mobile Documents/com~apple~CloudDocs/a/b/c/Lib", Service::icloud, std::nullopt},
        {"Library/Mobile Documents/iCloud~com~example~notes/Documents/Lib", Service::icloud, std::nullopt},
        {"Library/CloudStorage/GoogleDrive-" + account + "/My Drive/x/y/Lib", Service::google, account},
        {"Library/CloudStorage/GoogleDrive-" + account + "/Shared drives/Team/Lib", Service::google, account},
        {"Library/CloudStorage/GoogleDrive-" + account + " (2024-01-02)/My Drive/Lib", Service::google, account},
        {"/Volumes/GoogleDrive/My Drive/Lib", Service::google, std::nullopt},
        {"/Volumes/GoogleDrive Backup/Lib", std::nullopt, std::nullopt},
        {"Library/CloudStorage/Dropbox/Lib", Service::dropbox, std::nullopt},
        {"Library/CloudStorage/OneDrive-Personal/Lib", Service::onedrive, std::nullopt},
        {"Library/CloudStorage/Somebody-Else/Lib", Service::other, std::nullopt},
        {"Pictures/Lib", std::nullopt, std::nullopt},
        {"/Volumes/X/Lib", std::nullopt, std::nullopt},
        {"Library/Mobile DocumentsX/com~apple~CloudDocs/Lib", std::nullopt, std::nullopt},
        {"Library/CloudStorageOld/Dropbox/Lib", std::nullopt, std::nullopt},
        {"/Users/someone-else/Library/CloudStorage/Dropbox/Lib", std::nullopt, std::nullopt},
    };
    std::vector<std::string> wrong;
    for (const Row& row : rows) {
        const auto place = classifyFresh(row.path, home);
        // Where a cloud is expected, the account must agree as well, and two missing accounts
        // count as equal. So a Dropbox row fails if an account is reported for it.
        const bool right =
            row.service ? place && place->service == *row.service && place->account == row.account : !place;
        if (!right) wrong.push_back(row.path);
    }
    check("cloud place: iCloud Drive, Google Drive, Dropbox and OneDrive are found by whole folder names, and "
          "nothing else",
          wrong.empty());
    if (!wrong.empty()) RunEnd::say("  cloud place: wrong for " + quotedList(wrong));

    std::error_code ignored;
    // The linked folder has to exist for the link to be followed. The trailing slash and `..`
    // paths below name a Lib folder that is not made, so they are settled from the path.
    fs::create_directories(home / "Library/Mobile Documents/com~apple~CloudDocs/Real", ignored);
    fs::create_directories(home / "Pictures", ignored);
    fs::create_symlink(home / "Library/Mobile Documents/com~apple~CloudDocs/Real", home / "Pictures/Linked", ignored);
    bool linked = true;
    for (const std::string& path :
         {std::string("Pictures/Linked"), home.string() + "/Library/Mobile Documents/com~apple~CloudDocs/Lib/",
          home.string() + "/Library/Mobile Documents/com~apple~CloudDocs/x/../Lib"}) {
        if (!isCloud(classifyFresh(path, home), Service::icloud)) {
            linked = false;
            break;
        }
    }
    check("cloud place: a link into iCloud Drive, a trailing slash and a `..` are read as the folder they name",
          linked);

    // Google Drive keeps the folders it mirrors in a small database. One is made here with a
    // single row that names an ordinary folder of the home, which nothing in the folder's own path
    // would give away.
    const fs::path driveFS = home / "Library/Application Support/Google/DriveFS";
    const fs::path mirror = home / "My Drive Mirror";
    fs::create_directories(driveFS, ignored);
    fs::create_directories(mirror, ignored);
    sqlite3* database = nullptr;
    if (sqlite3_open((driveFS / "root_preference_sqlite.db").c_str(), &database) == SQLITE_OK) {
        sqlite3_exec(database, "CREATE TABLE roots (root_id INTEGER PRIMARY KEY, root_path TEXT, is_my_drive BOOL)",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        // The path is bound as a value and not pasted into the statement, so a quote in the
        // temporary folder's name cannot break it.
        if (sqlite3_prepare_v2(database, "INSERT INTO roots VALUES (1, ?, 1)", -1, &insert, nullptr) == SQLITE_OK) {
            const std::string path = mirror.string();
            sqlite3_bind_text(insert, 1, path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
        }
        // Finalizing a null statement does nothing, so this is right even when preparing failed.
        // The connection below is closed even after a failed open, because SQLite can hand out a
        // handle in that case too.
        sqlite3_finalize(insert);
    }
    sqlite3_close(database);
    // Classified while the database still exists. It is deleted directly afterwards so that later
    // rows and groups of checks are not answered by it.
    const auto mirrored = classifyFresh((mirror / "Team/Lib").string(), home);
    fs::remove_all(driveFS, ignored);
    check("cloud place: a library in Google Drive's Mirror folder is Google Drive",
          isCloud(mirrored, Service::google) && mirrored->why == CloudPlace::Why::mirror);

    // Resolved so that the text in `listed` is the same as the folder the hook is asked about. The
    // folder lies in Documents, where the path alone says nothing of a cloud.
    const std::string interest = LibraryMove::resolvedURL((home / "Documents/Lib").string()).string();
    *listed = {interest};
    // With this one folder listed, the system's word makes it iCloud, and its neighbour asked next
    // stays in no cloud.
    const auto a = classifyFresh(interest, home);
    const auto b = classifyFresh((home / "Documents/Other").string(), home);
    emptyCache();
    *unread = true;
    // The system's answer is unreadable now and the cache is empty, so no cloud is found. That
    // must not be kept: the next call, with the answer readable again, has to ask anew and find
    // iCloud.
    const auto c = CloudPlace::classify(interest, home);
    *unread = false;
    const auto d = CloudPlace::classify(interest, home);
    // From here the system would say no. The two calls that follow must still say iCloud, since
    // the answer found a moment ago is kept, and classifyByPath has to see it as well.
    listed->clear();
    const auto e = CloudPlace::classify(interest, home);
    const auto f = CloudPlace::classifyByPath(interest, home);
    emptyCache();
    // Once the cache is emptied the system is asked again, and its present answer, no, is the one
    // that counts.
    const auto g = CloudPlace::classify(interest, home);
    check("cloud place: the cloud's own word counts only where it says so, is kept for the run, and an unread answer "
          "is asked again",
          isCloud(a, Service::icloud) && a->why == CloudPlace::Why::ubiquitous && !b && !c &&
              isCloud(d, Service::icloud) && isCloud(e, Service::icloud) && isCloud(f, Service::icloud) && !g);

    // The real question to macOS goes back in, and the cache is emptied, so that the last check
    // does not get its answer from the pretend hook.
    CloudPlace::ubiquityCheck() = CloudPlace::isUbiquitous;
    fs::create_directories(home / "Plain", ignored);
    emptyCache();
    check("cloud place: an ordinary folder, asked of macOS itself, is in no cloud",
          !CloudPlace::classify(home / "Plain", home));
    // Drops the answers found here, so the next section starts without them.
    emptyCache();
}

// --- place words ---------------------------------------------------------------------------------

void placeWords(const fs::path& home) {
    const std::string h = home.string();
    const std::string account = "someone@example.com";
    // What a move's progress line says while it brings the pictures down from a Drive account's
    // folder, and from the storage folder of a cloud the program does not know. Read as a check, not
    // printed as a passed line, so that words that name the account or no cloud fail the run.
    const auto drive =
        CloudPlace::classifyByPath(home / "Library/CloudStorage" / ("GoogleDrive-" + account) / "Lib", home);
    // A storage folder whose name matches no known service has to come out as `other`, and its own
    // name must not appear in the words.
    const auto unknown = CloudPlace::classifyByPath(home / "Library/CloudStorage/Sharebox-Studio/Lib", home);
    const std::string driveLine = CloudPlace::downloadingText(drive, 1, 2);
    const std::string unknownLine = CloudPlace::downloadingText(unknown, 1, 2);
    check("cloud place: the words name the cloud, never the account; another cloud is \"a cloud folder\"",
          drive && drive->account == account && driveLine.starts_with("Downloading from Google Drive\u2026") &&
              driveLine.find("someone") == std::string::npos && unknown &&
              unknown->service == CloudPlace::Service::other &&
              unknownLine.starts_with("Downloading from a cloud folder\u2026"));
    using SettingsTexts::placeTrail;
    // Each pair holds the text produced and the text expected. The library's own folder is left
    // out and the folders above it remain: CloudStorage/Box-Box/Team/Lib gives "Box › Team", while
    // Dropbox alone gives just its name. An app's folder such as Pages is named, and "GoogleDrive
    // Backup" is an ordinary disk that keeps its full name.
    const std::vector<std::pair<std::string, std::string>> lines = {
        {placeTrail(h + "/Library/Mobile Documents/iCloud~com~example~notes/Documents/Lib", h), "The sync folder"},
        {placeTrail(h + "/Library/Mobile Documents/com~apple~Pages/Documents/Lib", h), "The sync folder \u203A Pages"},
        {placeTrail(h + "/Library/Mobile Documents/com~apple~CloudDocs", h), "The sync folder"},
        {placeTrail(h + "/Library/CloudStorage/Dropbox", h), "Dropbox"},
        {placeTrail(h + "/Library/CloudStorage/Box-Box/Team/Lib", h), "Box \u203A Team"},
        {placeTrail("/Volumes/GoogleDrive/My Drive/Team/Lib", h), "Google Drive \u203A Team"},
        {placeTrail("/Volumes/Archive/Roza/Lib", h), "Archive \u203A Roza"},
        {placeTrail("/Volumes/GoogleDrive Backup/Lib", h), "GoogleDrive Backup"},
        {SettingsTexts::cloudPlaceName("GoogleDrive-" + account), "Google Drive (" + account + ")"},
        {SettingsTexts::cloudPlaceName("Elsewhere"), "Elsewhere"},
    };
    bool all = true;
    for (const auto& [asked, expected] : lines) {
        if (asked == expected) continue;
        all = false;
        break;
    }
    check("cloud place: the place line names an app's iCloud folder and Google Drive's own disk", all);

    bool pictures = false;
    bool tilde = false;
    {
        // Names the home for this block and puts the former value back at its end. tildePath is
        // given no home, so it has to find the one named here for the shortened path to come out
        // right.
        const Environment::StandIn standIn("ROZA_HOME", h);
        const std::string realHome = Places::home().string();
        pictures = placeTrail(h + "/Pictures/Roza Library", realHome) == "Pictures";
        tilde = pictures && SettingsTexts::tildePath(h + "/Pictures/Lib") == "~/Pictures/Lib";
    }
    check("cloud place: the place line's home is Roza's home (the stand-in in pictures)", pictures && tilde);

    // The folder is not created. Its place inside iCloud Drive's folder is enough for the words to
    // name the cloud.
    const fs::path words = home / "Library/Mobile Documents/com~apple~CloudDocs/Words";
    emptyCache();
    CloudPlace::classify(words, home);
    check("cloud place: the move's offline words name the cloud", LibraryMove::stillInCloudText(words) == kOffline);
}

// --- library moves out of a cloud place ----------------------------------------------------------

void moves(const fs::path& home) {
    // With the system saying no for every folder, the libraries below are recognised by their path
    // inside iCloud Drive alone.
    CloudPlace::ubiquityCheck() = macOSSaysNo;
    // No download is ever reported as failed, so a request ends by landing, by throwing, or by the
    // move giving up on it.
    LibraryMove::downloadFailed = [](const fs::path&) { return false; };
    // Shortened so that the cases which wait finish quickly. Several cases take their own delays
    // from this value; three times the limit is 1.2 seconds.
    LibraryMove::stallLimit = 0.4;
    LibraryMove::pollInterval = 0.01;
    // The hook for progress and the shortest wait are kept here because the slow-download cases
    // replace them. Each of those cases puts them back before it ends, so the next one waits by
    // the normal rules.
    const auto ownUsage = LibraryMove::downloadProgress;
    const double ownMinimumWait = LibraryMove::minimumWait;
    int counter = 0;

    // 1 and 2: files come down first; the moved library keeps its identity while Roza points at it.
    {
        CloudLibrary a = makeCloudLibrary(home, 0, counter);
        // The file list and the id are taken before the move, as they are what the source and the
        // moved library are compared with afterwards.
        const FileMap before = libraryFileMap(a.folder);
        const auto idBefore = SyncIdentity::libraryId(a.folder);
        const fs::path dest = home / "Pictures/Work";
        CancelFlag cancel;
        Moved moved = moveForCheck(a.folder, dest, home, cancel, a.cloud, false);
        const fs::path resolved = LibraryMove::resolvedURL(dest.string());
        // Looked at before the new folder's journal is prepared below, so the answer tells what
        // the move itself left there.
        const bool baseThere = somethingAt(Journal::carryRecordPath(resolved));
        bool arrived = true;
        for (const auto& [relative, bytes] : a.files) arrived = arrived && sameBytesAs(dest, relative, bytes);
        // Forgets the journal state and identity held in memory, so that preparing the moved
        // library starts from the files in the new folder, as after a restart.
        Journal::resetState();
        SyncIdentity::forgetCached();
        {
            LibraryLine::Guard line(dest);
            try {
                Journal::prepareLibrary(dest);
            } catch (const std::exception&) {
                reportThrown("cloud place: preparing the moved library's journal");
            }
        }
        CanvasJournal::recoverCanvases(dest);
        std::size_t fetched = 0;
        int whileCopying = 0;
        {
            std::lock_guard guard(a.cloud->lock);
            fetched = a.cloud->fetched.size();
            whileCopying = a.cloud->fetchedWhileCopying;
        }
        // The three requests are files/a.png, thumbs/a.jpg and the one journal record. If the
        // fixture had found no record to mark, the count would be two and this would fail.
        check("cloud place: a move brings down what is still in the cloud before a byte is copied, then copies it all",
              moved.path == resolved.string() && arrived && fetched == 3 && whileCopying == 0);

        // The id belongs to the library and has to survive the move. The Mac id has to differ,
        // because the old folder is left whole and still carries the former one.
        const auto idAfter = SyncIdentity::libraryId(dest);
        const auto cachedAfter = SyncIdentity::cached(dest);
        const auto root = moved.prefs.libraryRoot();
        check("cloud place: the moved library keeps its id with a new Mac id, the old folder is as it was, and Roza "
              "points at the new one",
              idAfter && idBefore && *idAfter == *idBefore && a.mac && (!cachedAfter || cachedAfter->mac != *a.mac) &&
                  baseThere && libraryFileMap(a.folder) == before && root && LibraryMove::isSameFolder(*root, dest) &&
                  moved.reopen && LibraryMove::isSameFolder(*moved.reopen, dest));
    }

    // 3: at most 32 files asked at once.
    {
        // Forty more pictures, so that far more files are waiting than may be asked for at once
        // and the limit has to take effect.
        CloudLibrary b = makeCloudLibrary(home, 40, counter);
        auto cloud = b.cloud;
        cloud->lands = false;
        // Takes the measure right after each request, when the number of pending ones has just
        // grown.
        cloud->onFetch = [cloud](std::size_t) { cloud->recordMostAsked(); };
        // Replaces the hook the fixture installed. A pending file lands when the move looks at it
        // again, which is what frees a place for the next request.
        LibraryMove::isDataless = [cloud](const fs::path& file) { return cloud->landsOnNextLook(file); };
        CancelFlag cancel;
        Moved moved = moveForCheck(b.folder, home / "Pictures/Many", home, cancel, cloud, false);
        std::lock_guard guard(cloud->lock);
        // At least two at once shows that requests really overlap, and 43 requests in all (42
        // files and one journal record) shows that the limit delays files without dropping one.
        check("cloud place: never more than 32 files are asked of the cloud at once",
              moved.words.empty() && cloud->most >= 2 && cloud->most <= 32 && cloud->fetched.size() == 43);
    }

    // 4: Stop while files come down.
    {
        CloudLibrary c = makeCloudLibrary(home, 0, counter);
        auto stop = std::make_shared<CancelFlag>();
        const fs::path dest = home / "Pictures/Stopped";
        // The second of three requests sets the stop, so the move is surely in the middle of
        // bringing files down. The .DS_Store, the kind of file Finder leaves behind, must not keep
        // the move's new folder from being removed.
        c.cloud->onFetch = [dest, stop](std::size_t length) {
            if (length != 2) return;
            writeQuietly(dest / ".DS_Store", ""); // lands only where the move has made its folder
            stop->set();
        };
        const FileMap before = libraryFileMap(c.folder);
        Moved moved = moveForCheck(c.folder, dest, home, *stop, c.cloud, false);
        check("cloud place: Stop while it comes down moves nothing, and the folder the move made is gone",
              moved.words == LibraryMove::kStoppedText && !somethingAt(dest) && libraryFileMap(c.folder) == before &&
                  moved.prefs.libraryRoot() == c.folder.string());
    }

    // 5: Stop during the copy.
    {
        CloudLibrary e = makeCloudLibrary(home, 0, counter);
        CancelFlag stop;
        const fs::path dest = home / "Pictures/Half";
        // Stop is set when progress names a thumbnail, which is during the copy and after the
        // downloads. The extra .DS_Store in the copied files folder checks that the clean-up
        // removes folders that have gained such a file.
        const std::string words = directMove(
            e.folder, dest, home / "prefs-half.json",
            [&](std::uint64_t, std::uint64_t, const std::string& relative) {
                if (!relative.starts_with("thumbs/")) return;
                writeQuietly(dest / "files/.DS_Store", "");
                stop.set();
            },
            stop);
        check("cloud place: Stop during the copy takes back what it copied: nothing moved, no library left behind",
              words == LibraryMove::kStoppedText && !somethingAt(dest / "library.json") && !somethingAt(dest));
    }

    // 6: the library's own list goes back to the cloud as the copy ends.
    {
        CloudLibrary f = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(f);
        const std::string list = LibraryMove::resolvedURL(f.folder.string()).string() + "/library.json";
        auto cloud = f.cloud;
        const std::string words =
            directMove(f.folder, home / "Pictures/Evicted", home / "prefs-evicted.json",
                       [cloud, list](std::uint64_t done, std::uint64_t total, const std::string&) {
                           // Waits for the last report, when all bytes are copied, and then makes
                           // the library's own list the one file in the cloud. The move must end
                           // with the words that offer another try.
                           if (done < total) return;
                           std::lock_guard guard(cloud->lock);
                           cloud->only = {list};
                       });
        check("cloud place: a file gone back to the cloud mid-move is never fetched while saves wait; the move offers "
              "Try again",
              words == LibraryMove::kChangedText);
    }

    // 7: a cloud that refuses, then one that never answers.
    {
        // Here the request itself throws. The words must be the offline ones and not the text of
        // the thrown error.
        CloudLibrary r = makeCloudLibrary(home, 0, counter);
        r.cloud->throwsOnFetch = true;
        CancelFlag cancel;
        Moved refused = moveForCheck(r.folder, home / "Pictures/Refused", home, cancel, r.cloud, false);
        CloudLibrary h = makeCloudLibrary(home, 0, counter);
        // Requests are accepted, but the files stay in `only`, since the fixture's own hook
        // answers from that set. Nothing grows either, so the stall limit has to end the move.
        h.cloud->lands = false;
        const auto started = std::chrono::steady_clock::now();
        Moved hung = moveForCheck(h.folder, home / "Pictures/Hung", home, cancel, h.cloud, false);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The hung move gets 0.4 seconds for the stall limit and 2 more for everything else, so it
        // must end within 2.4 seconds.
        check("cloud place: a cloud that refuses, or never answers, gives the offline words and copies nothing",
              refused.words == kOffline && !somethingAt(home / "Pictures/Refused") && hung.words == kOffline &&
                  took < LibraryMove::stallLimit + 2 && !somethingAt(home / "Pictures/Hung"));
    }

    // 8: a placeholder of the older iCloud Drive form.
    {
        CloudLibrary s = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(s);
        // A placeholder has a dot before the picture's name and ".icloud" after it, so this one
        // stands for files/b.png. Its declared size of 5 equals the "bbbbb" that the download hook
        // writes.
        put(s.folder / "files/.b.png.icloud",
            binaryPropertyList({{"NSURLNameKey", std::string("b.png")}, {"NSURLFileSizeKey", std::uint64_t{5}}}));
        LibraryMove::isDataless = neverOnlyInCloud;
        auto cloud = s.cloud;
        // The hook is to be given the picture's path and not the placeholder's. It writes the
        // picture before removing the placeholder, so at no moment are both missing, which could
        // look like a deleted picture.
        LibraryMove::startDownload = [cloud](const fs::path& file) {
            put(file, "bbbbb");
            std::error_code ignored;
            fs::remove(file.parent_path() / ("." + file.filename().string() + ".icloud"), ignored);
            std::lock_guard guard(cloud->lock);
            cloud->fetched.push_back(file.filename().string());
        };
        CancelFlag unused;
        const fs::path dest = home / "Pictures/StandIn";
        Moved moved = moveForCheck(s.folder, dest, home, unused, cloud, true);
        std::vector<std::string> fetched;
        {
            std::lock_guard guard(cloud->lock);
            fetched = cloud->fetched;
        }
        check("cloud place: a macOS 13 stand-in is fetched as its picture and never copied as itself",
              moved.words.empty() && fetched == std::vector<std::string>{"b.png"} &&
                  readFile(dest / "files/b.png") == "bbbbb" && !somethingAt(dest / "files/.b.png.icloud"));
    }

    // 9: a second move while one runs is refused and changes nothing.
    {
        CloudLibrary s = makeCloudLibrary(home, 0, counter);
        auto secondWords = std::make_shared<std::string>();
        auto stopped = std::make_shared<bool>(false);
        const fs::path source = s.folder;
        // The second move is started from inside the first one's first request, so the first is
        // certain to hold the slot and no timing is involved. Stop is pressed after the refusal,
        // and the first move then has to end with the words for being stopped.
        s.cloud->onFetch = [home, source, secondWords, stopped](std::size_t length) {
            if (length != 1) return;
            std::optional<fs::path> none;
            LibraryPrefs second = LibraryPrefs::load(home / "prefs-second.json");
            try {
                LibraryMove::run(source, home / "Pictures/Second", none, second);
            } catch (...) {
                *secondWords = moveFailureWords(std::current_exception(), source);
            }
            *stopped = LibraryMove::cancel();
        };
        CancelFlag unused;
        Moved moved = moveForCheck(s.folder, home / "Pictures/Slotted", home, unused, s.cloud, true);
        check("cloud place: a second move while one brings files down is refused, and Stop reaches the download",
              *secondWords == LibraryMove::kBusyText && *stopped && moved.words == LibraryMove::kStoppedText);
    }

    // 10: downloads slower than the stall limit, first growing, then only said to be coming.
    {
        // A file counts as being in the cloud until 1.2 seconds after `start`, three times the
        // stall limit, and then all of them arrive together.
        const auto listedWhileFresh = [](const std::shared_ptr<Cloud>& cloud,
                                         std::chrono::steady_clock::time_point start) {
            return [cloud, start](const fs::path& file) {
                return cloud->onlyListed(file) && secondsSince(start) < 3 * LibraryMove::stallLimit;
            };
        };
        CloudLibrary w1 = makeCloudLibrary(home, 0, counter);
        const auto t1 = std::chrono::steady_clock::now();
        LibraryMove::startDownload = [](const fs::path&) {};
        LibraryMove::isDataless = listedWhileFresh(w1.cloud, t1);
        // The first sign of life: the bytes on disk grow by about 1,000 a second while nothing is
        // said to be coming. The growth alone must keep the stall limit from ending the wait.
        LibraryMove::downloadProgress = [t1](const fs::path&) {
            return LibraryMove::DiskUsage{static_cast<std::uint64_t>(secondsSince(t1) * 1000), false};
        };
        CancelFlag cancel;
        Moved slow = moveForCheck(w1.folder, home / "Pictures/Slow", home, cancel, w1.cloud, false);
        const double slowTook = secondsSince(t1);
        CloudLibrary w2 = makeCloudLibrary(home, 0, counter);
        const auto t2 = std::chrono::steady_clock::now();
        LibraryMove::startDownload = [](const fs::path&) {};
        LibraryMove::isDataless = listedWhileFresh(w2.cloud, t2);
        // The second sign: no byte arrives, but the system says the file is coming. This alone
        // must also be enough to go on waiting.
        LibraryMove::downloadProgress = [](const fs::path&) { return LibraryMove::DiskUsage{0, true}; };
        Moved coming = moveForCheck(w2.folder, home / "Pictures/Coming", home, cancel, w2.cloud, false);
        LibraryMove::downloadProgress = ownUsage;
        check("cloud place: a download still coming in, slower than the stall limit, is waited for",
              slow.words.empty() && slowTook >= 3 * LibraryMove::stallLimit && coming.words.empty() &&
                  secondsSince(t2) >= 3 * LibraryMove::stallLimit);
    }

    // 11: a picture deleted while the rest come down.
    {
        CloudLibrary x = makeCloudLibrary(home, 0, counter);
        const std::string deleted = LibraryMove::resolvedURL(x.folder.string()).string() + "/files/a.png";
        auto cloud = x.cloud;
        LibraryMove::startDownload = [cloud, deleted](const fs::path& file) {
            // The file is removed from disk but left in the cloud's set, so isDataless still says
            // yes for it. The move has to notice that the path is gone, or it would wait until the
            // stall limit and fail.
            if (file.string() == deleted) {
                ::unlink(deleted.c_str());
                return;
            }
            std::lock_guard guard(cloud->lock);
            cloud->only.erase(file.string());
        };
        CancelFlag cancel;
        Moved moved = moveForCheck(x.folder, home / "Pictures/Deleted", home, cancel, cloud, false);
        check("cloud place: a picture deleted while the rest come down is not waited for", moved.words.empty());
    }

    // 12: outside iCloud, a file named like a stand-in moves as it is.
    {
        // A library in Pictures, made by hand since the fixture builds in iCloud Drive. The hooks
        // below count requests, and the right number is zero.
        const fs::path local = home / "Pictures/Local";
        std::error_code ignored;
        fs::create_directories(local / "files", ignored);
        fs::create_directories(local / "thumbs", ignored);
        {
            LibraryLine::Guard line(local);
            try {
                LibraryStore(local).save(Manifest::empty(), true);
            } catch (...) {
                // a library that was not saved fails the move's check
            }
        }
        // The name has the form of a placeholder, but the content is plain text. Outside a cloud
        // folder it has to be copied under its own name.
        put(local / "files/.c.png.icloud", "old");
        auto asked = std::make_shared<int>(0);
        LibraryMove::isDataless = neverOnlyInCloud;
        LibraryMove::startDownload = [asked](const fs::path&) { ++*asked; };
        // This cloud is not installed as a hook. It is here because moveForCheck needs one for its
        // progress callback.
        auto bare = std::make_shared<Cloud>();
        CancelFlag cancel;
        Moved moved = moveForCheck(local, home / "Elsewhere/Local", home, cancel, bare, false);
        check("cloud place: outside iCloud, a file named like a stand-in moves as it is and nothing is asked of a "
              "cloud",
              moved.words.empty() && *asked == 0 &&
                  sameBytesAs(home / "Elsewhere/Local", "files/.c.png.icloud", "old"));
    }

    // 13: the offline words only for the library's own folders.
    {
        CloudLibrary y = makeCloudLibrary(home, 0, counter);
        {
            std::lock_guard guard(y.cloud->lock);
            y.cloud->only.clear();
        }
        const fs::path shut = home / "Shut";
        std::error_code ignored;
        // The destination gets a folder inside, and its mode is then set so that it can be written
        // to but not listed. The move cannot tell what is there and has to say that reading
        // failed, not that the cloud is out of reach.
        fs::create_directories(shut / "inside", ignored);
        ::chmod(shut.c_str(), 0300);
        // Tried out rather than assumed, since root can list the folder whatever its mode. The
        // check below then fails under a label that says so.
        const bool modesHold = !lists(shut);
        CancelFlag cancel;
        Moved first = moveForCheck(y.folder, shut, home, cancel, y.cloud, false);
        ::chmod(shut.c_str(), 0755);

        CloudLibrary z = makeCloudLibrary(home, 0, counter);
        const fs::path thumbs = LibraryMove::resolvedURL(z.folder.string()) / "thumbs";
        {
            std::lock_guard guard(z.cloud->lock);
            // The folder itself is entered here, not a file in it. With mode 0 it cannot be
            // listed, and because it belongs to the library and is still in the cloud, the offline
            // words are the right ones.
            z.cloud->only = {thumbs.string()};
        }
        ::chmod(thumbs.c_str(), 0);
        Moved second = moveForCheck(z.folder, home / "Pictures/Cloudy", home, cancel, z.cloud, false);
        ::chmod(thumbs.c_str(), 0755);
        const std::string label =
            "cloud place: only a folder of the library still in the cloud is said as offline, never a destination "
            "that won't list";
        check(modesHold ? label : label + std::string(kModesIgnored),
              modesHold && first.words == LibraryMove::kReadFailedText && second.words == kOffline &&
                  !somethingAt(home / "Pictures/Cloudy"));
    }

    // 14: a canvas goes back to the cloud as the copy ends; Try again.
    {
        CloudLibrary v = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(v);
        LibraryMove::isDataless = neverOnlyInCloud;
        const fs::path canvas = v.folder / "canvas";
        put(canvas / "b.json", R"({"board":"B","things":[]})");
        const fs::path dest = home / "Pictures/Evict";
        // The destination already holds an identity from an earlier library. The move sets it
        // aside under a ".roza-sync-old-" name, and it must outlast both the failed try and the
        // second one.
        put(dest / ".roza-sync/identity.json", R"({"library":"learlier000"})");
        std::optional<fs::path> reopen = v.folder;
        LibraryPrefs prefs = LibraryPrefs::load(home / "prefs-evict.json");
        const std::string first = directMove(
            v.folder, dest, reopen, prefs, [canvas](std::uint64_t done, std::uint64_t total, const std::string&) {
                // Renaming to the placeholder's name is what the older iCloud Drive form looks
                // like when a file leaves the disk. The test for the file keeps a repeated final
                // report from renaming it a second time.
                if (done >= total && somethingAt(canvas / "b.json"))
                    ::rename((canvas / "b.json").c_str(), (canvas / ".b.json.icloud").c_str());
            });
        const bool takenBack =
            !somethingAt(dest / "library.json") && !somethingAt(dest / "files") && hasAsideIdentity(dest);
        ::rename((canvas / ".b.json.icloud").c_str(), (canvas / "b.json").c_str());
        // The second try gets the same preferences and library to reopen as the first, so anything
        // the failed one had changed in them would show here.
        const std::string again = directMove(v.folder, dest, reopen, prefs, {});
        check("cloud place: a canvas gone back to the cloud mid-move takes back what the try copied, keeps what was "
              "there, and Try again works",
              first == LibraryMove::kChangedText && takenBack && again.empty() && somethingAt(dest / "canvas/b.json") &&
                  hasAsideIdentity(dest));
    }

    // 15: the journal base follows a move with nothing to bring down.
    {
        // The fixture has dropped the cached identity and nothing needs fetching, so the move has
        // to look the identity up for itself before it can leave the carry record for the journal.
        CloudLibrary u = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(u);
        LibraryMove::isDataless = neverOnlyInCloud;
        const fs::path dest = home / "Pictures/Found";
        CancelFlag cancel;
        moveForCheck(u.folder, dest, home, cancel, u.cloud, false);
        check("cloud place: a move with nothing to bring down still finds the identity, so the journal's waiting "
              "records go along",
              somethingAt(Journal::carryRecordPath(LibraryMove::resolvedURL(dest.string()))));
    }

    // 16: a slow placeholder, a cloud that is always coming, a big placeholder.
    {
        // Makes a download hook that returns at once and delivers later from another thread, the
        // picture first and the removal of its placeholder second. The small content is the same
        // whatever size the placeholder declared.
        const auto arrivesAfter = [](double seconds, const fs::path& standIn) {
            return [seconds, standIn](const fs::path& file) {
                later(seconds, [file, standIn] {
                    put(file, "png!");
                    std::error_code ignored;
                    fs::remove(standIn, ignored);
                });
            };
        };
        // Swaps the fixture's files/a.png for a placeholder that declares the given size, with
        // everything else present.
        const auto withPlaceholder = [&](std::uint64_t declared) {
            CloudLibrary made = makeCloudLibrary(home, 0, counter);
            nothingInTheCloud(made);
            std::error_code ignored;
            fs::remove(made.folder / "files/a.png", ignored);
            put(made.folder / "files/.a.png.icloud", sizePlaceholder(declared));
            return made;
        };
        CancelFlag cancel;
        CloudLibrary first = withPlaceholder(4);
        LibraryMove::isDataless = neverOnlyInCloud;
        const auto startA = std::chrono::steady_clock::now();
        // The picture comes after 1.2 seconds, three times the stall limit, while nothing grows
        // and nothing is said to be coming. The move still has to wait, with minimumWait at its
        // normal value.
        LibraryMove::startDownload = arrivesAfter(3 * LibraryMove::stallLimit, first.folder / "files/.a.png.icloud");
        LibraryMove::downloadProgress = [](const fs::path&) { return LibraryMove::DiskUsage{0, false}; };
        Moved slowStandIn = moveForCheck(first.folder, home / "Pictures/SlowStandIn", home, cancel, first.cloud, false);

        CloudLibrary stuck = makeCloudLibrary(home, 0, counter);
        stuck.cloud->lands = false;
        LibraryMove::startDownload = [](const fs::path&) {};
        LibraryMove::downloadProgress = [](const fs::path&) { return LibraryMove::DiskUsage{0, true}; };
        // One second is allowed here. The system goes on saying that the files are coming, so the
        // stall limit does not end the wait and this time limit has to; four seconds are the outer
        // bound.
        LibraryMove::minimumWait = 1.0;
        const auto startB = std::chrono::steady_clock::now();
        Moved neverLands = moveForCheck(stuck.folder, home / "Pictures/Stuck", home, cancel, stuck.cloud, false);
        const double neverTook = secondsSince(startB);
        LibraryMove::minimumWait = ownMinimumWait;
        LibraryMove::downloadProgress = ownUsage;

        CloudLibrary big = withPlaceholder(2'000'000);
        LibraryMove::isDataless = neverOnlyInCloud;
        LibraryMove::downloadProgress = [](const fs::path&) { return LibraryMove::DiskUsage{0, true}; };
        LibraryMove::minimumWait = 1.0;
        // Arrives after 2 seconds, twice the shortest wait. The move succeeds only if the
        // 2,000,000 bytes declared by the placeholder lengthen the time allowed.
        LibraryMove::startDownload = arrivesAfter(2.0, big.folder / "files/.a.png.icloud");
        Moved bigStandIn = moveForCheck(big.folder, home / "Pictures/Big", home, cancel, big.cloud, false);
        LibraryMove::minimumWait = ownMinimumWait;
        LibraryMove::downloadProgress = ownUsage;
        check("cloud place: a stand-in still there is waited for, and a cloud that says 'coming' for ever is out of "
              "reach after a while",
              slowStandIn.words.empty() && secondsSince(startA) >= 3 * LibraryMove::stallLimit &&
                  neverLands.words == kOffline && neverTook < 4.0 && bigStandIn.words.empty());
    }

    // 17: big placeholders outside what is brought down.
    {
        CloudLibrary g = makeCloudLibrary(home, 40, counter);
        g.cloud->lands = false;
        // Eight placeholders of 100,000,000 bytes each, 800 million together, in a folder whose
        // files are not among those being brought down. If they counted towards the time allowed,
        // the wait for the small files would become far too long.
        for (int i = 0; i < 8; ++i)
            put(g.folder / "zzz" / (".big" + std::to_string(i) + ".mov.icloud"), sizePlaceholder(100'000'000));
        auto cloud = g.cloud;
        LibraryMove::startDownload = [cloud](const fs::path& file) {
            std::lock_guard guard(cloud->lock);
            cloud->asked.insert(file.string());
        };
        LibraryMove::downloadProgress = [](const fs::path&) { return LibraryMove::DiskUsage{0, true}; };
        LibraryMove::minimumWait = 1.0;
        auto stop = std::make_shared<CancelFlag>();
        // An upper limit for the case. A move still waiting after 8 seconds is stopped and gives
        // other words than the offline ones, so the check fails instead of hanging. The flag is
        // shared because the thread may wake after the case is over.
        later(8.0, [stop] { stop->set(); });
        Moved moved = moveForCheck(g.folder, home / "Pictures/ManyStuck", home, *stop, cloud, false);
        LibraryMove::minimumWait = ownMinimumWait;
        LibraryMove::downloadProgress = ownUsage;
        check("cloud place: the time allowed goes by the files being brought down, not all still to come",
              moved.words == kOffline);
        // Tells the two ways of failing apart in the log: a move that went through, and one that
        // ended with other words.
        if (moved.words != kOffline)
            RunEnd::say("  cloud place: " + (moved.path ? "moved to " + *moved.path : "failed: " + moved.words));
    }

    // 18: a picture sent to the cloud right after the first request.
    {
        CloudLibrary l = makeCloudLibrary(home, 0, counter);
        const std::string late = LibraryMove::resolvedURL(l.folder.string()).string() + "/files/late.png";
        // The picture is on disk and in no cloud when the move begins. The first request sends it
        // away, so a list made once at the start would miss it; the move has to look again after
        // the first files have landed.
        put(late, "late");
        auto cloud = l.cloud;
        cloud->onFetch = [cloud, late](std::size_t length) {
            if (length != 1) return;
            std::lock_guard guard(cloud->lock);
            cloud->only.insert(late);
        };
        CancelFlag cancel;
        Moved moved = moveForCheck(l.folder, home / "Pictures/Later", home, cancel, cloud, false);
        check("cloud place: a picture sent to the cloud while the rest came down is brought down too",
              moved.words.empty() && fetchedHas(cloud, late));
    }

    // 19: a thumbnail deleted for good while it copies.
    {
        CloudLibrary v = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(v);
        LibraryMove::isDataless = neverOnlyInCloud;
        const fs::path dest = home / "Pictures/Vanish";
        const fs::path thumb = v.folder / "thumbs/a.jpg";
        const std::string words = directMove(v.folder, dest, home / "prefs-vanish.json",
                                             [thumb](std::uint64_t done, std::uint64_t, const std::string&) {
                                                 // Removes the source thumbnail as soon as bytes are
                                                 // reported. Later reports call unlink on a path that
                                                 // is already gone, which changes nothing.
                                                 if (done != 0) ::unlink(thumb.c_str());
                                             });
        check("cloud place: a picture deleted for good while it copies is left out, and the rest moves",
              words.empty() && somethingAt(dest / "files/a.png") && !somethingAt(dest / "thumbs/a.jpg"));
    }

    // 20: into a disk's top folder and back out.
    {
        const fs::path disk = home / "Disk";
        const fs::path trashes = disk / ".Trashes";
        // A hidden folder like those at the top of a disk, later given a mode that does not let it
        // be listed. A move that opened it would fail, so success both ways shows that it is
        // passed over.
        put(trashes / "501/old.png", "x");
        ::chmod(trashes.c_str(), 0300);
        CloudLibrary t = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(t);
        LibraryMove::isDataless = neverOnlyInCloud;
        CancelFlag cancel;
        Moved first = moveForCheck(t.folder, disk, home, cancel, t.cloud, false);
        ::chmod(trashes.c_str(), 0755);
        ::chmod(trashes.c_str(), 0300);
        auto bare = std::make_shared<Cloud>();
        // The disk's top folder is now the library. It is moved out while the hidden folder is
        // again closed to listing, and no copy of that folder may appear in the destination.
        Moved second = moveForCheck(disk, home / "Pictures/FromDisk", home, cancel, bare, false);
        ::chmod(trashes.c_str(), 0755);
        check("cloud place: a move to a disk's top folder, and back out, never opens the disk's own hidden folders",
              first.path && LibraryMove::isSameFolder(*first.path, disk) && second.words.empty() &&
                  !somethingAt(home / "Pictures/FromDisk/.Trashes"));
    }

    // 21 and 22: a thumbnail sent back while the pictures copy, then a big one that comes back late.
    const auto sendBackWhileCopying = [](const std::shared_ptr<Cloud>& cloud, const std::string& path) {
        // Acts while a picture from files/ is being copied, before the thumbnails have had their
        // turn. Repeated reports insert the same path into a set, which is harmless.
        return [cloud, path](std::uint64_t done, std::uint64_t, const std::string& relative) {
            if (done == 0 || !relative.starts_with("files/")) return;
            std::lock_guard guard(cloud->lock);
            cloud->only.insert(path);
        };
    };
    {
        CloudLibrary b = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(b);
        const std::string thumb = LibraryMove::resolvedURL(b.folder.string()).string() + "/thumbs/a.jpg";
        const std::string words = directMove(b.folder, home / "Pictures/SentBack", home / "prefs-back.json",
                                             sendBackWhileCopying(b.cloud, thumb));
        check("cloud place: a picture sent back to the cloud mid-copy is brought down before it is copied",
              words.empty() && fetchedHas(b.cloud, thumb));
    }
    {
        CloudLibrary b = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(b);
        const std::string thumb = LibraryMove::resolvedURL(b.folder.string()).string() + "/thumbs/a.jpg";
        // Makes the thumbnail 2,000,000 bytes long, filled with zeros. The time allowed goes by a
        // file's size, so a four-byte one would not get the two seconds it needs below.
        [[maybe_unused]] const int extended = ::truncate(thumb.c_str(), 2'000'000);
        auto cloud = b.cloud;
        // The thumbnail lands after 2 seconds although the shortest wait is set to 1, so the move
        // has to allow extra time for size during the copy too, not just for the downloads before
        // it.
        LibraryMove::startDownload = [cloud](const fs::path& file) {
            later(2.0, [cloud, file] {
                std::lock_guard guard(cloud->lock);
                cloud->only.erase(file.string());
            });
        };
        LibraryMove::downloadProgress = [](const fs::path&) { return LibraryMove::DiskUsage{0, true}; };
        LibraryMove::minimumWait = 1.0;
        const std::string words = directMove(b.folder, home / "Pictures/BigBack", home / "prefs-bigback.json",
                                             sendBackWhileCopying(cloud, thumb));
        LibraryMove::downloadProgress = ownUsage;
        LibraryMove::minimumWait = ownMinimumWait;
        check("cloud place: a big picture sent back mid-copy gets time for its size", words.empty());
    }

    // 23: Stop after a folder was left out.
    {
        CloudLibrary p = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(p);
        LibraryMove::isDataless = neverOnlyInCloud;
        put(p.folder / "pending/tok/p.jpg", "held");
        CancelFlag stop;
        const fs::path pending = p.folder / "pending";
        const fs::path dest = home / "Pictures/LeftOut";
        const std::string words = directMove(
            p.folder, dest, home / "prefs-left.json",
            [&](std::uint64_t, std::uint64_t, const std::string& relative) {
                // The held picture's folder disappears while files/ is copied, so the move has
                // nothing to copy for it. Stop then comes at the thumbnails, and the folders
                // prepared for the lost file have to go as well, or the destination would remain.
                if (relative.starts_with("files/")) removeFolder(pending);
                if (relative.starts_with("thumbs/")) stop.set();
            },
            stop);
        check("cloud place: Stop after a file was left out takes back the folders made for it too",
              words == LibraryMove::kStoppedText && !somethingAt(dest));
    }

    // 24: on one disk, room for what must come down.
    {
        CloudLibrary h = makeCloudLibrary(home, 0, counter);
        nothingInTheCloud(h);
        // Two to the power of 60 bytes, over a billion gigabytes, so no disk has room for it.
        // Source and destination share the test home's disk, and the move must refuse for lack of
        // room and leave no destination folder.
        put(h.folder / "files/.huge.mov.icloud", sizePlaceholder(std::uint64_t{1} << 60));
        LibraryMove::isDataless = neverOnlyInCloud;
        CancelFlag cancel;
        const fs::path dest = home / "Pictures/Huge";
        Moved moved = moveForCheck(h.folder, dest, home, cancel, h.cloud, false);
        check("cloud place: on one disk, the room asked for counts what must come down",
              moved.words == LibraryMove::kNoRoomText && !somethingAt(dest));
    }
}

// --- same-moment saves in iCloud Drive -----------------------------------------------------------

// The writeline group's rounds, their libraries inside iCloud Drive while the system calls nothing an
// iCloud item: a save that asked where its library lives would find no cloud.
void sameMomentSaves(const fs::path& home) {
    CloudPlace::ubiquityCheck() = macOSSaysNo;
    const fs::path folder = home / "Library/Mobile Documents/com~apple~CloudDocs/Saves ~ here";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    const std::optional<CloudPlace> place = classifyFresh(folder.string(), home);
    // The rounds write into this folder, and every tally has to come out as zero. The lost count
    // is also printed in full below, since the label alone would not tell what went missing.
    const SameMoment tallies = sameMoment(200, folder);
    check("cloud place: a library in iCloud Drive saves as anywhere else: 200 same-moment rounds lose none, and no "
          "save asks where it lives",
          isCloud(place, CloudPlace::Service::icloud) && tallies.lost() == 0 && !tallies.unreadable &&
              tallies.unlined == 0 && tallies.journalMisses == 0 && tallies.absent == 0 && tallies.outside == 0);
    if (tallies.lost() > 0) RunEnd::say("  cloud place: " + tallies.summary());
}

// --- the move's repoint of the app prefs ---------------------------------------------------------

std::vector<std::string> libraryPaths(const JSONValue& prefs) {
    // The paths in the order of the rows. A file without the list gives an empty result, and a row
    // whose path is missing or not text is skipped.
    std::vector<std::string> paths;
    const JSONValue* rows = prefs.valueForKey("libraries");
    if (!rows || !rows->arrayValue()) return paths;
    for (const JSONValue& row : *rows->arrayValue())
        if (const JSONValue* path = row.valueForKey("path"); path && path->stringValue())
            paths.push_back(*path->stringValue());
    return paths;
}

// Writes each row as "name@path", so one comparison covers names, paths and order. A row without a
// name is skipped, one without a path ends in "@", and an empty optional gives no rows.
std::vector<std::string> namesAtPaths(const std::optional<JSONValue>& rows) {
    std::vector<std::string> found;
    if (!rows || !rows->arrayValue()) return found;
    for (const JSONValue& row : *rows->arrayValue()) {
        const JSONValue* name = row.valueForKey("name");
        if (!name || !name->stringValue()) continue;
        const JSONValue* path = row.valueForKey("path");
        found.push_back(*name->stringValue() + "@" + (path && path->stringValue() ? *path->stringValue() : ""));
    }
    return found;
}

JSONValue entry(const std::string& name, const std::string& path) {
    JSONObject object;
    object.set("name", JSONValue::string(name));
    object.set("path", JSONValue::string(path));
    return JSONValue::object(std::move(object));
}

void setQuietly(LibraryPrefs& prefs, const PrefKey& key, JSONValue value) {
    try {
        prefs.setValue(key, std::move(value));
    } catch (...) {
        // The checks read the preferences file back: a value that was not set shows there.
    }
}

void repointQuietly(const fs::path& from, const fs::path& to, std::optional<fs::path> reopen, LibraryPrefs& prefs) {
    try {
        LibraryMove::switchPrefs(from, to, reopen, prefs);
    } catch (...) {
        // The checks read the preferences file back: a repoint that did not happen shows there.
    }
}

void repoint(const fs::path& home) {
    const fs::path oldFolder = home / "Pictures/Old", newFolder = home / "Pictures/New";
    const std::string o = oldFolder.string(), n = newFolder.string();
    const JSONValue added = entry("Added", "/x/Added");
    const fs::path repointFile = home / "prefs-repoint.json";

    // Two loads of one file play two writers. `a` belongs to the move and knows the library as
    // "Old"; `b`, loaded later, renames it and adds another one. `a` is now out of date, so the
    // repoint has to work from the file's present rows.
    LibraryPrefs a = LibraryPrefs::load(repointFile);
    setQuietly(a, PrefKeys::libraryRoot, JSONValue::string(o));
    setQuietly(a, PrefKeys::libraries, JSONValue::array({entry("Old", o)}));
    LibraryPrefs b = LibraryPrefs::load(repointFile);
    setQuietly(b, PrefKeys::libraries, JSONValue::array({entry("Renamed", o), added}));
    repointQuietly(oldFolder, newFolder, oldFolder, a);
    const LibraryPrefs c = LibraryPrefs::load(repointFile);
    // The library as the app knew it when the move began. A row for the new path supplies the
    // present name, "Renamed"; a path without a row, such as /x/Elsewhere, leaves "Old" as it was.
    const KnownLibrary start{"Old", oldFolder, "Roza"};
    check("cloud place: the move's repoint keeps a library added or renamed while it ran, moves only its own, and "
          "opens it by its new name",
          libraryPaths(c.data) == std::vector<std::string>{n, "/x/Added"} && c.libraryRoot() == n &&
              KnownLibrary::forPath(start, n, c.data).name == "Renamed" &&
              KnownLibrary::forPath(start, "/x/Elsewhere", c.data).name == "Old");

    // The new folder already has a row, "Personal", from a library no longer there. Repointing
    // drops it and gives "Shared" the new path, so the result is Shared at the new folder, then
    // Added, and no path occurs twice.
    const JSONValue crowded = JSONValue::array({entry("Personal", n), entry("Shared", o), added});
    const auto r = LibraryMove::repointLibraries(crowded, oldFolder, newFolder);
    LibraryPrefs d = LibraryPrefs::load(home / "prefs-crowded.json");
    setQuietly(d, PrefKeys::libraries, r ? *r : JSONValue::null());
    bool crowdedHolds = namesAtPaths(r) == std::vector<std::string>{"Shared@" + n, "Added@/x/Added"};
    if (crowdedHolds) {
        // Two edge cases: a list with nothing but the stale row becomes an empty list, which is a
        // change, while a list that names neither folder gives no value at all, meaning there is
        // nothing to write.
        const auto alone =
            LibraryMove::repointLibraries(JSONValue::array({entry("Personal", n)}), oldFolder, newFolder);
        crowdedHolds = KnownLibrary::forPath({"Shared", oldFolder, "Roza"}, n, d.data).name == "Shared" && alone &&
                       alone->arrayValue() && alone->arrayValue()->empty() &&
                       !LibraryMove::repointLibraries(JSONValue::array({added}), oldFolder, newFolder);
    }
    check("cloud place: a move into a folder a missing library's row still names drops that row, and opens by its "
          "own name",
          crowdedHolds);

    // This part goes the other way, from the new folder back to the old. `f` is loaded while the
    // new folder is the open library, and `g` then switches the file to /x/Added, so the repoint
    // must move the row and leave the open library alone.
    LibraryPrefs e = LibraryPrefs::load(repointFile);
    setQuietly(e, PrefKeys::libraryRoot, JSONValue::string(n));
    setQuietly(e, PrefKeys::libraries, JSONValue::array({entry("Old", n), added}));
    LibraryPrefs f = LibraryPrefs::load(repointFile);
    LibraryPrefs g = LibraryPrefs::load(repointFile);
    setQuietly(g, PrefKeys::libraryRoot, JSONValue::string("/x/Added"));
    repointQuietly(newFolder, oldFolder, std::nullopt, f);
    const LibraryPrefs h = LibraryPrefs::load(repointFile);
    // The file is cut off in the middle of a path and is no longer valid JSON. `i` is a copy of
    // `e` and still holds both libraries in memory, so the repoint has to write the list from
    // there instead of treating the file as empty.
    put(repointFile, "{\"libraryRoot\": \"/x/Add");
    LibraryPrefs i = e;
    repointQuietly(newFolder, oldFolder, std::nullopt, i);
    const LibraryPrefs j = LibraryPrefs::load(repointFile);
    const std::vector<std::string> both{o, "/x/Added"};
    check("cloud place: a library switched to while it moved stays the open one, and a half-written prefs file loses "
          "no library",
          h.libraryRoot() == "/x/Added" && libraryPaths(h.data) == both && j.libraryRoot() == o &&
              libraryPaths(j.data) == both);
}

// What a move out of a cloud folder says in the library settings, and a question left open in a
// window that closes.
void moveLineAndClosingQuestion() {
    const CloudPlace icloud{CloudPlace::Service::icloud, std::nullopt, CloudPlace::Why::path};
    // Files are still to come, 1,204 of 10,404, and the copy has not started, so the line counts
    // files and names the cloud.
    LibraryJob bringing;
    bringing.downloaded = 1204;
    bringing.toDownload = 10404;
    bringing.place = icloud;
    // All files have come down and copying has started, so the line changes to bytes: 1,024 of
    // 2,048 reads "1 KB of 2 KB", followed by the file's name.
    LibraryJob copying;
    copying.done = 1024;
    copying.total = 2048;
    copying.name = "files/a.png";
    copying.started = true;
    copying.downloaded = 10404;
    copying.toDownload = 10404;
    copying.place = icloud;
    // With every field at its default there is nothing to count yet, and the line has to say that
    // it is getting ready.
    const LibraryJob counting;
    const double now = wallSeconds();
    check("cloud place: a move's line says what comes down first, then counts bytes like a move",
          bringing.progressText(now) == "Downloading from the sync folder\u2026 1,204 of 10,404" &&
              copying.progressText(now) == "1 KB of 2 KB \u2014 files/a.png" &&
              counting.progressText(now) == "Getting ready\u2026");

    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 400, 300);
    // The window owns this widget as its child and deletes it, so there is no delete here.
    auto* content = new QWidget(&window);
    content->setGeometry(0, 0, 400, 300);
    window.show();
    auto counter = std::make_shared<int>(0);
    // The button's own action is empty. The counter therefore goes up through the dialog's cancel
    // callback alone, and a value of one means the question was cancelled exactly once.
    std::vector<DialogButton> buttons{DialogButton::make("Cancel", DialogButton::Style::secondary, [] {})};
    Dialogs::show(
        &window, "Merge?", std::move(buttons), 0, false, [counter] { ++*counter; },
        [](const std::shared_ptr<DialogSession>& session) {
            return new RozaDialog(QStringLiteral("Merge?"), std::nullopt, WindowFit::Rule{360}, false, session,
                                  nullptr);
        });
    // Read before the cancelling below, to be sure there was a question to cancel. Without it, a
    // dialog that did not open would look the same as one that was taken down.
    const bool asked = Dialogs::isShowing(&window);
    // What a window does as it closes: every question hosted in it is cancelled.
    Dialogs::cancelAll(&window);
    check("cloud place: a question left in a closing window is cancelled with it, and only that window counts as "
          "asking",
          asked && *counter == 1 && !Dialogs::isShowing(&window));
    window.close();
}

} // namespace

// Runs the group's sections one after another in a fresh home and then puts back what they changed
// for the whole process: the hook that asks about iCloud, the move's settings, the named home and
// the cached answers.
void cloudPlace() {
    const fs::path root = Places::temporary() / ("roza-selftest-cloudplace-" + uuidString());
    const fs::path home = root / "home";
    std::error_code ignored;
    fs::create_directories(home, ignored);
    // Held in an optional so that it can be ended by hand further down, before the folder it names
    // is removed.
    std::optional<Environment::StandIn> standIn(std::in_place, "ROZA_HOME", home.string());
    // Both are saved before the first section, since the sections replace these hooks and limits
    // and groups that run later need the normal ones.
    const auto ubiquity = CloudPlace::ubiquityCheck();
    const LibraryMove::Settings settings = LibraryMove::Settings::current();

    classification(home);
    placeWords(home);
    moves(home);
    sameMomentSaves(home);
    repoint(home);
    // Its window and dialog belong to the main thread; the clean-up runs back on this one.
    MainActor::run(moveLineAndClosingQuestion);

    // Restored before the cache is emptied, so an answer asked for after this comes from the real
    // hook and not from one a section had installed.
    CloudPlace::ubiquityCheck() = ubiquity;
    settings.install();
    standIn.reset();
    emptyCache();
    removeFolder(root);
}

} // namespace roza::SelfTest
