#pragma once

// The comment editor's own layout of its plain text: every line exactly one line height of its
// style tall, the glyphs on the style's baseline, wrapped at the document's text width; a line whose
// band meets the box kept clear ends at the box's left edge, so only the lines beside the send
// button wrap short. Qt's own layouts set lines at the font's spacing and give every line one width.
// Main thread only, as the editor is.

#include "kit/design/TextStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QRectF>

#include <optional>
#include <vector>

namespace roza {

class CommentTextLayout : public QAbstractTextDocumentLayout {
public:
    CommentTextLayout(QTextDocument* document, const TextStyle& style);

    // Lays the text out again keeping clear of `box` (none: every line the whole width).
    void setKeepClear(std::optional<QRectF> box);
    // The height the lines take: whole line heights, at least one.
    double usedHeight() const { return used_; }
    // The width lines wrap at.
    double width() const;

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layOut();

    TextStyle style_;
    double lineHeight_;
    // Where the glyphs' top stands in each line's band: half the spare height, then the measuring
    // font's ascent against the line's own.
    double bandTop_;
    double ascent_;
    std::optional<QRectF> keepClear_;
    std::vector<double> blockTops_; // by block number
    double used_ = 0;
};

} // namespace roza
