#pragma once

// A cloud layer's delegate for tests of the layers themselves: it hands out the records it was given
// and keeps every event, and leaves the given file zone out of fetches.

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
};
