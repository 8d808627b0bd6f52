/*
 * Paints the canvas things that have a body or words, and lends them a text editor while the words
 * are changed. apply stores a look and has redraw prepare the shadow and the word block for the
 * current frame, so the frame is set first; paint then draws them through a kept picture. Between
 * beginEditing and endEditing a separate widget shows the words and the painted ones are left out.
 * The typed words go out through the callbacks and come back into the painting with a later apply.
 */
#include "UI/Canvas/NoteView.h"

#include "kit/design/Colours.h"
#include "kit/design/ShadowStyle.h"
#include "kit/Discard.h"
#include "kit/FieldInk.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

namespace roza {

namespace {

// The most device pixels a kept picture of a note or mark takes (4 MB).
constexpr double kMostLayerPixels = 1 << 20;

} // namespace

const ColourToken& NoteView::paperToken(BoardCanvasState::NoteColor color) {
    using C = BoardCanvasState::NoteColor;
    switch (color) {
    case C::paper:
        return Colours::notePaper;
    case C::gold:
        return Colours::noteGold;
    case C::green:
        return Colours::noteGreen;
    case C::blue:
        return Colours::noteBlue;
    case C::magenta:
        return Colours::noteMagenta;
    case C::orange:
        return Colours::noteOrange;
    }
    // The switch has no default, so a compiler can warn when a colour is added; a value outside
    // the named ones gets gold.
    return Colours::noteGold;
}

namespace {

QFont::Weight qtWeight(TextStyle::Weight weight) {
    switch (weight) {
    case TextStyle::Weight::semibold:
        return QFont::DemiBold;
    case TextStyle::Weight::medium:
        return QFont::Medium;
    default:
        return QFont::Normal;
    }
}

} // namespace

// --- the editor --------------------------------------------------------------------------------------

NoteEditor::NoteEditor(const ColourToken& ink, QWidget* parent) : QPlainTextEdit(parent), ink_(ink) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(true);
    setTabChangesFocus(false);
    // Without the margin the words start at the editor's own corner, so that its frame alone
    // decides where they sit.
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    FieldInk::follow(*this, ink_); // the words follow a change of light and dark while they are edited
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // The callback is looked up at each change, so it may be set after construction or cleared
        // while the editor lives on.
        if (onChange) onChange(toPlainText());
    });
}

// The block format goes onto the blocks that exist now, which is why beginEditing puts the text in
// first.
void NoteEditor::setStyle(const QFont& font, double lineHeight, bool centred) {
    setFont(font);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(lineHeight, QTextBlockFormat::FixedHeight);
    block.setAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    all.mergeBlockFormat(block);
    QTextCursor typing = textCursor();
    typing.setBlockFormat(block);
    setTextCursor(typing);
}

void NoteEditor::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Escape hands over the current words just as Ctrl+Enter does, so it is not a cancel. A plain
    // Enter goes on to the base class and starts a new line.
    if ((enter && (event->modifiers() & Qt::ControlModifier)) || event->key() == Qt::Key_Escape) {
        // A copy: ending the edit lets go of the editor's own callback.
        if (auto end = onEnd) end(toPlainText());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    // While the words are typed the editor has the keys: one it does not take goes no further, so
    // the canvas's key table (Ctrl+D, Ctrl+Shift+E, the tool letters) never acts under the caret.
    event->accept();
}

void NoteEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    // The caret in the note's ink.
    if (!hasFocus()) return;
    QPainter painter(viewport());
    // Adding 1 - width to the right edge makes the caret exactly 1 wide from the same left edge: a
    // rectangle 2 wide is adjusted by -1.
    painter.fillRect(cursorRect().adjusted(0, 0, 1 - cursorRect().width(), 0), ink_.color());
}

// --- the note view -----------------------------------------------------------------------------------

NoteView::NoteView() : alive_(std::make_shared<NoteView*>(this)) {}

// alive_ points back to this note. It is nulled before the edit ends, so an end callback that is
// still held or running finds no note and leaves the destroyed one alone.
NoteView::~NoteView() {
    *alive_ = nullptr;
    endEditing();
}

// The size counts for Kind::text alone; the other kinds have one style each.
const TextStyle& NoteView::textStyle(Kind kind, TextSize size) {
    switch (kind) {
    case Kind::section:
        return TextStyle::bodyEmphasis;
    case Kind::text:
        return size == TextSize::large ? TextStyle::display : TextStyle::title2;
    default:
        return TextStyle::bodyLarge;
    }
}

QFont NoteView::textFont(const Look& look) {
    const TextStyle& style = textStyle(look.kind, look.size);
    // A section's title keeps its size at every zoom, while other words grow with the scale;
    // lineHeightFor uses the same factor.
    const double m = look.kind == Kind::section ? 1 : look.scale;
    QFont font = style.font();
    // Qt refuses a point size of 0 or less, so a very small zoom stops at 0.5.
    font.setPointSizeF(std::max(0.5, style.size * m));
    font.setWeight(qtWeight(style.weight));
    return font;
}

