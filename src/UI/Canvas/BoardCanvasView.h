#pragma once

// The canvas of one board in the main window: one widget that paints the board's placed things
// (cards for library items, note views for notes, texts, shapes and sections, mark views for arrows
// and pen lines) in their stacking order over a dot grid, and turns pointer and wheel events into the
// camera, picks and edits of the board's canvas model. Things are laid out at `bakedZoom`; a pan or
// pinch paints them through `zoom / bakedZoom` until the camera settles 0.15 s after the last step
// and lays them out again. Only things within twice the visible area are built, from pools of at
// most 48 spare views per kind. Every edit goes through the model, which calls `modelChanged` back.
// Main thread only.

#include "base/Environment.h"
#include "boards/BoardCanvasState.h"
#include "boards/CanvasCamera.h"
#include "boards/CanvasSnap.h"
#include "kit/menu/MenuEntry.h"
#include "UI/Canvas/CanvasExport.h"
#include "UI/Canvas/MarkView.h"
#include "UI/Canvas/NoteView.h"
#include "UI/Drag/DropImporter.h"
#include "UI/Drag/DropRead.h"
#include "UI/Grid/CardView.h"
#include "UI/Grid/GridController.h"

#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

namespace roza {

class BoardCanvasModel;

class BoardCanvasView final : public QWidget, public CanvasViewHooks, public GridBoardView {
    Q_OBJECT
public:
    using Kind = BoardCanvasState::Kind;
    using Point = BoardCanvas::Point;
    using Rect = BoardCanvas::Rect;
    using Thing = BoardCanvas::Thing;

    // The gesture in progress.
    struct PanDrag {
        QPointF start;
        Point from;
    };
    struct MoveDrag {
        QPointF start;
        std::vector<std::string> picked;
        ThingList before;
        bool moved = false;
        std::string thing;
        bool plain = true;
        std::optional<Rect> box;
        std::vector<Rect> targets;
    };
    struct ResizeDrag {
        std::string thing;
        QPointF start;
        ThingList before;
        Rect origin;
        std::vector<Rect> targets;
    };
    struct BandDrag {
        QPointF start;
        std::set<std::string> base;
        bool active = false;
        std::optional<std::string> section;
    };
    struct DrawDrag {
        std::string thing;
        Point start;
        bool section = false;
    };
    struct ArrowDrag {
        std::string thing;
        Point start;
        std::optional<std::string> from;
    };
    struct PenDrag {
        std::string thing;
        std::vector<Point> points;
    };
    struct EndDrag {
        std::string thing;
        bool start = false;
        ThingList before;
    };
    using Drag = std::variant<PanDrag, MoveDrag, ResizeDrag, BandDrag, DrawDrag, ArrowDrag, PenDrag, EndDrag>;

    struct Editing {
        std::string thing;
        ThingList before;
        int read = 0;
    };

    // A built view of one thing.
    struct Built {
        std::unique_ptr<CardView> card;
        std::unique_ptr<NoteView> note;
        std::unique_ptr<MarkView> mark;
        std::size_t index = 0;
        bool dimmed = false;
        Built();
        Built(Built&&) noexcept;
        Built& operator=(Built&&) noexcept;
        ~Built();
    };

    static constexpr std::size_t kPoolSize = 48;
    static constexpr double kSettleSeconds = 0.15;

    BoardCanvasView(BoardCanvasModel& model, GridController& grid, QWidget* parent = nullptr);
    ~BoardCanvasView() override;

