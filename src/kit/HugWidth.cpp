/*
 * Works out how wide a view hugging its content is, from the offered width, the limits and the
 * content's ideal width.
 */
#include "kit/HugWidth.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

namespace roza {

double HugWidth::width(std::optional<double> proposed, double ideal) const {
    const double offered = std::max(std::min(proposed.value_or(std::numeric_limits<double>::infinity()), max), min);
    // With min 40, max 300 and ideal 120, no proposal offers 300 and 120 is returned.
    return std::min(offered, std::max(ideal, min));
}

double HugWidth::idealTextWidth(const QFont& font, const QString& text) {
    const QFontMetricsF metrics(font);
    const double overhang = text.isEmpty() ? 0 : std::max(0.0, -metrics.rightBearing(text.back()));
    return std::ceil(metrics.horizontalAdvance(text) + overhang);
}

} // namespace roza
