#include "sync/SyncStateCoding.h"

#include "base/JSONParser.h"
#include "base/JSONWriter.h"
#include "records/SyncCoding.h"

#include <algorithm>
#include <stdexcept>

namespace roza {

void appendChanges(std::string& out, const std::vector<SyncChange>& changes) {
    out += '[';
    bool first = true;
    for (const auto& change : changes) {
        if (!first) out += ',';
        first = false;
        PeerText::change(out, change);
    }
    out += ']';
}

void appendTexts(std::string& out, const std::set<std::string>& texts) {
    out += '[';
    bool first = true;
    for (const auto& text : texts) {
        if (!first) out += ',';
        first = false;
        appendJSONString(out, text);
    }
    out += ']';
}

void appendOriginals(std::string& out, const std::map<std::string, FolderSyncEngine::Original>& originals) {
    out += '{';
    bool first = true;
    for (const auto& [fingerprint, original] : originals) {
        if (!first) out += ',';
        first = false;
        appendJSONString(out, fingerprint);
        out += ":{\"ext\":";
        appendJSONString(out, original.ext);
        out += ",\"path\":";
        appendJSONString(out, original.path);
        out += '}';
    }
    out += '}';
}

void appendTextMap(std::string& out, const std::map<std::string, std::string>& texts) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : texts) {
        if (!first) out += ',';
        first = false;
        appendJSONString(out, key);
        out += ':';
        appendJSONString(out, value);
    }
    out += '}';
}

std::optional<std::map<std::string, std::string>> readTextMap(const JSONElement& element) {
    if (!element.isObject()) return std::nullopt;
    std::map<std::string, std::string> texts;
    for (auto [key, value] : element.members()) {
        auto text = value.string();
        if (!text) return std::nullopt;
        texts[std::string(key)] = std::string(*text);
    }
    return texts;
}

std::optional<std::vector<SyncChange>> readChanges(const JSONElement& element) {
    if (!element.isArray()) return std::nullopt;
    std::vector<SyncChange> changes;
    for (JSONElement each : element.elements()) {
        auto decoded = readSyncChange(each);
        auto* change = std::get_if<SyncChange>(&decoded);
        if (!change) return std::nullopt;
        changes.push_back(std::move(*change));
    }
    return changes;
}

std::optional<std::set<std::string>> readTexts(const JSONElement& element) {
    if (!element.isArray()) return std::nullopt;
    std::set<std::string> texts;
    for (JSONElement each : element.elements()) {
        auto text = each.string();
        if (!text) return std::nullopt;
        texts.emplace(*text);
    }
    return texts;
}

std::optional<std::map<std::string, FolderSyncEngine::Original>> readOriginals(const JSONElement& element) {
    if (!element.isObject()) return std::nullopt;
    std::map<std::string, FolderSyncEngine::Original> originals;
    for (auto [fingerprint, original] : element.members()) {
        auto ext = original.member("ext"), path = original.member("path");
        std::optional<std::string_view> extText = ext ? ext->string() : std::nullopt;
        std::optional<std::string_view> pathText = path ? path->string() : std::nullopt;
        if (!extText || !pathText) return std::nullopt;
        originals[std::string(fingerprint)] = {std::string(*extText), std::string(*pathText)};
    }
    return originals;
}

void appendLastSnapshot(std::string& out, const std::optional<FolderSyncEngine::LastSnapshot>& last) {
    if (!last) return;
    out += ",\"snapshotSeen\":" + std::to_string(last->seen) + ",\"snapshotAt\":";
    appendShortestNumber(out, last->at);
}

bool readSnapshotKeys(const JSONElement& root, std::set<std::string>& readSnapshots,
                      std::optional<FolderSyncEngine::LastSnapshot>& last) {
    if (auto snapshots = root.member("readSnapshots"); snapshots && !snapshots->isNull()) {
        auto texts = readTexts(*snapshots);
        if (!texts) return false;
        readSnapshots = std::move(*texts);
    }
    if (auto seen = root.member("snapshotSeen"); seen && !seen->isNull()) {
        auto count = seen->signedInteger();
        if (!count) return false;
        double at = 0;
        if (auto atElement = root.member("snapshotAt"); atElement && !atElement->isNull()) {
            auto seconds = atElement->number();
            if (!seconds) return false;
            at = *seconds;
        }
        last = FolderSyncEngine::LastSnapshot{*count, at};
    }
    return true;
}

std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool madeOwnChanges(const SyncAuthor& author, const SyncSeen& seen, std::string_view mac) {
    return author.counter() > 0 ||
           std::any_of(seen.begin(), seen.end(), [&](const ChangeID& id) { return id.mac == mac; });
}

} // namespace roza
