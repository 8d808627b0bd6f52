#include "UI/Settings/plain/FeedbackDraft.h"

#include "base/Text.h"

#include <algorithm>

namespace roza {

const std::vector<std::string>& FeedbackDraft::chips() {
    static const std::vector<std::string> list = {
        "Speed", "Library", "AI", "Look and feel", "How it works", "Menu bar", "Extension", "Missing feature", "Other"};
    return list;
}

bool FeedbackDraft::isPicked(std::string_view chip) const {
    return std::find(picked_.begin(), picked_.end(), chip) != picked_.end();
}

void FeedbackDraft::toggle(std::string_view chip) {
    if (isPicked(chip))
        std::erase(picked_, std::string(chip));
    else
        picked_.emplace_back(chip);
}

bool FeedbackDraft::setText(std::string_view text) {
    if (characterCount(text) <= kLimit) {
        text_ = std::string(text);
        return false;
    }
    text_ = clippedCharacters(text, kLimit);
    return true;
}

std::string FeedbackDraft::counter() const {
    return std::to_string(characterCount(text_)) + "/" + std::to_string(kLimit);
}

std::optional<std::string> FeedbackDraft::topics() const {
    if (picked_.empty()) return std::nullopt;
    std::string joined;
    for (const auto& chip : picked_) joined += (joined.empty() ? "" : ", ") + chip;
    return joined;
}

} // namespace roza
