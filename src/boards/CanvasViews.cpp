#include "boards/CanvasViews.h"

#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONWriter.h"
#include "base/SerialQueue.h"
#include "boards/CanvasJournal.h"
#include "library/Journal.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "platform/Places.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>
#include <unordered_map>

namespace roza {

namespace fs = std::filesystem;

namespace {

struct Memory {
    std::mutex lock;
    std::unordered_map<std::string, CanvasViews::Table> cached; // library id to its views
    std::unordered_map<std::string, std::string> stamps;        // library id to its file's stamp ("" absent)
    std::unordered_map<std::string, CanvasViews::View> held;    // path key to a view kept in memory only
    std::set<std::string> unsaved;
    bool stored = false;            // a view was stored in this run, so quitting flushes
    std::set<std::string> runFiles; // in a self-test run, the library ids whose views file it read or wrote
    // What a library folder and board name were last resolved to, while the folder's identity and
    // id catalogue keep their stamps: a camera move then costs two stats, not a walk of the path.
    struct Resolved {
        std::string stamps;
        std::string pathKey;
        std::optional<std::pair<std::string, std::string>> ids;
    };
    std::unordered_map<std::string, Resolved> resolved;
};
constexpr std::size_t kResolvedLimit = 256;

Memory& memory() {
    static Memory* made = new Memory; // never destroyed: the quit flush still uses it
    return *made;
}

bool isSnapshot() {
    static const bool snapshot = Environment::value("ROZA_SNAPSHOT").has_value();
    return snapshot;
}

bool inSelfTestRun() {
    static const bool selfTest = Environment::value("ROZA_SELFTEST").has_value();
    return selfTest;
}

// In a self-test run, notes the library's views file as one of the run's own, for removeRunFiles.
void noteRunFile(const std::string& libraryId) {
    if (!inSelfTestRun()) return;
    std::lock_guard guard(memory().lock);
    memory().runFiles.insert(libraryId);
}

std::string pathKey(const fs::path& library, std::string_view board) {
    std::string key = resolvedPath(library).string();
    key += '\n';
    key += board;
    return key;
}

// The stamps of the files that decide a folder's ids: its identity and its id catalogue.
std::string idStamps(const fs::path& library) {
    std::string stamps;
    // The identity is read from the first candidate there is.
    for (const fs::path& file : SyncIdentity::identityFileCandidates(library)) {
        stamps += Journal::fileStamp(file) + "|";
        if (stamps.size() > 1) break;
    }
    return stamps + Journal::fileStamp(SyncIdentity::syncFolder(library) / "ids.json");
}

Memory::Resolved resolve(const fs::path& library, std::string_view board) {
    std::string memo = library.string();
    memo += '\n';
    memo += board;
    std::string stamps = idStamps(library);
    {
        std::lock_guard guard(memory().lock);
        auto found = memory().resolved.find(memo);
        if (found != memory().resolved.end() && found->second.stamps == stamps) return found->second;
    }
    Memory::Resolved fresh{stamps, pathKey(library, board), CanvasViews::key(library, board)};
    std::lock_guard guard(memory().lock);
    if (memory().resolved.size() >= kResolvedLimit) memory().resolved.clear();
    memory().resolved[memo] = fresh;
    return fresh;
}

fs::path fileOf(const std::string& libraryId) { return CanvasViews::folder() / (libraryId + ".json"); }

// The views of `from` brought into `into`: the greater time wins, and `into` wins a tie.
void mergeInto(CanvasViews::Table& into, const CanvasViews::Table& from) {
    for (const auto& [board, view] : from) {
        auto [place, added] = into.emplace(board, view);
        if (!added && view.at > place->second.at) place->second = view;
    }
}

CanvasViews::Table readTable(const std::string& libraryId) {
    noteRunFile(libraryId);
    auto bytes = readFile(fileOf(libraryId));
    if (!bytes) return {};
    return CanvasViews::parse(*bytes).value_or(CanvasViews::Table{});
}

// Any JSON number as an unsigned 64-bit count: negative or not a number is 0, beyond the range the
// largest value.
std::uint64_t unsignedOf(const JSONValue* value) {
    if (!value) return 0;
    if (auto integer = value->integerValue()) return *integer < 0 ? 0 : static_cast<std::uint64_t>(*integer);
    const JSONValue::Number* number = value->numberValue();
    if (!number) return 0;
    if (!number->integerText.empty()) {
        std::uint64_t parsed = 0;
        const std::string& digits = number->integerText;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
        if (error == std::errc() && end == digits.data() + digits.size()) return parsed;
        if (error == std::errc::result_out_of_range && !digits.starts_with("-"))
            return std::numeric_limits<std::uint64_t>::max();
    }
    const double v = number->value;
    if (!std::isfinite(v) || v <= 0) return 0;
    if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

std::optional<double> numberOf(const JSONValue* value) {
    if (!value) return std::nullopt;
    if (auto integer = value->integerValue()) return static_cast<double>(*integer);
    if (const JSONValue::Number* number = value->numberValue()) return number->value;
    return std::nullopt;
}

} // namespace

const fs::path& CanvasViews::folder() {
    static const fs::path decided =
        inSelfTestRun() ? Places::temporary() / "roza-selftest-canvas-views" : Places::sharedSupport() / "canvas-views";
    return decided;
}

SerialQueue& CanvasViews::queue() {
    static SerialQueue* made = new SerialQueue("roza.canvas.views"); // outlives the quit flush
    return *made;
}

std::optional<std::pair<std::string, std::string>> CanvasViews::key(const fs::path& library, std::string_view board) {
    auto libraryId = SyncIdentity::libraryId(library);
    // The id names the views file: one that cannot name a file counts as none.
    if (!libraryId || !CanvasJournal::namesFile(*libraryId)) return std::nullopt;
    auto catalogue = NameIds::read(library);
    if (!catalogue) return std::nullopt;
    auto found = catalogue->boards.find(board);
    if (found == catalogue->boards.end()) return std::nullopt;
    return std::pair{*libraryId, found->second};
}

void CanvasViews::remember(const View& view, const fs::path& library, std::string_view board, bool write) {
    const Memory::Resolved resolved = resolve(library, board);
    const std::string& held = resolved.pathKey;
    if (write && !isSnapshot()) {
        if (const auto& ids = resolved.ids) {
            {
                std::lock_guard guard(memory().lock);
                memory().held.erase(held);
            }
            store(view, ids->first, ids->second);
            return;
        }
    }
    std::lock_guard guard(memory().lock);
    memory().held[held] = view;
}

void CanvasViews::store(const View& view, const std::string& libraryId, const std::string& boardId) {
    bool pending;
    {
        std::lock_guard guard(memory().lock);
        pending = memory().unsaved.count(libraryId) > 0;
    }
    // A library whose flush is pending has its file merged by that flush; any other takes in what the
    // file holds first.
    if (!pending) load(libraryId);
    bool newlyUnsaved;
    {
        std::lock_guard guard(memory().lock);
        memory().cached[libraryId][boardId] = view;
        newlyUnsaved = memory().unsaved.insert(libraryId).second;
        memory().stored = true;
    }
    // One flush a second, however many changes follow the first; none when the views were written
    // since (at quit) or let go (at the end of a self-test run).
    if (newlyUnsaved)
        queue().asyncAfter(std::chrono::seconds(1), [libraryId] {
            bool still;
            {
                std::lock_guard guard(memory().lock);
                still = memory().unsaved.count(libraryId) > 0;
            }
            if (still) flush(libraryId);
        });
}

CanvasViews::Table CanvasViews::load(const std::string& libraryId) {
    const std::string stamp = Journal::fileStamp(fileOf(libraryId));
    {
        std::lock_guard guard(memory().lock);
        auto cached = memory().cached.find(libraryId);
        auto known = memory().stamps.find(libraryId);
        if (cached != memory().cached.end() && known != memory().stamps.end() && known->second == stamp)
            return cached->second;
    }
    Table onDisk = readTable(libraryId);
    std::lock_guard guard(memory().lock);
    Table& table = memory().cached[libraryId];
    mergeInto(table, onDisk);
    memory().stamps[libraryId] = stamp;
    return table;
}

void CanvasViews::flush(const std::string& libraryId) {
    const fs::path file = fileOf(libraryId);
    auto bytes = readFile(file);
    Table onDisk = bytes ? parse(*bytes).value_or(Table{}) : Table{};
    std::string text;
    {
        std::lock_guard guard(memory().lock);
        memory().unsaved.erase(libraryId);
        Table& table = memory().cached[libraryId];
        mergeInto(table, onDisk);
        text = fileText(table);
    }
    if (bytes && *bytes == text) return;
    noteRunFile(libraryId);
    std::error_code ignored;
    fs::create_directories(folder(), ignored);
    try {
        writeReplacing(file, text, folder() / ("." + libraryId + ".json.tmp"));
    } catch (const FileError&) {
        return; // the views stay in memory; the library's next change writes them all
    }
    const std::string stamp = Journal::fileStamp(file);
    std::lock_guard guard(memory().lock);
    memory().stamps[libraryId] = stamp;
}

void CanvasViews::flushAll() {
    std::set<std::string> libraries;
    {
        std::lock_guard guard(memory().lock);
        libraries = memory().unsaved;
    }
    for (const std::string& library : libraries) flush(library);
}

bool CanvasViews::flushAtQuit(std::chrono::milliseconds most) {
    {
        std::lock_guard guard(memory().lock);
        if (!memory().stored) return true;
    }
    queue().async([] { flushAll(); });
    return queue().waitForQueued(most);
}

void CanvasViews::removeRunFiles() {
    if (!inSelfTestRun()) return;
    // On the views queue, after any write under way; the writes still to come find nothing to write.
    queue().sync([] {
        std::set<std::string> files;
        {
            std::lock_guard guard(memory().lock);
            memory().unsaved.clear();
            files.swap(memory().runFiles);
            for (const std::string& libraryId : files) memory().stamps.erase(libraryId);
        }
        std::error_code ignored;
        for (const std::string& libraryId : files) {
            fs::remove(fileOf(libraryId), ignored);
            fs::remove(folder() / ("." + libraryId + ".json.tmp"), ignored);
        }
        // Removed only when nothing else is in it: another run in the same temporary folder keeps its own.
        fs::remove(folder(), ignored);
    });
}

std::optional<CanvasViews::View> CanvasViews::view(const fs::path& library, std::string_view board) {
    const Memory::Resolved resolved = resolve(library, board);
    const std::string& path = resolved.pathKey;
    std::optional<View> held;
    {
        std::lock_guard guard(memory().lock);
        if (auto found = memory().held.find(path); found != memory().held.end()) held = found->second;
    }
    const auto& ids = resolved.ids;
    if (!ids) return held;
    Table table = load(ids->first);
    std::optional<View> stored;
    if (auto found = table.find(ids->second); found != table.end()) stored = found->second;
    if (!held) return stored;
    {
        std::lock_guard guard(memory().lock);
        memory().held.erase(path);
    }
    if (!stored) {
        if (held->at == 0) return std::nullopt;
        store(*held, ids->first, ids->second);
        return held;
    }
    if (stored->at < held->at) {
        store(*held, ids->first, ids->second);
        return held;
    }
    return stored;
}

std::optional<CanvasViews::Table> CanvasViews::parse(std::string_view bytes) {
    auto value = JSONValue::decode(bytes);
    const JSONObject* top = value ? value->objectValue() : nullptr;
    if (!top) return std::nullopt;
    const JSONValue* version = top->find("v");
    if (!version || version->integerValue() != 1) return std::nullopt;
    Table table;
    const JSONValue* boards = top->find("boards");
    const JSONObject* members = boards ? boards->objectValue() : nullptr;
    if (!members) return table;
    for (const JSONMember& member : *members) {
        if (!member.value.objectValue()) return Table{};
    }
    for (const JSONMember& member : *members) {
        const JSONObject& entry = *member.value.objectValue();
        const JSONValue* mode = entry.find("mode");
        auto parsedMode = mode && mode->stringValue() ? BoardCanvas::modeNamed(*mode->stringValue()) : std::nullopt;
        if (!parsedMode) continue;
        View view;
        view.mode = *parsedMode;
        auto x = numberOf(entry.find("x"));
        auto y = numberOf(entry.find("y"));
        auto zoom = numberOf(entry.find("zoom"));
        if (x && y && zoom && *zoom > 0) view.camera = BoardCanvas::Camera{*x, *y, *zoom};
        view.at = unsignedOf(entry.find("at"));
        table[member.key] = view;
    }
    return table;
}

std::string CanvasViews::fileText(const Table& table) {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& top) {
        top.key("boards").writeObject([&](ObjectWriter& boards) {
            for (const auto& [board, view] : table) {
                boards.key(board).writeObject([&](ObjectWriter& entry) {
                    entry.key("at").writeUnsigned(view.at);
                    entry.key("mode").writeString(BoardCanvas::rawText(view.mode));
                    if (view.camera) {
                        entry.key("x").writeNumber(view.camera->x);
                        entry.key("y").writeNumber(view.camera->y);
                        entry.key("zoom").writeNumber(view.camera->zoom);
                    }
                });
            }
        });
        top.key("v").writeInteger(1);
    });
    return writer.takeBytes();
}

void CanvasViews::forgetAll() {
    std::lock_guard guard(memory().lock);
    memory().cached.clear();
    memory().stamps.clear();
    memory().held.clear();
    memory().unsaved.clear();
    memory().resolved.clear();
}

} // namespace roza
