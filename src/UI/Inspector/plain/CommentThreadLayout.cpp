/*
 * Turns a list of notes into the padded lines of a thread, and works out where one row puts its
 * bubble and delete button, using nothing but numbers passed in.
 */
#include "UI/Inspector/plain/CommentThreadLayout.h"

#include <algorithm>

namespace roza::CommentThreadLayout {

std::vector<Entry> plan(const std::vector<PanelNote>& notes, std::size_t arrivesFrom, double nowMillis,
                        const PanelNote::Where& where) {
    std::vector<Entry> entries;
    const std::vector<PanelNote::Group> groups = PanelNote::groups(notes, where.timeZone);
    for (std::size_t number = 0; number < groups.size(); ++number) {
        const PanelNote::Group& group = groups[number];
        // An empty group, or one reaching past the notes, gives no lines, which keeps the indexing
        // below in range.
        if (group.begin >= group.end || group.end > notes.size()) continue;
        const std::optional<PanelNote::DateLine> line = PanelNote::dateLine(notes[group.begin].at, nowMillis, where);
        if (line) {
            Entry when;
            when.kind = Entry::Kind::when;
            when.group = number;
            when.padTop = number > 0 ? 12 : 0;
            when.padBottom = 6;
            when.day = line->day;
            when.time = line->time;
            entries.push_back(std::move(when));
        }
        for (std::size_t i = group.begin; i < group.end; ++i) {
            Entry row;
            row.group = number;
            row.index = i;
            row.tail = i + 1 == group.end;
            // With groups [0, 2) and [2, 3) and arrivesFrom 2, only note 2 arrives, while notes 1
            // and 2 get tails. An arrivesFrom at or past the note count marks none.
            row.arrives = i >= arrivesFrom;
            if (i != group.begin)
                row.padTop = 4;
            else
                row.padTop = number > 0 && !line ? 12 : 0;
            entries.push_back(std::move(row));
        }
    }
    return entries;
}

double offeredWidth(double width) { return std::max(0.0, width) * kBubbleShare; }

// A 100 by 40 bubble in a row of 300 gets x 300 - 6 - 100 = 194, the button x 194 - 4 - 24 = 166
// and y (40 - 24) / 2 = 8. A bubble lower than 24 still gets a row of 24.
Row row(double width, double bubbleWidth, double bubbleHeight) {
    Row placed;
    placed.bubbleWidth = std::min(bubbleWidth, offeredWidth(width));
    placed.bubbleHeight = bubbleHeight;
    placed.bubbleX = width - kTailRoom - placed.bubbleWidth;
    placed.height = std::max(bubbleHeight, kDeleteSide);
    placed.deleteX = placed.bubbleX - kDeleteGap - kDeleteSide;
    placed.deleteY = (placed.height - kDeleteSide) / 2;
    return placed;
}

// A 40 by 20 bubble gets 10, fully round ends; a 100 by 60 one stops at 16.
double bubbleRadius(double width, double height) { return std::min({width / 2, height / 2, 16.0}); }

} // namespace roza::CommentThreadLayout