    BoardCanvasModel& model() const { return model_; }
    const CanvasCamera& camera() const { return camera_; }
    double bakedZoom() const { return bakedZoom_; }
    bool cameraPlaced() const { return cameraPlaced_; }
    const Rect& builtWindow() const { return builtWindow_; }
    const std::unordered_map<std::string, Built>& built() const { return built_; }
    std::size_t poolSize(Kind kind) const;
    // Views made so far and views alive (built and pooled), for the checks and the benchmark.
    int viewsMade() const { return viewsMade_; }
    std::size_t viewsAlive() const;
    const std::optional<Drag>& drag() const { return drag_; }
    const std::optional<Editing>& editing() const { return editing_; }
    const std::vector<CanvasSnap::Guide>& guides() const { return guides_; }
    const std::optional<std::string>& hoveredItem() const { return hoveredItem_; }
    bool moving() const { return moving_; }
    const std::set<std::string>& mayPlay() const { return mayPlay_; }
    // The handles as last placed, in view points; none when hidden.
    const std::optional<QRectF>& grip() const { return grip_; }
    const std::optional<QRectF>& endA() const { return endA_; }
    const std::optional<QRectF>& endB() const { return endB_; }
    const std::optional<QRectF>& band() const { return band_; }
    // The section labels: their frames in view points and titles.
    struct Label {
        QRectF frame;
        QString title;
        bool picked = false;
        std::string drawn;
    };
    const std::map<std::string, Label>& labels() const { return labels_; }
    // The first-build line, once printed.
    const std::optional<std::string>& openLine() const { return openLine_; }
    // The note view of a thing, when built.
    NoteView* noteViewOf(const std::string& thing) const;
    MarkView* markViewOf(const std::string& thing) const;
    CardView* cardOf(const std::string& thing) const;

    // --- what the model and the grid call --------------------------------------------------------------
    void modelChanged() override;
    void endEditing() override;
    void cancelDrag() override { cancelThingDrag(); }
    void selectThings(const std::set<std::string>& ids) override { setPicked(ids); }
    void zoomStep(bool in) override;
    BoardCanvas::Camera fitCamera() override;
    void applyCamera(const BoardCanvas::Camera& camera) override;
    void toggleFit(std::optional<Point> at) override;
    void zoomToFit() override;
    void refreshPlacedCards() override { refreshStates(); }
    void setPicks(const std::set<std::string>& ids) override { setPicked(ids); }
    void modelGone() override;
    // Whether the model went (the view then draws and does nothing until it is dropped).
    bool gone() const { return gone_; }

    // --- picking, hit tests and refreshes -----------------------------------------------------------------
    void setPicked(const std::set<std::string>& ids);
    std::vector<std::size_t> pickedIndices() const;
    std::optional<std::size_t> thingAt(QPointF view) const;
    // The topmost section whose frame holds the canvas point (a press or right-click there that
    // meets no thing acts on it).
    std::optional<std::size_t> sectionAt(Point canvas) const;
    void refreshStates();
    void refreshCards();
    void layoutHandles();
    void layoutLabels(bool force = false);
    void setGuides(std::vector<CanvasSnap::Guide> guides);
    void build(bool force);
    void cancelThingDrag();
    void updateCursor();
    void chooseTool(BoardCanvasState::Tool tool);
    void togglePlaying(const std::string& item);
    void refreshMoved(const std::vector<std::size_t>& indices);
    std::vector<Rect> snapTargets(const std::set<std::size_t>& moving) const;

    // --- the camera --------------------------------------------------------------------------------------
    void placeCamera();
    void applyCurrentCamera();
    void settleCamera();
    void cameraMoved();
    void toggleFitOrActualSize(QPointF at, bool aroundCentre);
    CanvasCamera fittingCamera() const;
    // The dot cell in points at the zoom, whole pixels at the scale.
    static double dotCellFor(double zoom, double scale);
    double dotCell() const { return dotCell_; }
    int dotTilesMade() const { return dotTilesMade_; }

    // --- keys ------------------------------------------------------------------------------------------
    // What the key table reads of a key event: the modifiers (Ctrl is Command, Meta is Control, Alt
    // is Option), Caps Lock, the Mac key code of the key's place, the typed letter lower-cased, the
    // arrow key and whether the key repeats.
    struct KeyInput {
        bool shift = false;
        bool command = false;
        bool control = false;
        bool option = false;
        bool capsLock = false;
        std::optional<std::uint16_t> code;
        std::string characters;
        int arrow = 0;
        bool repeat = false;
    };
    static KeyInput keyInput(const QKeyEvent& event);
    // Whether the key was handled or swallowed (else it goes on to the next widget).
    bool handleKey(const KeyInput& key);
    bool handleKeyUp(const KeyInput& key);
    // The picked things other than library items, copied 24 and 24 away with the arrows between them.
    void duplicatePicked();
    // Placed library items among the picks go to the library's Trash; the other picked things leave
    // the canvas.
    void deletePicked();
    bool spaceDown() const { return spaceDown_; }

