#pragma once

// What a person reads of a window's texts: each shown text that wraps whose drawn lines
// (ScreenText::drawnLines, the lines that stand whole where its parents leave it room) do not give
// back the whole text (ScreenText::drawnWhole), written as the text and the lines it drew, for a
// check's message. A text kept to one line (a path, a name) is elided by design and not counted.

#include "kit/ScreenKit.h"

#include <QWidget>

#include <string>
#include <vector>

namespace roza {

inline std::vector<std::string> textsNotDrawnWhole(const QWidget& root) {
    std::vector<std::string> cut;
    for (const ScreenText* text : root.findChildren<ScreenText*>()) {
        if (!text->isVisibleTo(&root) || text->text().isEmpty() || text->oneLine()) continue;
        if (text->drawnWhole()) continue;
        const QStringList lines = text->drawnLines();
        cut.push_back('"' + text->text().toStdString() + "\" drew \"" + lines.join(" | ").toStdString() + '"');
    }
    return cut;
}

} // namespace roza
