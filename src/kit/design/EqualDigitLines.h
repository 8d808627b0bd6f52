#pragma once

// Text set with digits of equal width (`TextStyle::drawWithEqualDigits`) broken into lines: for a
// status or a count that changes in place and may take more than one line.

#include "kit/design/TextStyle.h"

#include <QString>

#include <vector>

namespace roza {

// The text broken at its spaces into lines of equal-width digits no wider than `width`, at most
// `maxLines` of them; the last ends in "…" when the rest does not fit (one line cut in the middle
// keeps both ends instead). None for no text.
std::vector<QString> equalDigitLines(const TextStyle& style, const QString& text, double width, int maxLines,
                                     Qt::TextElideMode mode = Qt::ElideRight);

} // namespace roza