    // --- context menus ----------------------------------------------------------------------------------
    // A secondary click at a view point: ends editing, picks what it must and opens the rows at the
    // pointer (nothing when the click is the one that just closed a menu there).
    void contextClick(QPointF view);
    // The rows a secondary click at the view point shows, with the picks it makes.
    std::vector<MenuEntry> contextRows(QPointF view);
    // The rows for the picked things (none when nothing is picked), for one thing that is not a
    // library item, and for the empty canvas.
    std::vector<MenuEntry> selectionRows();
    std::vector<MenuEntry> thingRows(std::size_t placedIndex);
    std::vector<MenuEntry> canvasRows();
    // "Export Board" or "Export Selection" with its PNG and PDF rows.
    MenuItem exportRow(const QString& title, bool pickedOnly);
    // Exports the board, or only the picked things, through the save panel.
    void exportBoard(CanvasExport::Format format, bool pickedOnly);
    // Every placed thing, a placed library item only while the grid shows it.
    void pickAll();

    // --- copy and paste -----------------------------------------------------------------------------------
    // The canvas's own copied things and the general pasteboard's change count right after the copy.
    struct Clipboard {
        std::vector<Thing> things;
        std::uint64_t count = 0;
    };
    const std::optional<Clipboard>& clipboard() const { return clipboard_; }
    void copyPicked();
    void pasteThings();
    // Where a paste from the general pasteboard lands: the pointer over the view, else its centre.
    Point pastePoint() const;
    // Ends editing, then steps the model back or forward.
    void runUndoCommand(bool redo);

    // --- drops ----------------------------------------------------------------------------------------------
    // Whether a drag of these contents may land: not the program's own drag out or its own items,
    // only while the board shows as a canvas, only what the importer can save.
    bool dropOperation(const Pasteboard& pasteboard) const;
    // Saves a drop into the library and this board and lands what it saved round the point.
    void saveDrop(DropSnapshot snapshot, Point at);
    // A pasteboard's files or picture taken as a drop at the point; whether it was.
    bool pasteDrop(const Pasteboard& pasteboard, Point at);
    // Clipboard text made only of web links, one a line, saved as links round the point; whether it was.
    bool pasteLinks(Point at);
    // Saves web links as items onto this board through the import flow's link save; they land round
    // the point.
    void saveLinks(const std::vector<std::string>& links, Point at);
    // The items, when they show up on this board within a minute, land round the point.
    void expectArrivals(const std::vector<std::string>& items, Point at);
    // Whether a drop (files, or links through the import flow) is being saved: until its save tells
    // which items it made, a new reading of the library may already hold them, and they wait to be
    // placed (see `dropsSaved`).
    bool savingDrops() const { return dropSaves_ > 0; }

    // The Edit menu's commands while the canvas holds the keyboard.
    Q_INVOKABLE void undo() { runUndoCommand(false); }
    Q_INVOKABLE void redo() { runUndoCommand(true); }
    Q_INVOKABLE void copy() { copyPicked(); }
    Q_INVOKABLE void paste() { pasteThings(); }
    Q_INVOKABLE void selectAll() { pickAll(); }
    // The title and the enabling of an Edit menu row ("undo", "redo"): {"title", "enabled"}; an
    // empty map for the rows the canvas keeps as they are.
    Q_INVOKABLE QVariantMap validateItem(const QString& action) const;

    // --- words --------------------------------------------------------------------------------------------
    void editThing(const std::string& id);
    void wordsChanged(const std::string& id, const QString& words);
    // A text thing's height follows its words at its width, its top-left corner staying put; other
    // things keep their frames while typed into.
    void fitTextToWords(const std::string& id, const QString& words);
    void wordsEnded(const std::string& id, const QString& words);

    // --- check switches -----------------------------------------------------------------------------------
    // Once the camera is placed on a canvas with things: hands the environment to runCheckSwitches on
    // the next turn of the event loop, once per view.
    void startSwitches();
    // ROZA_CANVAS_ZOOM, ROZA_CANVAS_LIVE, ROZA_GRID_PICK, ROZA_CANVAS_PICK and ROZA_CANVAS_EXPORT, in
    // that order.
    void runCheckSwitches(const EnvironmentTable& environment);
    bool switchesStarted() const { return demoDone_; }
    // The live canvas probe that ROZA_CANVAS_PROBE=1 runs; the self-tests install it.
    static std::function<void(BoardCanvasView&)> liveProbe;
    GridController* gridController() const { return grid_; }