double NoteView::lineHeightFor(const Look& look) {
    const double m = look.kind == Kind::section ? 1 : look.scale;
    return m * textStyle(look.kind, look.size).lineHeight;
}

const ColourToken& NoteView::textInk(Kind kind) {
    switch (kind) {
    case Kind::note:
        return Colours::noteInk;
    case Kind::section:
        return Colours::textSecondary;
    default:
        return Colours::textPrimary;
    }
}

double NoteView::cornerRadius() const { return (look_.kind == Kind::section ? 12 : 4) * look_.scale; }

bool NoteView::apply(const Look& look) {
    // The word block is laid out for a frame size, so a resized frame needs a redraw even when the
    // look is the same. A frame that only moved does not.
    if (look == look_ && drawnSize_ == frame_.size()) return false;
    look_ = look;
    redraw();
    return true;
}

void NoteView::setFrame(const QRectF& frame) {
    if (frame == frame_) return;
    frame_ = frame;
    // The editor is resized at once, but the painted words and shadow wait for the next apply.
    // Neither this, redraw nor beginEditing moves the editor.
    if (editor_) editor_->resize(editorFrame().size().toSize());
}

QRectF NoteView::wordsFrame() const {
    const QRectF bounds(QPointF(0, 0), frame_.size());
    const double s = look_.scale;
    switch (look_.kind) {
    case Kind::note:
        return bounds.adjusted(16 * s, 16 * s, -16 * s, -16 * s);
    case Kind::shape: {
        const QRectF inner = bounds.adjusted(12 * s, 12 * s, -12 * s, -12 * s);
        const TextStyle& style = textStyle(look_.kind, look_.size);
        const double m = s;
        // A space stands in for empty text so that there is still something to measure.
        const QString text = look_.text.isEmpty() ? QStringLiteral(" ") : look_.text;
        // Measuring is done in unscaled units, so the width is divided by the zoom and the height
        // multiplied back. The two lower bounds keep the width positive and avoid a division by
        // zero.
        const TextStyle::Block measured(style, text, std::max(inner.width(), 1.0) / std::max(m, 1e-6));
        const double h = std::min(std::ceil(measured.height() * m), inner.height());
        // Centres the words in height. A shape of 200 by 100 at scale 1 has an inner height of 76
        // around y = 50; words 48 high start at 50 - 24 = 26. Words too long for it are capped at
        // the inner height and start at its top.
        return {inner.x(), inner.center().y() - h / 2, inner.width(), h};
    }
    case Kind::section: {
        const double line = TextStyle::bodyEmphasis.lineHeight;
        // The title lies above the section, ending 6 over its top edge: a line of 20 runs from -26
        // to -6. The width of at least 200 leaves room to type in a narrow section. redraw builds
        // no words for a section, so in this code the frame serves the editor.
        return {0, -6 - line, std::max(bounds.width(), 200.0), line};
    }
    default:
        return bounds;
    }
}

QRectF NoteView::editorFrame() const {
    // wordsFrame is only as high as a shape's stored words, so the editor gets the whole inner
    // area and has room for more lines.
    if (look_.kind == Kind::shape) {
        const double s = look_.scale;
        return QRectF(QPointF(0, 0), frame_.size()).adjusted(12 * s, 12 * s, -12 * s, -12 * s);
    }
    return wordsFrame();
}

void NoteView::redraw() {
    ++redraws_;
    // turn_ is part of the picture's key in paint, so raising it retires the kept picture.
    ++turn_;
    drawnSize_ = frame_.size();
    const double s = look_.scale;
    const Appearance appearance = Appearances::current();
    // Only notes cast a shadow, and only from a scale of 0.35 up.
    lift_.hidden = !(look_.kind == Kind::note && s >= 0.35);
    lift_.dormant = lift_.hidden;
    if (!lift_.hidden) {
        lift_.apply(&ShadowStyle::card(), appearance, cornerRadius(), 1);
        lift_.fit(frame_.size());
    }
    words_.reset();
    const TextStyle& style = textStyle(look_.kind, look_.size);
    // Words that would come out smaller than 4 are left out: a style of 16 at scale 0.2 gives 3.2.
    // The test also rules out a scale of 0 before the divisions below.
    if (look_.kind != Kind::section && style.size * s >= 4 && !look_.text.isEmpty()) {
        // wordsAt_ is in scaled units but the block is laid out in unscaled ones, and paintParts
        // scales the painter to match. A note 400 wide at scale 2 gives (400 - 64) / 2 = 168, the
        // same as one 200 wide at scale 1, so the lines break alike at both zooms.
        wordsAt_ = wordsFrame();
        // Words that do not fit the frame end in a cut last line, not halfway through one.
        words_ = std::make_unique<TextStyle::Block>(style, look_.text, wordsAt_.width() / s, look_.kind == Kind::shape,
                                                    TextStyle::Block::linesWithin(style, wordsAt_.height() / s));
    }
    if (editor_) {
        const QRectF at = editorFrame();
        editor_->resize(at.size().toSize());
    }
}

