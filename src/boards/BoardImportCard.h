#pragma once

// What the import cards and the results dialog show of one board import: the card made from the
// report the runner gives for a job, its result rows, and every text of it. Plain values and pure
// functions, safe on any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class JSONObject;

struct BoardImportCard {
    enum class Bucket { added, alreadyInRoza, unsupported, failed };

    struct Row {
        Bucket bucket;
        std::string label;
        std::int64_t count = 0;
        bool operator==(const Row&) const = default;
    };

    std::string id;
    std::string board;
    std::string url;
    std::string provider = "arena";
    std::string status;
    std::int64_t imported = 0;
    std::int64_t added = 0;
    std::int64_t alreadyInRoza = 0;
    std::int64_t unsupported = 0;
    bool canUseExisting = false;
    std::int64_t skipped = 0;
    std::int64_t failed = 0;
    std::int64_t remaining = 0;
    bool finding = false;
    std::optional<std::string> skipNote;
    std::optional<std::string> error;
    std::string libraryPath;

    // The card of a job's report; nothing without a text "id", "board" and "status".
    static std::optional<BoardImportCard> fromRecord(const JSONObject& record);

    // The bucket of a raw value ("added", "alreadyInRoza", "unsupported", "failed"), and back.
    static std::optional<Bucket> bucketNamed(std::string_view raw);
    static std::string_view bucketName(Bucket bucket);
    static std::string_view bucketLabel(Bucket bucket);

    std::string statusTitle() const;
    // "12 saved, 3 queued, 2 failed".
    std::string summary() const;
    // The title of the card's button, or nothing when it has none.
    std::optional<std::string> actionTitle() const;
    std::string doneTitle() const;
    std::optional<std::string> doneLine() const;
    // The buckets with a count, in their order.
    std::vector<Row> resultRows() const;

    bool operator==(const BoardImportCard&) const = default;
};

} // namespace roza
