#pragma once

// A cloud layer's delegate for tests of the layers themselves: it hands out the records it was given
// and keeps every event (the last state handed out among them), and leaves the given file zone out
// of fetches.

#include "sync/SyncCloudKit.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct RecordingCloudDelegate : roza::CloudKitDelegate {
    explicit RecordingCloudDelegate(std::string filesZone) : filesZone(std::move(filesZone)) {}

    std::string filesZone;
    std::map<roza::CloudRecord::ID, roza::CloudRecord> records;
    std::vector<roza::CloudEvent> events;

    std::optional<roza::CloudRecord> recordToSend(const roza::CloudRecord::ID& id) override {
        auto at = records.find(id);
        return at == records.end() ? std::nullopt : std::optional(at->second);
    }
    void handle(const roza::CloudEvent& event) override { events.push_back(event); }
    std::vector<std::string> zonesFetchedByHand() override { return {filesZone}; }

    template <class T> std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& event : events)
            if (auto* value = std::get_if<T>(&event.value)) out.push_back(*value);
        return out;
    }
    std::string lastState() const { return all<roza::CloudEvent::StateUpdate>().back().bytes; }
};

// A cloud layer of type Kit whose delegate records, with a send of one record and a fetch as one
// call each.
template <class Kit> struct RecordingWriter {
    RecordingCloudDelegate recorder;
    Kit kit;
    template <class... Args>
    explicit RecordingWriter(std::string filesZone, Args&&... args)
        : recorder(std::move(filesZone)), kit(std::forward<Args>(args)...) {
        kit.delegate = &recorder;
    }
    // Queues and sends one record; the event of the send.
    roza::CloudEvent::Sent save(roza::CloudRecord record) {
        const roza::CloudRecord::ID id = record.id;
        recorder.records[id] = std::move(record);
        kit.addPendingSaves({id});
        kit.sendChanges();
        return recorder.all<roza::CloudEvent::Sent>().back();
    }
    // What the next fetch reported, or nothing.
    roza::CloudEvent::Fetched fetch() {
        const auto before = recorder.all<roza::CloudEvent::Fetched>().size();
        kit.fetchChanges();
        auto fetched = recorder.all<roza::CloudEvent::Fetched>();
        return fetched.size() > before ? fetched.back() : roza::CloudEvent::Fetched{};
    }
};
