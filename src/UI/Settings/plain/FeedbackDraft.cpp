#include "UI/Settings/plain/FeedbackDraft.h"

#include "base/Text.h"

#include <algorithm>

namespace roza {

const std::vector<std::string>& FeedbackDraft::chips() {
    static const std::vector<std::string> titles = {
        "Speed", "Library", "AI", "Look and feel", "How it works", "Tray", "Extension", "Missing feature", "Other"};
    return titles;
}

bool FeedbackDraft::isPicked(std::string_view chip) const {
    return std::find(picked_.begin(), picked_.end(), chip) != picked_.end();
}

void FeedbackDraft::toggle(std::string_view chip) {
    if (isPicked(chip))
        std::erase(picked_, std::string(chip));
    else
        picked_.emplace_back(chip);
    announce();
}

void FeedbackDraft::setText(std::string_view text) {
    std::string kept = characterCount(text) > kTextLimit ? clippedCharacters(text, kTextLimit) : std::string(text);
    if (kept == text_) return;
    text_ = std::move(kept);
    announce();
}

std::string FeedbackDraft::counter() const {
    return std::to_string(characterCount(text_)) + "/" + std::to_string(kTextLimit);
}

std::optional<std::string> FeedbackDraft::topics() const {
    if (picked_.empty()) return std::nullopt;
    std::string joined;
    for (const std::string& title : picked_) {
        if (!joined.empty()) joined += ", ";
        joined += title;
    }
    return joined;
}

FeedbackDraft FeedbackDraft::resumed(const std::optional<std::string>& topics, std::string_view text) {
    FeedbackDraft draft;
    // No chip's title holds ", ", so the joined topics split back into the titles in their order.
    const std::string joined = topics.value_or(std::string());
    for (std::string_view rest = joined; !rest.empty();) {
        const std::size_t comma = rest.find(", ");
        const std::string_view title = rest.substr(0, comma);
        const auto& titles = chips();
        if (std::find(titles.begin(), titles.end(), title) != titles.end() && !draft.isPicked(title))
            draft.picked_.emplace_back(title);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
    }
    draft.setText(text);
    return draft;
}

void FeedbackDraft::announce() const {
    if (changed) changed();
}

} // namespace roza
