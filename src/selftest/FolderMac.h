#pragma once

// A machine of the shared-folder checks: a real folder engine over the scenario's mailbox, with a
// state folder of its own, a clock offset and a count of the changes it made. Its engine reads the
// monotonic clock from the check's own time line (the moment of the latest edit), so a clock's cap
// never mixes that time line with the machine's uptime.

#include "selftest/BenchMac.h"
#include "sync/FolderSyncEngine.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

class FolderMac final : public BenchMac {
public:
    // Mac `id` ("A"), name "Mac A", its state in "<state>/engine.json", loaded at once.
    FolderMac(const SyncMailbox& mailbox, const std::string& id, std::filesystem::path state, SyncRuleBook rules = {},
              std::optional<std::uint64_t> incarnation = std::nullopt);

    // One change at moment `at` (the wall time at + offset), applied, queued and saved.
    void edit(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t at);
    // Quits and starts again from what the state folder holds; the old engine saves nothing.
    void restart(SyncRuleBook rules);

    std::string mac() const override { return engine->mac; }
    std::size_t madeCount() const override { return made; }
    const SyncReplica& replica() const override { return engine->replica; }

    std::unique_ptr<FolderSyncEngine> engine;
    std::filesystem::path state;
    std::int64_t offset = 0;
    std::size_t made = 0;

protected:
    void makeChange(SyncTarget::Kind kind, std::string id, SyncOp op, std::int64_t t) override {
        edit(kind, std::move(id), std::move(op), t);
    }

private:
    std::unique_ptr<FolderSyncEngine> newEngine(const SyncMailbox& mailbox, const std::string& id, SyncRuleBook rules,
                                                std::optional<std::uint64_t> incarnation);
    std::shared_ptr<std::int64_t> now_ = std::make_shared<std::int64_t>(0);
};

// The first name holding "-c-c-", c being the machine's author counter: the note of its newest change alone.
std::optional<std::string> noteWithOnlyLast(const std::vector<std::string>& names, const FolderMac& mac);
std::vector<ChangeID> changeIDs(const std::vector<SyncChange>& changes);
// The ".note" names in "notes/A" of a mailbox.
std::vector<std::string> folderNoteNamesOfMacA(const std::filesystem::path& mailboxRoot);
// Preview i: "p<i>", the text "preview <i> " and 40 bytes of i mod 256.
SyncPreview makePreview(int i);
std::vector<SyncPreview> makePreviews(int start, int end);
// Whether every preview of the list has equal bytes in the map (a missing name fails).
bool previewsSame(const std::vector<SyncPreview>& previews, const std::map<std::string, std::string>& read);

// The shared-folder checks of the "syncfolder" group, each in its own folders under `root`.
void folderNoteChecks(const std::filesystem::path& root);
void folderSnapshotChecks(const std::filesystem::path& root);
void folderCleanUpChecks(const std::filesystem::path& root);
// `runs` seeded runs of three machines through one real folder: its line and five checks.
void folderBench(const std::filesystem::path& root, std::int64_t runs);
// ROZA_SYNC_FOLDER_RUNS as a whole number, else (unset, not a number, negative) 150.
std::int64_t folderBenchRuns();

} // namespace roza::SelfTest
