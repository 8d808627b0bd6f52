#pragma once

// A text of the dialogs in a type style and a colour token, wrapping onto as many lines as its width
// needs (never cut vertically); each line takes exactly the style's line height.

#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"

#include <QWidget>

namespace roza {

class DialogText : public QWidget {
    Q_OBJECT
public:
    DialogText(QString text, const TextStyle& style, const ColourToken& colour, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // Points of room kept free on the trailing side (clear of the close mark).
    void setTrailing(double trailing);
    // A dialog's title reads as a heading to assistive tools.
    void setHeading(bool heading) { heading_ = heading; }
    bool isHeading() const { return heading_; }
    // A count that changes in place ("120 of 890 files"): one line, its digits of equal width.
    void setEqualDigits(bool equal);

    // The height of the lines the text takes at a width.
    static double heightFor(const TextStyle& style, const QString& text, double width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    const TextStyle& style_;
    const ColourToken& colour_;
    double trailing_ = 0;
    bool heading_ = false;
    bool equalDigits_ = false;
};

} // namespace roza
