#pragma once

// One line of text in a style and colour that takes the width it is given and cuts what does not
// fit at the end or in the middle, with "…". The settings' library rows and job rows use it for
// names, places and status lines.

#include "kit/design/CachedText.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"

#include <QWidget>

namespace roza {

class ElidedText : public QWidget {
public:
    ElidedText(QString text, const TextStyle& style, const ColourToken& colour, Qt::TextElideMode mode,
               QWidget* parent = nullptr);
    void setText(const QString& text);
    // Draws the text with digits of equal width, for figures that change in place, wrapped at its
    // spaces onto at most `maxLines` lines (the last cut with "…", or one line cut in the middle when
    // that is its mode); the widget grows to the lines it takes.
    void setEqualDigitLines(int maxLines);
    const QString& text() const { return text_; }
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 0; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    TextStyle style_;
    QFont font_;
    const ColourToken& colour_;
    Qt::TextElideMode mode_;
    int maxLines_ = 0; // drawn with equal digits on up to this many lines; 0: one line as the font sets it
    // Its width and its cut text at the last width, kept until the text or the width changes: a
    // layout asks its size many times over, and each answer would shape the text anew.
    mutable int advance_ = -1;
    mutable QString shown_;
    mutable int shownWidth_ = -1;
    // Measured by the layout it is drawn with.
    mutable CachedText drawn_;
};

} // namespace roza
