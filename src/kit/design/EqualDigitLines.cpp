/*
 * Fills lines greedily: the loop measures what remains, cuts it at the last space that fits and
 * carries the trimmed remainder on, until the text or the line allowance runs out.
 */
#include "kit/design/EqualDigitLines.h"

namespace roza {

std::vector<QString> equalDigitLines(const TextStyle& style, const QString& text, double width, int maxLines,
                                     Qt::TextElideMode mode) {
    const auto fits = [&](const QString& piece) { return style.widthWithEqualDigits(piece) <= width; };
    std::vector<QString> lines;
    QString rest = text.trimmed();
    if (maxLines == 1 && mode == Qt::ElideMiddle && !fits(rest)) {
        QString left = rest.left(rest.size() / 2), right = rest.mid(rest.size() / 2);
        while (!(left.isEmpty() && right.isEmpty()) && !fits(left + QChar(0x2026) + right)) {
            // Taking from the longer half keeps both ends about equal: 7 characters split into 3
            // and 4, so the right half loses its first character before the left loses its last.
            if (left.size() >= right.size())
                left.chop(1);
            else
                right.remove(0, 1);
        }
        return {left + QChar(0x2026) + right};
    }
    while (!rest.isEmpty() && int(lines.size()) < maxLines) {
        if (fits(rest)) {
            lines.push_back(rest);
            break;
        }
        const bool last = int(lines.size()) + 1 >= maxLines;
        int cut = -1; // the last space before which the line fits
        // On the last allowed line cut stays -1, so overlong text reaches the ellipsis below
        // instead of breaking at a word and losing its remainder unmarked.
        if (!last)
            for (int at = rest.indexOf(' '); at > 0 && fits(rest.left(at)); at = rest.indexOf(' ', at + 1)) cut = at;
        if (cut > 0) {
            lines.push_back(rest.left(cut));
            rest = rest.mid(cut + 1).trimmed();
            continue;
        }
        // The last line, or a word wider than the line: as much as fits, then "…".
        QString shown = rest;
        while (!shown.isEmpty() && !fits(shown + QChar(0x2026))) shown.chop(1);
        lines.push_back(shown.trimmed() + QChar(0x2026));
        break;
    }
    return lines;
}

} // namespace roza
