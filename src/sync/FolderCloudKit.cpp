/*
 * Keeps a record database in a folder that several Macs share. Records live as files under zones,
 * and each writer announces its changes in its own numbered logs under log/<mac>. Sending writes
 * or removes the record files first and then writes one log that names them; fetching walks each
 * writer's logs past the last number read and loads the records as they stand now. The queues,
 * read positions, log number and unannounced deletes form the state, which the constructor
 * restores and saveState passes to the delegate after each change. Log lines carry no content, so
 * reading one again is harmless.
 */
#include "sync/FolderCloudKit.h"

#include "base/Clock.h"
#include "base/Digest.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "platform/CloudFileStatus.h"
#include "sync/SyncFolderFiles.h"
#include "sync/SyncMailbox.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace fs = std::filesystem;

namespace roza {

// One switch for all instances, off at first. When on, fetching holds back at another writer's log
// or record until its file counts as uploaded. This Mac's own files are not waited for.
std::atomic<bool> FolderCloudKit::waitsForUpload{false};

namespace {

// The number of a log name: the name less its last four characters, as a decimal.
std::optional<std::int64_t> logNumber(std::string_view name) {
    // At least one digit must precede the four characters cut off. Those four are not checked
    // here; fetchChanges tests for ".log" itself.
    if (name.size() <= 4) return std::nullopt;
    const std::string_view digits = name.substr(0, name.size() - 4);
    std::int64_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must be used up, so "12a.log" is refused although from_chars would read 12
    // from it. A number too large for 64 bits comes back as an error, and from_chars accepts a
    // minus sign, hence the test below zero. "000000012.log" gives 12.
    if (error != std::errc() || end != digits.data() + digits.size() || number < 0) return std::nullopt;
    return number;
}

std::optional<std::string> optionalText(const JSONElement& root, const char* key) {
    auto element = root.member(key);
    // A missing member and one that is not a string both give nothing, so callers cannot tell them
    // apart.
    if (!element) return std::nullopt;
    auto text = element->string();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

} // namespace

// MARK: - lines, records and state

std::string FolderCloudKit::Line::json() const {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& line) {
        // Unset parts are left out and not written as null. A record line looks like
        // {"z":"Z","n":"note-a1-x"} and a deleted zone like {"gone":"Z"}.
        if (zone) line.key("z").writeString(*zone);
        if (name) line.key("n").writeString(*name);
        if (gone) line.key("gone").writeString(*gone);
    });
    return writer.takeBytes();
}

std::optional<FolderCloudKit::Line> FolderCloudKit::Line::fromJSON(std::string_view text) {
    JSONParser parser;
    auto root = parser.parse(text);
    if (!root || !root->isObject()) return std::nullopt;
    // An object with none of the three keys still counts as a line; applyLine passes over it.
    return Line{optionalText(*root, "z"), optionalText(*root, "n"), optionalText(*root, "gone")};
}

std::string FolderCloudKit::Stored::json() const {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& stored) {
        id.write(stored.key("id"));
        stored.key("kind").writeString(CloudRecord::recordType(kind));
        stored.key("fields").writeObject([&](ObjectWriter& list) {
            for (const auto& [fieldName, value] : fields) value.write(list.key(fieldName));
        });
        if (tag) stored.key("tag").writeString(*tag);
        // Written even when false, because fromJSON refuses a record without it. The tag, "write"
        // and "file" are optional on both sides.
        stored.key("hasFile").writeBool(hasFile);
        if (write) stored.key("write").writeString(*write);
        if (file) stored.key("file").writeString(*file);
    });
    return writer.takeBytes();
}

