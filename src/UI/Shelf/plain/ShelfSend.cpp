/*
 * Turns the staged list into ranges to send and reads the outcomes back. plan() joins neighbouring
 * files with batches(), then cuts the long runs with chunks(); its ranges cover each place once,
 * in order. The tally's methods recount the outcomes at each call, so they follow a list that is
 * still growing.
 */
#include "UI/Shelf/plain/ShelfSend.h"

#include <algorithm>

namespace roza::ShelfSend {

std::vector<Range> batches(const std::vector<bool>& carriesFiles) {
    std::vector<Range> made;
    for (std::size_t at = 0; at < carriesFiles.size(); ++at) {
        // The last range ends at the item just before this one, so a file joins only a file: true,
        // true, false, true gives {0,2}, {2,1}, {3,1}.
        const bool joins = carriesFiles[at] && !made.empty() && carriesFiles[made.back().first + made.back().count - 1];
        if (joins)
            ++made.back().count;
        else
            made.push_back({at, 1});
    }
    return made;
}

std::vector<Range> chunks(const Range& batch, bool firstCarriesFiles) {
    if (batch.count < 8 || !firstCarriesFiles) return {batch};
    // Rounded up, so the last chunk may be short or there may be fewer than four: 13 gives 4, 4,
    // 4, 1 and 9 gives 3, 3, 3.
    const std::size_t size = (batch.count + 3) / 4;
    std::vector<Range> cut;
    for (std::size_t at = 0; at < batch.count; at += size)
        cut.push_back({batch.first + at, std::min(size, batch.count - at)});
    return cut;
}

std::vector<Range> plan(const std::vector<bool>& carriesFiles) {
    std::vector<Range> all;
    for (const Range& batch : batches(carriesFiles))
        for (const Range& chunk : chunks(batch, carriesFiles[batch.first])) all.push_back(chunk);
    return all;
}

std::vector<LibraryItem> Tally::saved() const {
    std::vector<LibraryItem> items;
    for (const Outcome& outcome : outcomes)
        if (outcome.kind == Outcome::Kind::saved) items.insert(items.end(), outcome.items.begin(), outcome.items.end());
    return items;
}

int Tally::already() const {
    return int(std::count_if(outcomes.begin(), outcomes.end(),
                             [](const Outcome& outcome) { return outcome.kind == Outcome::Kind::already; }));
}

// A failure with no message also gives an empty string, so ask whole() whether anything failed.
std::string Tally::fail() const {
    std::string last;
    for (const Outcome& outcome : outcomes)
        if (outcome.kind == Outcome::Kind::failed) last = outcome.message;
    return last;
}

std::vector<std::string> Tally::held() const {
    std::vector<std::string> tokens;
    for (const Outcome& outcome : outcomes) tokens.insert(tokens.end(), outcome.tokens.begin(), outcome.tokens.end());
    return tokens;
}

// A tally without outcomes counts as whole.
bool Tally::whole() const { return failedPlaces().empty(); }

std::vector<std::size_t> Tally::failedPlaces() const {
    std::vector<std::size_t> places;
    for (std::size_t at = 0; at < outcomes.size(); ++at)
        if (outcomes[at].kind == Outcome::Kind::failed) places.push_back(at);
    return places;
}

} // namespace roza::ShelfSend
