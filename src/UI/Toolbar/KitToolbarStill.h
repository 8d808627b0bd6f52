#pragma once

// The kit's still of the library toolbar's controls ("kit-toolbar"), 900 by 1080 points: thirteen
// captioned rows of the search field at rest, under the pointer and typing; the tool buttons at rest,
// under the pointer, held, open (joined to their card or not) and with a filter on, with the filter's
// clear cross; keyboard focus rings; the Ask AI, item panel, expand and collapse buttons; the search
// chips, a board's chip in the field, chips giving way as the field narrows, the field's clear and
// the tag chips. Every piece is the real component handed its state; no button does anything.

#include <QWidget>

#include <vector>

namespace roza {

class KitLabelledRow;

class KitToolbarStill : public QWidget {
public:
    explicit KitToolbarStill(QWidget* parent = nullptr);
    const std::vector<KitLabelledRow*>& rows() const { return rows_; }

    static constexpr int stillWidth = 900, stillHeight = 1080;

private:
    std::vector<KitLabelledRow*> rows_;
};

} // namespace roza