std::optional<FolderCloudKit::Stored> FolderCloudKit::Stored::fromJSON(std::string_view text) {
    JSONParser parser;
    auto root = parser.parse(text);
    if (!root || !root->isObject()) return std::nullopt;
    auto idElement = root->member("id"), kindElement = root->member("kind"), fieldsElement = root->member("fields"),
         fileElement = root->member("hasFile");
    if (!idElement || !kindElement || !fieldsElement || !fileElement || !fieldsElement->isObject()) return std::nullopt;
    auto id = CloudRecord::ID::fromJSON(*idElement);
    auto kindText = kindElement->string();
    auto kind = kindText ? CloudRecord::kindOfRecordType(*kindText) : std::nullopt;
    auto hasFile = fileElement->boolean();
    // An unknown kind fails the whole record; it does not fall back to a default kind.
    if (!id || !kind || !hasFile) return std::nullopt;
    Stored stored{
        std::move(*id), *kind, {}, std::nullopt, *hasFile, optionalText(*root, "write"), optionalText(*root, "file")};
    for (auto [fieldName, value] : fieldsElement->members()) {
        auto field = CloudField::fromJSON(value);
        auto* read = std::get_if<CloudField>(&field);
        if (!read) return std::nullopt;
        stored.fields[std::string(fieldName)] = std::move(*read);
    }
    // A missing or null tag means the record has none, but a tag of another type fails the record.
    // Reading it as untagged would change the outcome of the version comparison in saveRecord.
    if (auto tag = root->member("tag"); tag && !tag->isNull()) {
        auto tagText = tag->string();
        if (!tagText) return std::nullopt;
        stored.tag = std::string(*tagText);
    }
    return stored;
}

std::optional<FolderCloudKit::State> FolderCloudKit::State::fromJSON(std::string_view text) {
    JSONParser parser;
    auto parsed = parser.parse(text);
    if (!parsed || !parsed->isObject()) return std::nullopt;
    auto pending = parsed->member("pending"), waiting = parsed->member("deletes"), readElement = parsed->member("read");
    if (!pending || !waiting || !readElement || !readElement->isObject()) return std::nullopt;
    auto pendingIDs = CloudRecord::ID::listFromJSON(*pending), deleteIDs = CloudRecord::ID::listFromJSON(*waiting);
    if (!pendingIDs || !deleteIDs) return std::nullopt;
    State state;
    for (auto [writer, number] : readElement->members()) {
        auto value = number.signedInteger();
        if (!value) return std::nullopt;
        state.read[std::string(writer)] = *value;
    }
    // Without "nextLog" the default of State stays in force. The same leniency holds for
    // "unlogged", which json leaves out when the list is empty, while "pending", "deletes" and
    // "read" are required.
    if (auto next = parsed->member("nextLog"); next && !next->isNull()) {
        auto value = next->signedInteger();
        if (!value) return std::nullopt;
        state.nextLog = *value;
    }
    if (auto element = parsed->member("unlogged")) {
        auto ids = CloudRecord::ID::listFromJSON(*element);
        if (!ids) return std::nullopt;
        state.unloggedDeletes = std::move(*ids);
    }
    state.saves = std::move(*pendingIDs);
    state.deletes = std::move(*deleteIDs);
    return state;
}

std::string FolderCloudKit::State::json() const {
    JSONWriter writer(false);
    writer.writeObject([&](ObjectWriter& state) {
        CloudRecord::ID::writeList(state.key("pending"), saves);
        CloudRecord::ID::writeList(state.key("deletes"), deletes);
        state.key("read").writeObject([&](ObjectWriter& logs) {
            for (const auto& [from, number] : read) logs.key(from).writeInteger(number);
        });
        state.key("nextLog").writeInteger(nextLog);
        if (!unloggedDeletes.empty()) CloudRecord::ID::writeList(state.key("unlogged"), unloggedDeletes);
    });
    return writer.takeBytes();
}

FolderCloudKit::FolderCloudKit(fs::path root, std::string mac, std::optional<std::string> state)
    : root(std::move(root)), mac(std::move(mac)) {
    // A state that cannot be decoded is treated like no state at all: the members keep their
    // defaults, and nothing of a partly readable state is taken over.
    auto restored = state ? State::fromJSON(*state) : std::nullopt;
    if (!restored) return;
    saves = std::move(restored->saves);
    deletes = std::move(restored->deletes);
    read = std::move(restored->read);
    nextLog = restored->nextLog;
    unloggedDeletes = std::move(restored->unloggedDeletes);
}

std::string FolderCloudKit::stateJSON() const { return State{saves, deletes, read, nextLog, unloggedDeletes}.json(); }

void FolderCloudKit::saveState() {
    // Hands over the complete state each time, not a difference, so the latest string alone is
    // enough to construct the next instance. Without a delegate nothing is kept.
    if (delegate) delegate->handle({CloudEvent::StateUpdate{stateJSON()}});
}

