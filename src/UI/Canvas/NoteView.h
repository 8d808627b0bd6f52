#pragma once

// One note, text, shape or section of a board's canvas, as a light paint object that the canvas view
// places at its thing's frame (times the zoom it lays things out at), gives a look and paints: a
// coloured paper with a soft shadow for notes, a framed white panel for sections, an outlined box or
// circle for shapes, and the words for all but sections (the canvas view draws a section's title as
// a label above it). While the user types, a `NoteEditor` lies over the words: the only part of a
// note that takes clicks. Main thread only.

#include "boards/BoardCanvasState.h"
#include "kit/design/Appearance.h"
#include "kit/design/TextStyle.h"
#include "UI/Grid/LayerKit.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QRectF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace roza {

// The text view over a note while its words are typed: plain text with undo, the note's face and
// fixed line height, the ink as its caret. Ctrl+Return, Ctrl+Enter and Escape end the edit keeping
// the words; a plain Return is a new line.
class NoteEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    // Its words and caret in `ink`, as it resolves at each paint.
    explicit NoteEditor(const ColourToken& ink, QWidget* parent = nullptr);
    std::function<void(const QString&)> onChange;
    std::function<void(const QString&)> onEnd;
    // Sets the face, line height and alignment of the text.
    void setStyle(const QFont& font, double lineHeight, bool centred);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const ColourToken& ink_;
};

class NoteView {
public:
    using Kind = BoardCanvasState::Kind;
    using NoteColor = BoardCanvasState::NoteColor;
    using TextSize = BoardCanvasState::TextSize;
    using ShapeKind = BoardCanvasState::ShapeKind;

    struct Look {
        Kind kind = Kind::note;
        QString text;
        NoteColor color = NoteColor::gold;
        TextSize size = TextSize::small;
        ShapeKind shape = ShapeKind::box;
        double scale = 1;
        bool selected = false;
        bool operator==(const Look&) const = default;
    };

    NoteView();
    ~NoteView();
    NoteView(const NoteView&) = delete;
    NoteView& operator=(const NoteView&) = delete;

    const Look& look() const { return look_; }
    // Stores the look; draws again only when it differs or the frame's size changed since the last
    // drawing. Answers whether it drew.
    bool apply(const Look& look);
    void redraw();

    // The frame in the canvas view's sheet (the thing's frame times the laid-out zoom).
    const QRectF& frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

    // Paints the note at its frame, in sheet coordinates, in the appearance in force: from a picture
    // composed once at the device's scale and kept until the look changes (a large section, whose
    // picture would be big, is painted directly).
    void paint(QPainter& painter) const;
    // Paints every part directly.
    void paintParts(QPainter& painter) const;
    // The rectangle it paints in, in sheet coordinates (shadow and ring included).
    QRectF paintExtent() const;

    // The paper of a note colour.
    static const ColourToken& paperToken(BoardCanvasState::NoteColor color);

    // --- the words ---------------------------------------------------------------------------------
    static const TextStyle& textStyle(Kind kind, TextSize size);
    // The face the words take: the style's size and weight times the scale (a section's at 1).
    static QFont textFont(const Look& look);
    static double lineHeightFor(const Look& look);
    static const ColourToken& textInk(Kind kind);
    static QColor textColour(Kind kind, Appearance appearance) { return textInk(kind).color(appearance); }
    // In the note's own coordinates (its top left at 0, 0).
    QRectF wordsFrame() const;
    QRectF editorFrame() const;

    // --- the editor ----------------------------------------------------------------------------------
    // Opens the editor as a child of `host` (the canvas view, which places it); nothing when one is
    // open already. `onEnd` closes the editor first, then hands over the words.
    void beginEditing(QWidget* host, std::function<void(const QString&)> onChange,
                      std::function<void(const QString&)> onEnd);
    // Closes the editor without calling back.
    void endEditing();
    NoteEditor* editor() const { return editor_.data(); }

    // --- what the checks read --------------------------------------------------------------------------
    int redraws() const { return redraws_; }
    bool shadowShown() const { return !lift_.hidden; }
    bool wordsShown() const { return words_ != nullptr && !editor_; }
    bool ringShown() const { return look_.selected; }
    double cornerRadius() const;

private:
    Look look_;
    QRectF frame_;
    bool hidden_ = false;
    QSizeF drawnSize_{-1, -1};
    ShadowStack lift_;
    std::unique_ptr<TextStyle::Block> words_;
    QRectF wordsAt_;
    QPointer<NoteEditor> editor_;
    PixelLayer layer_;
    std::uint64_t turn_ = 0;
    std::shared_ptr<NoteView*> alive_;
    int redraws_ = 0;
};

} // namespace roza