    // The backing scale: the window's, 2 without one.
    double backingScale() const;
    // Whether a library item shows in the grid (things of filtered-out items are dimmed and not hit).
    bool gridShows(const std::string& item) const;

signals:
    // The model went; the screen holding the view goes too.
    void modelLeft();
    // The last drop being saved told its items (and where they land); they may be placed now.
    void dropsSaved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Rectangles meeting (edges touching count). Holding a point or a rectangle is the rectangle's own
    // test (`Rect::contains`, `Rect::holds`), the one the model's hit tests use.
    static bool meets(const Rect& a, const Rect& b);

    void layoutPass();
    void layoutDots(bool force);
    void paintGround(QPainter& painter, Appearance appearance);
    void startSettleTimer();
    void zoomAbout(QPointF at, double to);
    void placeView(Built& view, std::size_t index);
    void recycle(std::string id, Built view);
    void configureCard(CardView& card, const LibraryItem& item);
    CardLook cardLook() const;
    CardState cardState(const std::string& item) const;
    bool wantsPlaying(const std::string& item) const;
    void chooseAutoplay();
    NoteView::Look noteLook(std::size_t index) const;
    MarkView::Look markLook(std::size_t index) const;
    void setHover(std::optional<std::string> item);
    void placeEditor();
    void fitTextToWords(const std::string& id);
    QTransform sheetTransform() const;
    QRectF sheetToView(const QRectF& sheet) const;
    QRectF viewOfCanvas(const Rect& canvas) const;

    // Pointer gestures.
    void pressed(QMouseEvent* event, bool doubled);
    void dragged(QPointF v, Qt::KeyboardModifiers modifiers);
    void released(QPointF v, Qt::KeyboardModifiers modifiers);
    void startPan(QPointF v);
    void pressWithSelect(QPointF v, Point p, Qt::KeyboardModifiers modifiers, bool doubled);
    bool writable() const;
    std::set<std::string> pickedIds() const;
    void openOrEdit();
    void escape();
    void nudge(double dx, double dy);
    // A save in the background with its notices: "Saving…", then the arrivals, the toasts, the
    // reload and the saved notice; "Try again" runs `retry`.
    void runSave(std::function<DropImporter::Result()> save, Point at, std::function<void(BoardCanvasView&)> retry,
                 std::shared_ptr<void> folder);
    // One drop's save told how it ended: after the last, `dropsSaved`.
    void dropSaveEnded();

    BoardCanvasModel& model_;
    QPointer<GridController> grid_;
    CanvasCamera camera_;
    double bakedZoom_ = 1;
    bool cameraPlaced_ = false;
    std::unordered_map<std::string, Built> built_;
    std::vector<std::unique_ptr<CardView>> cardPool_;
    std::vector<std::unique_ptr<NoteView>> notePool_;
    std::vector<std::unique_ptr<MarkView>> markPool_;
    int viewsMade_ = 0;
    std::optional<QRectF> grip_, endA_, endB_, band_;
    std::vector<CanvasSnap::Guide> guides_;
    std::map<std::string, Label> labels_;
    Rect builtWindow_{0, 0, 0, 0};
    bool builtAny_ = false;
    QTimer settleTimer_;
    double dotCell_ = 0;
    QPixmap dotTile_;
    QPixmap ground_;
    std::tuple<double, double, Appearance, int> groundKey_{0, 0, Appearance::light, -1};
    int dotTilesMade_ = 0;
    std::optional<Appearance> dotAppearance_;
    bool reportedOpen_ = false;
    std::optional<std::string> openLine_;
    std::optional<Drag> drag_;
    std::optional<std::string> hoveredItem_;
    std::set<std::string> startedVideos_;
    std::set<std::string> pausedPictures_;
    bool moving_ = false;
    std::set<std::string> mayPlay_;
    bool spaceDown_ = false;
    bool spaceUsed_ = false;
    std::optional<Clipboard> clipboard_;
    int dropSaves_ = 0;
    bool demoDone_ = false;
    std::optional<Editing> editing_;
    std::shared_ptr<BoardCanvasView*> alive_;
    bool gone_ = false;
    // Paint order: the built views by placed index.
    mutable std::vector<std::pair<std::size_t, const Built*>> order_;
    mutable bool orderStale_ = true;
};

} // namespace roza
