#pragma once

// The library settings' full-width row button, also the fold rows of the AI settings: its label (a
// widget laid inside it) in body-emphasis grey-12, padded 16 at the sides and 12 above and below;
// behind it the pressed fill while pressed, the hover fill while the pointer is over it, else
// nothing. Hover fades in and out over 0.08 s. The whole padded row takes the click.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace roza {

class AddLibraryRowStyle : public QAbstractButton {
public:
    explicit AddLibraryRowStyle(QWidget* label, QWidget* parent = nullptr);
    QWidget* label() const { return label_; }
    // A label led by a glyph that is pulled `points` towards the leading side (as a settings button's
    // label glyph is) starts that much inside the row's padding.
    void setLeadingPull(int points);
    // The hover fill's strength now (0 … 1).
    double hoverLevel() const { return hover_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void fadeTo(double level);

    QWidget* label_;
    int pull_ = 0;
    double hover_ = 0;
    QVariantAnimation fade_;
};

} // namespace roza
