/*
 * Gathers, for up to eight picks, the words and look-alike tags that tag suggestions draw on. The
 * label file is counted first, and those counts are returned even when no pick has a picture.
 * Otherwise the stored prints and words go into local tables, gaps for the leading picks are
 * filled by analysing their pictures, and only then are the prints searched for neighbours.
 */
#include "intake/TagHints.h"

#include "base/Text.h"
#include "intake/LooksReader.h"
#include "library/LibraryReading.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace roza::TagHints {

namespace {

constexpr std::size_t kConsidered = 8;
constexpr std::size_t kAnalysedAtMost = 2;
constexpr std::size_t kLookAlikesKept = 24;
// Spare ids asked for, since picks, deleted items and unknown ids are dropped afterwards: 3 picks
// ask for 35 ids to keep at most 24.
constexpr std::size_t kAskedBeyondPicks = 32;

std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> out;
    for (std::string_view word : splitNonEmpty(line, ' ')) out.emplace_back(word);
    return out;
}

} // namespace

TagSuggest::Hints read(const std::vector<LibraryItem>& picks, const LibraryReading& reading) {
    TagSuggest::Hints hints;
    const std::vector<LibraryItem> considered(picks.begin(), picks.begin() + std::min(picks.size(), kConsidered));

    LooksReader::LabelTable labels = LooksReader::readLabelFile(LooksReader::labelsURL(reading.root()));
    for (const auto& [id, line] : labels) {
        if (line.empty()) continue;
        ++hints.labelled;
        // Counts items, not occurrences: "red red cat" adds one to "red" and one to "cat", so no
        // count exceeds `labelled`.
        std::unordered_set<std::string> once;
        for (std::string& word : wordsOf(line))
            if (once.insert(word).second) ++hints.labelCounts[word];
    }

    std::vector<std::optional<std::filesystem::path>> pictures;
    for (const LibraryItem& pick : considered) pictures.push_back(LooksReader::source(pick, reading));
    if (std::none_of(pictures.begin(), pictures.end(), [](const auto& picture) { return picture.has_value(); }))
        return hints;

    LooksReader::PrintTable prints = LooksReader::readPrintFile(LooksReader::cacheURL(reading.root()));
    std::unordered_map<std::string, std::vector<std::string>> words;
    for (const auto& [id, line] : labels) words.emplace(id, wordsOf(line));

    // A pick without a picture still uses up one of the two turns: if the first has none, only the
    // second can be analysed.
    for (std::size_t p = 0; p < std::min(considered.size(), kAnalysedAtMost); ++p) {
        if (!pictures[p]) continue;
        const std::string& id = considered[p].id;
        auto print = prints.find(id);
        const bool wantPrint = print == prints.end() || print->second.empty();
        // An empty stored line counts as known words and is not analysed again, whereas an empty
        // print counts as missing.
        const bool wantLabels = !words.contains(id);
        if (!wantPrint && !wantLabels) continue;
        LooksReader::Analysis analysis = LooksReader::analyse(*pictures[p], wantPrint, wantLabels);
        if (analysis.print) prints[id] = std::move(*analysis.print);
        if (analysis.labels) words[id] = std::move(*analysis.labels);
    }

    std::unordered_map<std::string, const LibraryItem*> byId;
    const auto& items = reading.manifest().items;
    byId.reserve(items.size());
    for (const LibraryItem& item : items) byId.emplace(item.id, &item);
    // Taken from all picks, not just the considered ones, so a ninth pick is not offered as a
    // look-alike either.
    std::unordered_set<std::string> pickIds;
    for (const LibraryItem& pick : picks) pickIds.insert(pick.id);

    for (const LibraryItem& pick : considered) {
        std::vector<std::vector<std::string>> alikes;
        for (const std::string& id : LooksReader::idsForKey(pick.id, prints, considered.size() + kAskedBeyondPicks)) {
            if (alikes.size() == kLookAlikesKept) break;
            auto found = byId.find(id);
            if (found == byId.end() || found->second->deleted || pickIds.contains(id)) continue;
            alikes.push_back(found->second->tags.texts());
        }
        // Pushed even when empty, as `lookAlikes` and `labels` must stay in step with the
        // considered picks by index.
        hints.lookAlikes.push_back(std::move(alikes));
        auto own = words.find(pick.id);
        hints.labels.push_back(own == words.end() ? std::vector<std::string>{} : own->second);
    }
    return hints;
}

} // namespace roza::TagHints
