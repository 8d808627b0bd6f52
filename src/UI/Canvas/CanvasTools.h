#pragma once

// The floating tool bar at the bottom centre of a board's canvas: the tool row, always shown, with a
// button for each of the eight tools, and above it, when it applies, one context row: the note
// colours (while the note tool is chosen or notes are picked), the shape kinds (shape tool or picked
// shapes) or the pen kinds (pen tool). Both rows are pills on the card surface; every button shows
// and changes a value of the board's canvas model. Main thread only.

#include "boards/BoardCanvasState.h"
#include "kit/design/Colours.h"
#include "kit/design/IconDrawing.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace roza {

class BoardCanvasModel;
class GhostButton;
class TooltipAnchor;
class WidgetFade;

// The look of a note colour swatch: a ring of 24 points, stroked 2 points inside its edge, in gray12
// while the swatch is the current colour, in the glass stroke while it is hovered or pressed, else
// none. `hovered` none follows the pointer; true or false forces the hover look for still pictures.
// The glass ring and the press scale ease in and out over 0.08 s.
struct NoteColourStyle {
    bool on = false;
    std::optional<bool> hovered;
    // The glass ring shows while the swatch is hovered or pressed; the current colour's ring always.
    bool glassRing(bool pressed, bool pointer) const { return hovered.value_or(pointer) || pressed; }
    const ColourToken& ringColour() const { return on ? Colours::gray12 : Colours::glassStroke; }
    // The scale at `press` of the way from rest (0) to pressed (1).
    static double scale(double press) { return 1 - (1 - 0.92) * press; }
};

class NoteSwatch : public QAbstractButton {
    Q_OBJECT
public:
    NoteSwatch(BoardCanvasState::NoteColor color, NoteColourStyle style, QWidget* parent = nullptr);
    BoardCanvasState::NoteColor color() const { return color_; }
    const NoteColourStyle& style() const { return style_; }
    void setOn(bool on);
    bool pointer() const { return pointer_; }
    // How far the press and the glass ring have eased in (0 at rest, 1 whole).
    double pressShown() const;
    double ringShown() const;
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Eases the press and the ring towards the button's state now.
    void follow();

    BoardCanvasState::NoteColor color_;
    NoteColourStyle style_;
    bool pointer_ = false;
    WidgetFade* press_;
    WidgetFade* ring_;
};

class CanvasTools : public QWidget {
    Q_OBJECT
public:
    using Tool = BoardCanvasState::Tool;
    using Kind = BoardCanvasState::Kind;

    struct ToolEntry {
        Tool tool;
        std::string glyph;
        QString title;
        QString shortcut;
    };
    enum class Context { none, noteColours, shapes, pens };

    // The eight entries, the shape and pen tools as the model's current kinds show them.
    static std::vector<ToolEntry> toolEntries(const BoardCanvasModel& model);
    // The picked things (of `marks`) of one kind that are placed.
    static std::set<std::string> pickedOfKind(const std::set<std::string>& marks, const BoardCanvasModel& model,
                                              Kind kind);
    static Context contextFor(const BoardCanvasModel& model);
    // The colour word the note colour row shows: the first picked note's stored colour, else the
    // model's note colour.
    static std::string currentColourWord(const BoardCanvasModel& model);
    static std::string currentShapeWord(const BoardCanvasModel& model);
    // A tool button's action: through the canvas view when there is one (ending an edit and giving the
    // view the keyboard), else on the model alone.
    static void useTool(Tool tool, BoardCanvasModel& model);

    explicit CanvasTools(BoardCanvasModel& model, QWidget* parent = nullptr);

    Context context() const { return context_; }
    const std::vector<GhostButton*>& toolButtons() const { return toolButtons_; }
    const std::vector<QAbstractButton*>& contextButtons() const { return contextButtons_; }
    QWidget* toolRow() const { return toolRow_; }
    QWidget* contextRow() const { return contextRow_; }

private:
    void refresh();
    void rebuildContext();

    BoardCanvasModel& model_;
    QWidget* toolRow_ = nullptr;
    QWidget* contextRow_ = nullptr;
    std::vector<GhostButton*> toolButtons_;
    std::vector<TooltipAnchor*> toolTips_;
    std::vector<QAbstractButton*> contextButtons_;
    std::vector<std::function<bool()>> contextOn_;
    Context context_ = Context::none;
};

} // namespace roza
