/*
 * Holds the offer between min and max, then narrows it to the ideal width but not below min.
 */
#include "UI/Kit/HugWidth.h"

#include <algorithm>
#include <limits>

namespace roza {

double HugWidth::width(std::optional<double> proposed, double ideal) const {
    const double offered = std::max(std::min(proposed.value_or(std::numeric_limits<double>::infinity()), max), min);
    return std::min(offered, std::max(ideal, min));
}

} // namespace roza