QRectF NoteView::paintExtent() const {
    // The margin of 5 takes in the selection ring, which reaches 3.5 outside the frame.
    QRectF extent = frame_.adjusted(-5, -5, 5, 5);
    if (!lift_.hidden) extent = extent.united(lift_.extent(frame_.topLeft()));
    return extent;
}

void NoteView::paint(QPainter& painter) const {
    PixelLayer::Key key;
    // Starting or ending an edit shows or hides the painted words without a redraw, so the
    // editor's presence has to be in the key too.
    key.add(double(turn_)).add(Appearances::current() == Appearance::dark ? 1 : 0).add(editor_ ? 1 : 0);
    key.add(frame_.width()).add(frame_.height());
    layer_.paintKeptOrDirect(painter, paintExtent(), key.value, kMostLayerPixels, [this](QPainter& inner) {
        inner.save();
        inner.translate(frame_.topLeft());
        paintParts(inner);
        inner.restore();
    });
}

void NoteView::paintParts(QPainter& painter) const {
    const Appearance appearance = Appearances::current();
    const double s = look_.scale;
    const double r = cornerRadius();
    const QRectF bounds(QPointF(0, 0), frame_.size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Painted first, so that the paper lies over the shadow.
    if (!lift_.hidden) lift_.paint(painter, QPointF(0, 0), painter.device()->devicePixelRatioF(), true);
    if (look_.kind == Kind::note) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(paperToken(look_.color).color(appearance));
        painter.drawRoundedRect(bounds, r, r);
    } else if (look_.kind == Kind::section) {
        // The border of 1 lies inside the paper, its outer corners rounding by r.
        painter.setPen(QPen(Colours::border.color(appearance), 1));
        painter.setBrush(Colours::paperWhite.color(appearance));
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), std::max(0.0, r - 0.5), std::max(0.0, r - 0.5));
    } else if (look_.kind == Kind::shape) {
        const double w = 2 * s;
        // The outline moves in by half the pen's width, which keeps the whole stroke inside the
        // frame: by 1 at scale 1.
        const QRectF inside = bounds.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        painter.setPen(QPen(Colours::textPrimary.color(appearance), w));
        painter.setBrush(Colours::paperWhite.color(appearance));
        if (look_.shape == ShapeKind::circle)
            painter.drawEllipse(inside);
        else
            painter.drawRoundedRect(inside, 6 * s, 6 * s);
    }
    // The editor's background is transparent, so painted words would show through behind the typed
    // ones.
    if (words_ && !editor_) {
        painter.save();
        // The clip is set before the painter is moved and scaled, as both rectangles are in the
        // note's own coordinates.
        painter.setClipRect(wordsAt_.intersected(bounds.adjusted(-1, -1, 1, 1)));
        painter.translate(wordsAt_.topLeft());
        painter.scale(s, s);
        words_->draw(painter, QPointF(0, 0), textColour(look_.kind, appearance));
        painter.restore();
    }
    if (look_.selected) {
        // A border of 1.5 inside the ring's frame, 3.5 outside the note, whose outer corners round by
        // the note's radius plus 3.5.
        constexpr double kBorder = 1.5, kOut = 3.5, kInset = kBorder / 2;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Colours::selectionBlue.color(appearance), kBorder));
        // The pen's middle runs 3.5 - 0.75 = 2.75 outside the note, so its outer edge lies at 3.5.
        // None of this is scaled, so the ring stays equally thick at every zoom.
        const double ring = kOut - kInset;
        painter.drawRoundedRect(bounds.adjusted(-ring, -ring, ring, ring), r + ring, r + ring);
    }
    painter.restore();
}

void NoteView::beginEditing(QWidget* host, std::function<void(const QString&)> onChange,
                            std::function<void(const QString&)> onEnd) {
    // A second call during an edit changes nothing, and its callbacks are dropped.
    if (editor_) return;
    auto* editor = new NoteEditor(textInk(look_.kind), host);
    editor->setPlainText(look_.text);
    editor->setStyle(textFont(look_), lineHeightFor(look_), look_.kind == Kind::shape);
    editor->resize(editorFrame().size().toSize());
    // Set only after the text is in, since filling the editor emits textChanged and would report
    // the old words as a change.
    editor->onChange = std::move(onChange);
    // The callback holds the note weakly, as it can outlive it. The edit is closed before the
    // outer onEnd runs, so that one may start a new edit or destroy the note.
    editor->onEnd = [alive = std::weak_ptr<NoteView*>(alive_), onEnd = std::move(onEnd)](const QString& words) {
        if (auto view = alive.lock(); view && *view) (*view)->endEditing();
        if (onEnd) onEnd(words);
    };
    editor_ = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
}

void NoteView::endEditing() {
    if (!editor_) return;
    NoteEditor* editor = editor_.data();
    // Cleared first, so a nested call returns at once and the next paint shows the words again.
    editor_ = nullptr;
    // With both callbacks gone the editor reports nothing more while it is discarded; ending an
    // edit by this call alone therefore never runs onEnd.
    editor->onEnd = nullptr;
    editor->onChange = nullptr;
    discardWidget(nullptr, editor);
}

} // namespace roza
