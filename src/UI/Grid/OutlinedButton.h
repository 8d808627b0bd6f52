#pragma once

// The quiet button of the grid's notes and cards: a secondary fill button with its focus ring off and a
// one-point hairline drawn around its capsule in the border colour.

#include "kit/dialogs/FillButton.h"

namespace roza {

class OutlinedButton : public FillButton {
    Q_OBJECT
public:
    explicit OutlinedButton(QString title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace roza
