/*
 * Wires a real sync engine to a time line the checks control, and supplies the helpers those
 * checks compare results with. An edit moves the shared moment, records the change through the
 * engine and counts it. A restart throws the engine away and builds another over the same state
 * folder, so what was saved there is what carries over. The free functions read note names and
 * build or compare preview data without changing a machine.
 */
#include "selftest/FolderMac.h"

#include "base/Environment.h"
#include "sync/SyncFolderFiles.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace roza::SelfTest {

FolderMac::FolderMac(const SyncMailbox& mailbox, const std::string& id, fs::path stateFolder, SyncRuleBook rules,
                     std::optional<std::uint64_t> incarnation)
    : state(std::move(stateFolder)) {
    // Built in the body because newEngine reads state and now_, which are declared after engine
    // and so are initialised later than it.
    engine = newEngine(mailbox, id, rules, incarnation);
}

std::unique_ptr<FolderSyncEngine> FolderMac::newEngine(const SyncMailbox& mailbox, const std::string& id,
                                                       SyncRuleBook rules, std::optional<std::uint64_t> incarnation) {
    FolderSyncEngine::Clocks clocks;
    // The closure holds its own share of the moment, so it sees later edits and stays valid
    // however long the engine keeps it.
    clocks.monotonicMillis = [now = now_] { return *now; };
    return std::make_unique<FolderSyncEngine>(mailbox, id, "Mac " + id, state / "engine.json", rules, incarnation,
                                              std::move(clocks));
}

void FolderMac::edit(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t at) {
    *now_ = at;
    engine->record(SyncTarget{kind, std::move(id)}, std::move(op), at + offset, at);
    ++made;
}

void FolderMac::restart(SyncRuleBook rules) {
    // Copied, not referenced: both live in the engine that the reset below destroys.
    const SyncMailbox mailbox = engine->mailbox;
    const std::string id = engine->mac;
    engine.reset();
    engine = newEngine(mailbox, id, rules, std::nullopt);
}

std::optional<std::string> noteWithOnlyLast(const std::vector<std::string>& names, const FolderMac& mac) {
    const std::string c = std::to_string(mac.engine->author.counter());
    // With counter 7 the needle is "-7-7-", which a name holding "-3-7-" or "-17-7-" does not
    // match.
    const std::string needle = "-" + c + "-" + c + "-";
    for (const auto& name : names)
        if (name.find(needle) != std::string::npos) return name;
    return std::nullopt;
}

std::vector<ChangeID> changeIDs(const std::vector<SyncChange>& changes) {
    std::vector<ChangeID> ids;
    for (const auto& change : changes) ids.push_back(change.id);
    return ids;
}

std::vector<std::string> folderNoteNamesOfMacA(const fs::path& mailboxRoot) {
    // A folder that gives no listing counts as one without notes.
    std::vector<std::string> names = namesInFolder(mailboxRoot / "notes" / "A").value_or(std::vector<std::string>{});
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".note"); });
    return names;
}

SyncPreview makePreview(int i) {
    SyncPreview preview{"p" + std::to_string(i), "preview " + std::to_string(i) + " "};
    // Preview 258 repeats byte 2 just as preview 2 does; the number in the text before it keeps
    // the two different.
    preview.bytes.append(40, char(i % 256));
    return preview;
}

std::vector<SyncPreview> makePreviews(int start, int end) {
    std::vector<SyncPreview> previews;
    for (int i = start; i < end; ++i) previews.push_back(makePreview(i));
    return previews;
}

bool previewsSame(const std::vector<SyncPreview>& previews, const std::map<std::string, std::string>& read) {
    // Names found only in the map are ignored, and an empty list passes.
    return std::all_of(previews.begin(), previews.end(), [&](const SyncPreview& preview) {
        auto found = read.find(preview.name);
        return found != read.end() && found->second == preview.bytes;
    });
}

std::int64_t folderBenchRuns() {
    auto runs = integerIn(Environment::value("ROZA_SYNC_FOLDER_RUNS"));
    return runs && *runs >= 0 ? *runs : 150;
}

} // namespace roza::SelfTest
