/*
 * Caps a child's width in both the question and the answer: offered 100 at 0.88, a child answering
 * 120 gets 88.
 */
#include "UI/Chat/plain/CapLayout.h"

#include <algorithm>

namespace roza {

CapLayout::Size CapLayout::size(std::optional<double> proposedWidth, const Child& child) const {
    if (!child) return {};
    const std::optional<double> cap = proposedWidth ? std::optional<double>(*proposedWidth * share) : std::nullopt;
    const Size asked = child(cap);
    return {cap ? std::min(*cap, asked.width) : asked.width, asked.height};
}

} // namespace roza
