/*
 * Lays plain text out in rows of one fixed height and answers painting and hit tests from the same
 * result. Each text change or new box runs one full pass, which wraps every block, records its top
 * by block number and totals the height. Block rectangles come from those tops, and drawing and
 * hit tests start from the rectangles, so all must agree on the row height.
 */
#include "UI/Inspector/CommentTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace roza {

CommentTextLayout::CommentTextLayout(QTextDocument* document, const TextStyle& style)
    : QAbstractTextDocumentLayout(document), style_(style), lineHeight_(style.lineHeight) {
    const QFontMetricsF measuring(style.measuringFont());
    bandTop_ = TextStyle::extraLineSpacing(lineHeight_, style.naturalLineHeight()) / 2;
    ascent_ = measuring.ascent();
    layOut();
}

double CommentTextLayout::width() const {
    const double given = document()->textWidth();
    // Without a positive text width the lines get a million units, so in practice they do not
    // wrap.
    return given > 0 ? given : 1e6;
}

void CommentTextLayout::setKeepClear(std::optional<QRectF> box) {
    keepClear_ = box;
    layOut();
}

// The changed range is ignored: a block that grows or shrinks moves every later one, which can put
// other lines beside the box.
void CommentTextLayout::documentChanged(int, int, int) { layOut(); }

void CommentTextLayout::layOut() {
    const double whole = width();
    const QSizeF before = documentSize();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    blockTops_.assign(std::size_t(std::max(0, document()->blockCount())), 0);
    double y = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        blockTops_[std::size_t(block.blockNumber())] = y;
        QTextLayout* layout = block.layout();
        layout->setTextOption(option);
        layout->beginLayout();
        double inBlock = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            const double top = y + inBlock;
            // With rows 20 tall and a box from 50 to 80, the rows at 40 and 60 wrap short; those
            // at 20 and 80 keep the whole width.
            const bool beside = keepClear_ && top < keepClear_->bottom() && top + lineHeight_ > keepClear_->top();
            line.setLineWidth(std::max(1.0, beside ? keepClear_->left() : whole));
            // Taking off the line's own ascent keeps the baseline put when a fallback font is
            // taller: with a band top of 2 and an ascent of 12, a line ascending 15 starts at -1
            // and still has its baseline at 14.
            line.setPosition(QPointF(0, inBlock + bandTop_ + ascent_ - line.ascent()));
            inBlock += lineHeight_;
        }
        layout->endLayout();
        layout->setPosition(QPointF(0, y));
        // The same one-row minimum as in blockBoundingRect, so tops and rectangles stay in step.
        y += std::max(inBlock, lineHeight_);
    }
    used_ = std::max(y, lineHeight_);
    if (documentSize() != before) emit documentSizeChanged(documentSize());
    emit update(QRectF(0, 0, 1e9, 1e9));
}

QSizeF CommentTextLayout::documentSize() const { return {width(), used_}; }

QRectF CommentTextLayout::frameBoundingRect(QTextFrame*) const { return {QPointF(0, 0), documentSize()}; }

QRectF CommentTextLayout::blockBoundingRect(const QTextBlock& block) const {
    if (!block.isValid() || std::size_t(block.blockNumber()) >= blockTops_.size()) return {};
    const double top = blockTops_[std::size_t(block.blockNumber())];
    const QTextLayout* layout = block.layout();
    return {0, top, width(), std::max(1, layout ? layout->lineCount() : 0) * lineHeight_};
}

int CommentTextLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const {
    QTextBlock block = document()->begin();
    for (QTextBlock next = block.next(); next.isValid() && blockBoundingRect(next).top() <= point.y();
         next = next.next())
        block = next;
    const QRectF box = blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0) return block.position();
    const bool inside = box.contains(point);
    // In a block at 40 with rows 20 tall, y 75 gives row 1; points above or below the block clamp
    // to its first or last row.
    const int row = std::clamp(int(std::floor((point.y() - box.top()) / lineHeight_)), 0, layout->lineCount() - 1);
    const QTextLine line = layout->lineAt(row);
    if (accuracy == Qt::ExactHit && (!inside || point.x() > line.naturalTextWidth())) return -1;
    return block.position() + line.xToCursor(point.x());
}

void CommentTextLayout::draw(QPainter* painter, const PaintContext& context) {
    const int cursorWidth = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QRectF box = blockBoundingRect(block);
        if (context.clip.isValid() && !box.intersects(context.clip)) continue;
        const int start = block.position();
        // The length counts the block's separator, so a caret after the last character still
        // belongs here: "ab" at 0 ends at 3, taking carets 0 to 2.
        const int end = start + block.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& selection : context.selections) {
            const int from = std::max(selection.cursor.selectionStart(), start) - start;
            const int to = std::min(selection.cursor.selectionEnd(), end) - start;
            if (to <= from) continue;
            QTextLayout::FormatRange range;
            range.start = from;
            range.length = to - from;
            range.format = selection.format;
            selections.append(range);
        }
        // Each block's layout stands at its own top left.
        block.layout()->draw(painter, QPointF(), selections, context.clip);
        // A negative cursor position matches no block, so no caret is drawn.
        if (context.cursorPosition >= start && context.cursorPosition < end)
            block.layout()->drawCursor(painter, QPointF(), context.cursorPosition - start, cursorWidth);
    }
    painter->restore();
}

} // namespace roza