bool FolderCloudKit::isSafeName(std::string_view name) {
    // Zone and record names become path parts, so each must be one plain, visible name. "a/b",
    // "..", ".x" and the empty name are refused; "Library · 1" passes.
    return !name.empty() && name != "." && name != ".." && name.front() != '.' &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// MARK: - the record store

void FolderCloudKit::ensureRoot() const {
    // With a root of /a/b/c, /a must already be there; /a/b, /a/b/c and the zones folder are then
    // made as needed. Checking first keeps a missing shared location from being replaced by a
    // fresh, empty tree, and reports it as an unavailable network.
    if (!somethingAt(root.parent_path().parent_path())) throw CloudFailure(CloudFailure::Kind::networkUnavailable);
    std::error_code error;
    fs::create_directories(root / "zones", error);
    if (error) throw FileError("could not make the folder", root / "zones", error.value());
}

std::string FolderCloudKit::newTag() const {
    // The random part separates two saves by one Mac in the same millisecond. Tags are compared
    // for equality only, so the time in them gives no order.
    return mac + "-" + std::to_string(wallMillis()) + "-" + SyncMailbox::randomPart();
}

std::optional<FolderCloudKit::Stored> FolderCloudKit::readStored(const std::string& zone,
                                                                 const std::string& name) const {
    // Tested before a path is built. An unsafe name, an unreadable file and undecodable content
    // all give nothing, and callers see them alike.
    if (!isSafeName(zone) || !isSafeName(name)) return std::nullopt;
    auto bytes = readFile(recordFile(zone, name));
    if (!bytes) return std::nullopt;
    return Stored::fromJSON(*bytes);
}

std::optional<CloudRecord> FolderCloudKit::loadRecord(const std::string& zone, const std::string& name,
                                                      bool withAsset) const {
    auto stored = readStored(zone, name);
    if (!stored) return std::nullopt;
    CloudRecord record{stored->id, stored->kind, std::move(stored->fields), std::nullopt, stored->tag};
    if (stored->hasFile && withAsset) {
        record.asset = readCloudFile(assetFile(zone, name), UINT64_MAX);
        // A record whose asset cannot be read is reported as not loaded, so a caller that asked
        // for the asset does not get a record silently missing its body. With withAsset false the
        // record is returned without looking at the asset file.
        if (!record.asset) return std::nullopt;
    }
    return record;
}

std::variant<CloudRecord, CloudFailure> FolderCloudKit::saveRecord(CloudRecord record, std::vector<Line>& lines) {
    const std::string& zone = record.id.zone;
    const std::string& name = record.id.name;
    // A name that would climb out of its folder, or hide, is refused as a record the store cannot take.
    if (!isSafeName(zone) || !isSafeName(name)) return CloudFailure(CloudFailure::Kind::limitExceeded);
    if (!somethingAt(zoneFolder(zone))) return CloudFailure(CloudFailure::Kind::zoneNotFound);
    // The asset is outside this limit, because fieldBytes counts only names and field values.
    if (CloudRecord::fieldBytes(record) > kLargestRecord) return CloudFailure(CloudFailure::Kind::limitExceeded);
    const std::optional<Stored> stored = readStored(zone, name);
    if (!stored) {
        // A tag claims that an earlier version exists, so a tagged record with nothing stored is
        // refused. A first save must come without a tag.
        if (record.tag) return CloudFailure(CloudFailure::Kind::unknownItem);
    } else if (stored->tag != record.tag) {
        return CloudFailure(CloudFailure::Kind::serverRecordChanged, stored->tag.value_or(""));
    }
    std::string tag = newTag();
    try {
        // The asset goes first, so a new record file that says hasFile does not appear before the
        // asset it promises.
        if (record.asset) writeFileInPieces(*record.asset, assetFile(zone, name));
        writeFileInPieces(Stored{record.id, record.kind, record.fields, tag, record.asset.has_value(), {}, {}}.json(),
                          recordFile(zone, name));
    } catch (const std::exception&) {
        return CloudFailure(CloudFailure::Kind::networkUnavailable);
    }
    // Added only after both writes succeeded, so refused or failed saves are not announced. The
    // returned record carries the new tag, which the next save of it must bring.
    lines.push_back(Line{zone, name, std::nullopt});
    record.tag = std::move(tag);
    return record;
}

void FolderCloudKit::deleteRecord(const CloudRecord::ID& id, std::vector<Line>& lines) {
    if (!isSafeName(id.zone) || !isSafeName(id.name)) return;
    const fs::path file = recordFile(id.zone, id.name);
    // An id in unloggedDeletes had its file removed earlier, but the log that should have told the
    // others failed. It still needs its line although there is no file left to remove.
    const auto unlogged = std::find(unloggedDeletes.begin(), unloggedDeletes.end(), id);
    if (somethingAt(file)) {
        std::error_code error;
        // The record file goes before its asset, the reverse of saving, so no record is left
        // pointing at an asset already removed.
        fs::remove(file, error);
        fs::remove(assetFile(id.zone, id.name), error);
    } else if (unlogged == unloggedDeletes.end()) {
        // Nothing was there and no announcement is owed, so no line is added.
        return;
    }
    // Taken off in the expectation that this send's log gets written; holdUnlogged puts the id
    // back if it does not. The iterator is still valid because the list has not changed since the
    // search.
    if (unlogged != unloggedDeletes.end()) unloggedDeletes.erase(unlogged);
    lines.push_back(Line{id.zone, id.name, std::nullopt});
}

void FolderCloudKit::makeZone(const std::string& zone) {
    ensureRoot();
    if (!isSafeName(zone)) throw CloudFailure(CloudFailure::Kind::limitExceeded);
    std::error_code error;
    // A zone that already exists is no error. saveRecord refuses records for a zone without a
    // folder, so this has to come before the first save into it.
    fs::create_directories(zoneFolder(zone), error);
    if (error) throw FileError("could not make the folder", zoneFolder(zone), error.value());
}

// MARK: - logs and fetching

bool FolderCloudKit::appendLog(const std::vector<Line>& lines) {
    // Nothing to announce counts as success and uses up no log number.
    if (lines.empty()) return true;
    std::string bytes;
    for (const auto& line : lines) bytes += line.json() + "\n";
    const fs::path folder = root / "log" / mac;
    std::int64_t highest = 0;
    for (const auto& name : namesInFolder(folder).value_or(std::vector<std::string>{}))
        if (auto number = logNumber(name)) highest = std::max(highest, *number);
    // Takes the larger of the remembered number and the highest one on disk, so an outdated
    // restored state does not overwrite a log. With nextLog at 3 and 000000007.log present, the
    // new log is 000000008.log. If the write fails the number stays used; readers go by order and
    // do not mind gaps.
    nextLog = std::max(nextLog, highest) + 1;
    char name[32];
    std::snprintf(name, sizeof name, "%09lld.log", static_cast<long long>(nextLog));
    try {
        writeFileInPieces(bytes, folder / name);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void FolderCloudKit::appendQueued(std::vector<CloudRecord::ID>& list, const std::vector<CloudRecord::ID>& ids) {
    // Checks against the growing list, so repeats within ids are dropped too, and the first
    // position in the queue is kept.
    for (const auto& id : ids)
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
}

void FolderCloudKit::Gathered::found(const CloudRecord::ID& id, CloudRecord record) {
    // An id keeps the place of its first appearance while its content is replaced by the newest.
    // Lines for a, b and a again give a, b with the later a. Removing it from deleted keeps an id
    // from being in both results.
    if (!modified.contains(id)) order.push_back(id);
    modified[id] = std::move(record);
    std::erase(deleted, id);
}

void FolderCloudKit::Gathered::gone(const CloudRecord::ID& id) {
    modified.erase(id);
    std::erase(order, id);
    if (std::find(deleted.begin(), deleted.end(), id) == deleted.end()) deleted.push_back(id);
}

CloudEvent::Fetched FolderCloudKit::Gathered::take() {
    CloudEvent::Fetched fetched;
    // The lookup cannot fail, since found and gone keep order and modified holding the same ids.
    // The records are moved out, which is why the whole object is reset afterwards.
    for (const auto& id : order) fetched.modified.push_back(std::move(modified.at(id)));
    fetched.deleted = std::move(deleted);
    *this = {};
    return fetched;
}

// Returns false only when the record is there but not ready to read, which tells fetchChanges to
// stop in this log and try again later. Lines that are skipped or make no sense return true, so
// they cannot hold up the log.
bool FolderCloudKit::applyLine(const Line& line, bool othersLog, const std::set<std::string>& skipped,
                               Gathered& gathered) {
    if (line.gone) {
        // Reported at once, ahead of the gathered records, which go out together at the end of the
        // fetch.
        if (!skipped.contains(*line.gone) && delegate) delegate->handle({CloudEvent::ZoneDeleted{*line.gone}});
        return true;
    }
    if (!line.zone || !line.name || skipped.contains(*line.zone)) return true;
    // A line naming a path part that is not one plain name points nowhere the store writes.
    if (!isSafeName(*line.zone) || !isSafeName(*line.name)) return true;
    const CloudRecord::ID id{*line.zone, *line.name};
    const fs::path file = recordFile(id.zone, id.name);
    // The line says only that something happened to the record; the file's presence now decides
    // what. A record saved and then deleted before this fetch therefore arrives as a delete.
    if (somethingAt(file)) {
        if (waitsForUpload && othersLog) {
            auto status = CloudFileStatus::shared();
            // The upload test comes first, so evict is called only for a file that is already
            // uploaded, and before loadRecord reads it.
            if (!status->isUploaded(file)) return false;
            if (status->isDownloaded(file)) status->evict(file);
        }
        auto record = loadRecord(id.zone, id.name, true);
        if (!record) return false;
        gathered.found(id, std::move(*record));
    } else {
        gathered.gone(id);
    }
    return true;
}

void FolderCloudKit::fetchChanges() {
    ensureRoot();
    std::set<std::string> skipped;
    if (delegate)
        for (auto& zone : delegate->zonesFetchedByHand()) skipped.insert(std::move(zone));
    Gathered gathered;
    for (const auto& writer : namesInFolder(root / "log").value_or(std::vector<std::string>{})) {
        const fs::path folder = root / "log" / writer;
        std::vector<std::pair<std::int64_t, std::string>> logs;
        for (const auto& name : namesInFolder(folder).value_or(std::vector<std::string>{}))
            if (name.ends_with(".log"))
                if (auto number = logNumber(name)) logs.emplace_back(*number, name);
        // Pairs compare by number first, so the order does not depend on how many digits a name
        // has.
        std::sort(logs.begin(), logs.end());
        // A reference into the state, so advancing done below records progress directly. A writer
        // seen for the first time starts at 0.
        std::int64_t& done = read[writer];
        // A newest log below the position already read means the writer's numbering has started
        // over. With done at 9 and the newest log 4, all its logs are read again. An empty folder
        // leaves the position as it is.
        if (!logs.empty() && logs.back().first < done) done = 0;
        const bool others = writer != mac;
        for (const auto& [number, name] : logs) {
            if (number <= done) continue;
            const fs::path file = folder / name;
            // Stops at this writer's log instead of skipping it. Progress is a single number, so
            // reading log 6 while 5 waits would mark 5 as read and lose it.
            if (waitsForUpload && others && !CloudFileStatus::shared()->isUploaded(file)) break;
            auto bytes = readCloudFile(file, UINT64_MAX);
            if (!bytes) break;
            bool whole = true;
            std::string_view rest = *bytes;
            while (whole && !rest.empty()) {
                const auto feed = rest.find('\n');
                const std::string_view piece = rest.substr(0, feed);
                // A last line without a line feed is still processed: piece is then all that
                // remained, and rest becomes empty to end the loop.
                rest = feed == std::string_view::npos ? std::string_view() : rest.substr(feed + 1);
                if (piece.empty()) continue;
                if (auto line = Line::fromJSON(piece)) whole = applyLine(*line, others, skipped, gathered);
            }
            // The position advances only past a log whose lines were all handled. If the third
            // line has to wait, the first two are still delivered now, and the next fetch goes
            // through the whole log again.
            if (!whole) break;
            done = number;
        }
    }
    CloudEvent::Fetched fetched = gathered.take();
    // The delegate gets the changes before the new read positions are passed on. An interruption
    // in between means fetching them again, not missing them.
    if ((!fetched.modified.empty() || !fetched.deleted.empty()) && delegate) delegate->handle({std::move(fetched)});
    saveState();
}

// MARK: - the layer's operations

void FolderCloudKit::addPendingSaves(const std::vector<CloudRecord::ID>& ids) {
    // Only the id is queued. The content is requested from the delegate when sending, so several
    // changes before a send go out as one save of the latest version.
    appendQueued(saves, ids);
    saveState();
}

void FolderCloudKit::addPendingDeletes(const std::vector<CloudRecord::ID>& ids) {
    appendQueued(deletes, ids);
    saveState();
}

void FolderCloudKit::sendChanges() {
    // Throws before the queues are touched, so an unreachable folder leaves everything pending.
    ensureRoot();
    if (saves.empty() && deletes.empty()) return;
    // The queues are emptied up front, so ids queued by the delegate during this send stay for the
    // next one instead of disturbing the loops.
    const auto takenSaves = std::exchange(saves, {});
    const auto takenDeletes = std::exchange(deletes, {});
    std::vector<Line> lines;
    // Deletes run before saves. If an id is in both, its old file is gone by the time the save
    // looks, so the record goes in as new if it has no tag.
    for (const auto& id : takenDeletes) deleteRecord(id, lines);
    CloudEvent::Sent sent;
    for (const auto& id : takenSaves) {
        std::optional<CloudRecord> record = delegate ? delegate->recordToSend(id) : std::nullopt;
        // Without a record to send, the id leaves the queue and appears in neither the saved nor
        // the failed list.
        if (!record) continue;
        auto result = saveRecord(std::move(*record), lines);
        if (auto* saved = std::get_if<CloudRecord>(&result))
            sent.saved.push_back(std::move(*saved));
        else
            sent.failed[id] = std::get<CloudFailure>(result);
    }
    // Includes ids for which no file existed, since for the caller they are just as gone.
    sent.deleted = takenDeletes;
    if (!appendLog(lines)) {
        std::fprintf(stderr, "✗ [sync] a send log in %s could not be written; its %zu records go again\n", root.c_str(),
                     lines.size());
        // Without the log, other Macs would not hear of these files, so the result is corrected
        // before the delegate sees it.
        holdUnlogged(lines, takenDeletes, sent, deletes, unloggedDeletes);
    }
    if (delegate) delegate->handle({std::move(sent)});
    // Comes last so that the new log number, the deletes held back and anything the delegate
    // queued while handling the event are included. Failed saves are not queued again here; the
    // event names them.
    saveState();
}

void FolderCloudKit::holdUnlogged(const std::vector<Line>& lines, const std::vector<CloudRecord::ID>& takenDeletes,
                                  CloudEvent::Sent& sent, std::vector<CloudRecord::ID>& deletes,
                                  std::vector<CloudRecord::ID>& unlogged) {
    // The files of these saves are already written with new tags, but they are reported as failed
    // because nobody was told about them.
    for (auto& record : sent.saved) sent.failed[record.id] = CloudFailure(CloudFailure::Kind::networkUnavailable);
    sent.saved.clear();
    for (const auto& line : lines)
        if (line.zone && line.name) {
            const CloudRecord::ID id{*line.zone, *line.name};
            if (std::find(takenDeletes.begin(), takenDeletes.end(), id) != takenDeletes.end()) {
                // Two lists are needed: deletes makes the next send try again, and unlogged lets
                // deleteRecord write the line though the file is gone. If the log fails after
                // deleting a, both lists hold a and sent.deleted loses it; the next send finds no
                // file, writes the line and reports a as deleted.
                appendQueued(unlogged, {id});
                appendQueued(deletes, {id});
            }
        }
    std::erase_if(sent.deleted, [&](const CloudRecord::ID& id) {
        return std::find(unlogged.begin(), unlogged.end(), id) != unlogged.end();
    });
}

std::map<CloudRecord::ID, CloudFailure> FolderCloudKit::saveRecords(const std::vector<CloudRecord>& records) {
    ensureRoot();
    std::map<CloudRecord::ID, CloudFailure> failures;
    // saveRecord needs a place for its lines, but these are dropped and no log is written, so
    // fetchChanges elsewhere does not learn of the records from this call.
    std::vector<Line> unannounced;
    for (const auto& record : records) {
        auto result = saveRecord(record, unannounced);
        if (auto* failure = std::get_if<CloudFailure>(&result)) failures[record.id] = *failure;
    }
    return failures;
}

// Ids that are missing or cannot be loaded are left out of the result without an error, so a
// caller finds them by comparing keys. An id given twice yields one entry.
std::map<CloudRecord::ID, CloudRecord>
FolderCloudKit::fetchRecords(const std::vector<CloudRecord::ID>& ids,
                             const std::optional<std::vector<std::string>>& fields) {
    ensureRoot();
    std::map<CloudRecord::ID, CloudRecord> found;
    for (const auto& id : ids) {
        // When particular fields are requested the asset file is not read at all, since
        // withOnlyFields drops the asset anyway. An unreadable asset therefore fails only a full
        // fetch.
        auto record = loadRecord(id.zone, id.name, !fields);
        if (!record) continue;
        found[id] = fields ? record->withOnlyFields(*fields) : std::move(*record);
    }
    return found;
}

} // namespace roza
