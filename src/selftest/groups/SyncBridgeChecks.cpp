/*
 * Runs both halves of the syncbridge group: first two FolderCloudKit objects over one temporary
 * folder, then the checks on two whole libraries. In the first half each object reports to its own
 * Listener, which hands out the records to send and keeps what the events bring. The steps form a
 * chain: a refused save, the zone, an accepted save, a stale save and a delete. The log count and
 * the restart at the end read what those steps left, so the order has to stay.
 */
#include "base/Digest.h"
#include "base/Files.h"
#include "platform/Places.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "sync/FolderCloudKit.h"
#include "sync/SyncFolderFiles.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::SelfTest {

namespace {

// What one folder-kept database reports, as one computer sharing it would see it.
struct Listener : CloudKitDelegate {
    // Answers recordToSend, so a check decides what a send carries by editing this map first; an
    // id missing here yields no record.
    std::map<CloudRecord::ID, CloudRecord> records;
    // A Sent event replaces sent and failed, so they describe the latest one, while fetched and
    // deleted grow until a check clears them.
    std::vector<CloudRecord> sent;
    std::map<CloudRecord::ID, CloudFailure> failed;
    std::vector<CloudRecord> fetched;
    std::vector<CloudRecord::ID> deleted;
    std::optional<std::string> state;

    std::optional<CloudRecord> recordToSend(const CloudRecord::ID& id) override {
        auto at = records.find(id);
        return at == records.end() ? std::nullopt : std::optional(at->second);
    }
    void handle(const CloudEvent& event) override {
        if (auto* update = std::get_if<CloudEvent::StateUpdate>(&event.value)) {
            state = update->bytes;
        } else if (auto* got = std::get_if<CloudEvent::Fetched>(&event.value)) {
            fetched.insert(fetched.end(), got->modified.begin(), got->modified.end());
            deleted.insert(deleted.end(), got->deleted.begin(), got->deleted.end());
        } else if (auto* result = std::get_if<CloudEvent::Sent>(&event.value)) {
            sent = result->saved;
            failed = result->failed;
        }
    }
    std::vector<std::string> zonesFetchedByHand() override { return {}; }
};

template <class Call> void ignoringFailures(Call&& call) {
    try {
        call();
    } catch (...) {
        // The stand-in refuses some calls on purpose (a zone not made yet), and whatever else a call throws is
        // dropped too: what the listeners received is what the checks read.
    }
}

// The first half of the group: two computers sharing one folder-kept database.
void cloudStandInChecks() {
    const fs::path temp = Places::temporary() / ("roza-selftest-standin-" + uuidString());
    std::error_code error;
    fs::create_directories(temp, error);
    const fs::path root = temp / "Roza" / "CloudKit stand-in";
    const std::string zone = "Library \u00b7 ltest";
    const CloudRecord::ID id{zone, "card-ma"};
    const CloudRecord record{id, CloudRecord::Kind::card, {{"body", CloudField::ofBytes("one")}}, {}, {}};
    {
        FolderCloudKit a(root, "ma"), b(root, "mb");
        Listener la, lb;
        a.delegate = &la;
        b.delegate = &lb;
        la.records[id] = record;

        // The zone has not been made yet, so this send has to end in zoneNotFound; making the zone
        // any earlier would leave the check nothing to see.
        a.addPendingSaves({id});
        ignoringFailures([&] { a.sendChanges(); });
        auto refusal = la.failed.find(id);
        check("stand-in: a save into a zone that isn't there is refused",
              refusal != la.failed.end() && refusal->second.kind == CloudFailure::Kind::zoneNotFound);

        ignoringFailures([&] { a.makeZone(zone); });
        a.addPendingSaves({id});
        ignoringFailures([&] { a.sendChanges(); });
        const std::optional<std::string> version = la.sent.empty() ? std::nullopt : la.sent.front().tag;
        ignoringFailures([&] { b.fetchChanges(); });
        // Points into lb.fetched, as body does below, so both must be read before that list is
        // cleared for the delete check.
        const CloudRecord* first = lb.fetched.empty() ? nullptr : &lb.fetched.front();
        const std::string* body = nullptr;
        if (first)
            if (auto field = first->fields.find("body"); field != first->fields.end()) body = field->second.bytes();
        check("stand-in: a save reaches the other Mac, with the server's version",
              version && lb.fetched.size() == 1 && first->id == id && first->tag == version && body && *body == "one");

        // The record now claims to be based on "old" instead of the tag the accepted save
        // returned, and the failure has to carry that returned tag.
        la.records[id].tag = "old";
        a.addPendingSaves({id});
        ignoringFailures([&] { a.sendChanges(); });
        refusal = la.failed.find(id);
        check("stand-in: a save over a version not seen is refused, naming the server's",
              refusal != la.failed.end() &&
                  refusal->second == CloudFailure(CloudFailure::Kind::serverRecordChanged, version.value_or("")));

        // Emptied so that the card, already read once, would show up again if b were handed it a
        // second time.
        lb.fetched.clear();
        a.addPendingDeletes({id});
        ignoringFailures([&] { a.sendChanges(); });
        ignoringFailures([&] { b.fetchChanges(); });
        check("stand-in: a delete reaches the other Mac, and nothing read comes again",
              lb.fetched.empty() && lb.deleted == std::vector<CloudRecord::ID>{id});

        // Two entries are expected: the accepted save and the delete. The two refused saves must
        // leave none. The count is taken before the part file is added below, which would make it
        // three.
        const fs::path logs = root / "log" / "ma";
        std::size_t entries = 0;
        for (auto it = fs::directory_iterator(logs, error); !error && it != fs::directory_iterator();
             it.increment(error))
            ++entries;
        // The line names the same zone and card as before, so reading this file by mistake would
        // show in lb as something fetched or deleted.
        ignoringFailures(
            [&] { writeReplacing(logs / ".roza-part-000000099.log", "{\"z\":\"" + zone + "\",\"n\":\"card-ma\"}"); });
        lb.deleted.clear();
        ignoringFailures([&] { b.fetchChanges(); });
        check("stand-in: each send that changed something is one log file, written once, and one still being "
              "written is never read",
              entries == 2 && lb.fetched.empty() && lb.deleted.empty());

        // Takes b's name and the last state b's listener was given, so an empty fetch means the
        // reading position came back from that state.
        FolderCloudKit b2(root, "mb", lb.state);
        Listener lb2;
        b2.delegate = &lb2;
        ignoringFailures([&] { b2.fetchChanges(); });
        check("stand-in: started again from its state, it fetches nothing it read",
              lb2.fetched.empty() && lb2.deleted.empty());
    }
    // Runs after the inner block has ended, when the objects working in the folder are already
    // gone.
    fs::remove_all(temp, error);
}

} // namespace

void syncBridge() {
    cloudStandInChecks();
    syncBridgeChecks();
}

} // namespace roza::SelfTest
