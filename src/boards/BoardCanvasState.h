#pragma once

// What a board's open canvas holds while its canvas screen is up, as plain values: the document, the
// list of things the view draws (sections first, arrows last) with its two indexes, the board's items,
// the dirty flag and the writes under way, the undo and redo steps, and every edit, live change,
// arrangement and hit test. The window side (BoardCanvasModel) owns it and supplies the host below:
// the save timer, the write queue, the toasts and the text measures.
//
// Things are kept shared and never changed in place: an edit replaces the things it changes, so the
// 100 undo steps of a large canvas share everything the edits did not touch.

#include "boards/ArrivalLayout.h"
#include "boards/BoardCanvas.h"
#include "library/LibraryItem.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace roza {

using SharedThing = std::shared_ptr<const BoardCanvas::Thing>;
using ThingList = std::vector<SharedThing>;

// The same things in the same order; shared things compare without reading them.
bool sameThings(const ThingList& a, const ThingList& b);
ThingList shareThings(std::vector<BoardCanvas::Thing> things);
std::vector<BoardCanvas::Thing> copyThings(const ThingList& things);

// What the canvas view offers the model; the model calls it only while a view is set.
class CanvasViewHooks {
public:
    virtual ~CanvasViewHooks() = default;
    // After any change of the things: the view updates what it shows from the placed list.
    virtual void modelChanged() = 0;
    // Commits the words being typed (through setText) and leaves editing.
    virtual void endEditing() = 0;
    // Forgets a move, resize or marquee drag in progress.
    virtual void cancelDrag() = 0;
    // The placed things with these ids become the selection.
    virtual void selectThings(const std::set<std::string>& ids) = 0;
    virtual void zoomStep(bool in) = 0;
    // The camera that fits the content into the view.
    virtual BoardCanvas::Camera fitCamera() = 0;
    // Takes the view's camera into its layers, then hands it to the model's setCamera.
    virtual void applyCamera(const BoardCanvas::Camera& camera) = 0;
    // Fitted: zoom 1 around the point (or the view's centre); otherwise fit.
    virtual void toggleFit(std::optional<BoardCanvas::Point> at) = 0;
    virtual void zoomToFit() = 0;
    // The model is going: the view lets go of it and leaves the window.
    virtual void modelGone() {}
};

class BoardCanvasState {
public:
    enum class Tool { select, hand, note, text, shape, arrow, pen, section };
    enum class NoteColor { paper, gold, green, blue, magenta, orange };
    enum class ShapeKind { box, circle };
    enum class PenKind { marker, highlighter };
    enum class TextSize { small, large };
    enum class Kind { picture, note, text, shape, section, arrow, pen };
    enum class Align { left, centre, right, top, middle, bottom };

    static std::string_view rawText(Tool tool);
    static std::string_view rawText(NoteColor color);
    static std::string_view rawText(ShapeKind kind);
    static std::string_view rawText(PenKind kind);
    static std::string_view rawText(TextSize size);
    static std::optional<Tool> toolNamed(std::string_view text);
    static std::optional<NoteColor> noteColorNamed(std::string_view text);
    static std::optional<ShapeKind> shapeKindNamed(std::string_view text);
    static std::optional<PenKind> penKindNamed(std::string_view text);
    // "Paper", "Gold", ...
    static std::string title(NoteColor color);
    static std::optional<Kind> kindOfThing(const BoardCanvas::Thing& thing);

    using Point = BoardCanvas::Point;
    using Rect = BoardCanvas::Rect;

    struct Placed {
        std::string thing; // its "id", or empty
        Kind kind = Kind::note;
        std::optional<std::string> item;
        Rect frame;
        std::size_t index = 0; // in the canvas things
        Point a;               // an arrow's drawn start and end
        Point b;
        bool operator==(const Placed&) const = default;
    };

    struct Step {
        std::string name;
        ThingList things; // the whole list before the change
    };

    // The keys of the things as last read or saved, shared with the write queue.
    struct Had {
        std::mutex lock;
        std::set<std::string> keys;
    };

    // Items dropped on the canvas and being saved.
    struct Arrivals {
        std::set<std::string> items;
        Point at;
        double until = 0; // seconds on the host's clock
    };

    // One reading of the library, as the canvas screen hands it over.
    struct Reading {
        const std::vector<LibraryItem>* items = nullptr;
        // Every item record read: a list cut short or unreadable gives only some, and then nothing is
        // taken off the canvas.
        bool whole = true;
        // Ids of item records kept unread; they count as known.
        std::set<std::string> unreadIDs;
    };

    // A copy of the canvas for one write.
    struct Snapshot {
        std::filesystem::path root;
        std::string board;
        ThingList things;
        JSONObject rest;
        std::set<std::string> dropped;
        std::shared_ptr<Had> had;
    };
    struct WriteOutcome {
        bool ok = false;
        std::optional<std::string> stamp; // on success: the new stamp, nothing when nothing was written
        std::string message;              // on failure: what the user is told
    };
    // The write itself, on the write queue: saves the canvas and, when written, keeps the keys in `had`.
    static WriteOutcome writeCanvas(const Snapshot& snapshot);
    // On the write queue: records in the canvas journal what another writer changed in the file,
    // when the library's sync identity is known.
    static void noticeOutsideEdits(const std::filesystem::path& root, const std::filesystem::path& file);

    // What the window side supplies.
    class Host {
    public:
        virtual ~Host() = default;
        // (Re)starts the one-second save timer; when it fires the host calls saveNow(false).
        virtual void restartSaveTimer() = 0;
        virtual void cancelSaveTimer() = 0;
        // Hands the snapshot to the write queue; with `wait` returns after it (and every write queued
        // before it) ran. The outcome comes back through writeFinished on the main actor.
        virtual void queueWrite(Snapshot snapshot, bool wait) = 0;
        // Returns when every write queued so far has run.
        virtual void drainWrites() = 0;
        // Records outside edits of the file in the canvas journal, on the write queue.
        virtual void noticeOutsideEdits() = 0;
        // An error toast (tone error) or the read-only notice (tone default), "Got it", 6 s.
        virtual void showToast(const std::string& text, bool error) = 0;
        virtual double now() = 0; // seconds, for arrivals
    };

    struct Measures {
        // The height a text thing needs for its words at a width, large or small.
        std::function<double(std::string_view words, bool large, double width)> textHeight;
        // A section label's width in screen points.
        std::function<double(std::string_view text)> labelWidth;
        // The size of an item's card on the canvas.
        std::function<ArrivalLayout::Size(const LibraryItem& item)> cardSize;
    };

    static constexpr std::size_t kMostSteps = 100;
    static constexpr double kLabelLine = 18;

    // Reads the board's canvas (init steps 1 to 3, 6 and 8).
    BoardCanvasState(std::string board, std::filesystem::path root, bool canWrite, Host& host, Measures measures);

    // --- State ------------------------------------------------------------------------------------
    const std::string& board() const { return board_; }
    const std::filesystem::path& root() const { return root_; }
    bool canWrite() const { return canWrite_; }
    bool unreadable() const { return unreadable_; }
    bool dirty() const { return dirty_; }
    int writesInFlight() const { return writesInFlight_; }
    int reads() const { return reads_; }
    const std::optional<std::string>& stamp() const { return stamp_; }
    const std::set<std::string>& autoDropped() const { return autoDropped_; }
    const std::shared_ptr<Had>& had() const { return had_; }
    // The document's other top-level keys; `documentRest` with the things is the whole canvas.
    const JSONObject& rest() const { return rest_; }
    const ThingList& things() const { return things_; }
    const BoardCanvas::Thing& thing(std::size_t index) const { return *things_[index]; }
    BoardCanvas document() const;

    const std::vector<Placed>& placed() const { return placed_; }
    const std::unordered_map<std::string, std::size_t>& placedAt() const { return placedAt_; }
    const std::unordered_map<std::string, std::size_t>& placedBy() const { return placedBy_; }
    std::optional<std::size_t> placedIndexOf(const std::string& id) const;
    const BoardCanvas::Thing& thingOfPlaced(std::size_t i) const { return thing(placed_[i].index); }
    bool isEmpty() const { return isEmpty_; }
    const std::unordered_map<std::string, LibraryItem>& items() const { return items_; }

    const std::set<std::string>& marks() const { return marks_; }
    void setMarks(std::set<std::string> marks) { marks_ = std::move(marks); }
    const std::optional<Arrivals>& arrivals() const { return arrivals_; }
    void setArrivals(std::optional<Arrivals> arrivals) { arrivals_ = std::move(arrivals); }
    NoteColor noteColor() const { return noteColor_; }
    ShapeKind shapeKind() const { return shapeKind_; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom) { zoom_ = zoom; }

    CanvasViewHooks* view() const { return view_; }
    void setView(CanvasViewHooks* view) { view_ = view; }

    const std::vector<Step>& undoSteps() const { return undoSteps_; }
    const std::vector<Step>& redoSteps() const { return redoSteps_; }
    void clearRedo() { redoSteps_.clear(); }

    // --- Loading ----------------------------------------------------------------------------------
    // Re-reads the file when its stamp changed and nothing of the model's own is pending.
    void reloadFromDisk();
    void rebuildPlaced();
    // The items of a reading: refreshes `items`, lets go of stale pictures, places the missing ones.
    void placeArrivals(const Reading& reading);
    void placeArrivals(const std::vector<LibraryItem>& items) { placeArrivals(Reading{&items, true, {}}); }
    // The point on the frame of placed entry i (grown by 6, an ellipse for circles) toward p.
    Point arrowEndPoint(std::size_t i, Point p) const;

    // --- Saving, undo and redo ----------------------------------------------------------------------
    void markDirty();
    void saveNow(bool wait);
    // Main actor, after a write: the outcome and the dropped ids it carried.
    void writeFinished(const WriteOutcome& outcome, const std::set<std::string>& dropped);
    static void pushUndoStep(std::vector<Step>& list, std::string name, ThingList things);
    void pushUndoStep(std::string name, ThingList things) {
        pushUndoStep(undoSteps_, std::move(name), std::move(things));
    }
    void recordStep(const ThingList& before, const std::string& name);
    void undo() { applyStep(undoSteps_, redoSteps_); }
    void redo() { applyStep(redoSteps_, undoSteps_); }
    // A step's things with the pictures as they are now: undo never adds or drops a picture.
    ThingList restoreSnapshot(const ThingList& stepThings) const;

    // --- Adding and changing --------------------------------------------------------------------------
    std::optional<std::string> addNote(Point at);
    std::optional<std::string> addShape(ShapeKind kind, const Rect& frame);
    std::optional<std::string> addText(TextSize size, Point at);
    std::optional<std::string> addPenLine(const std::vector<Point>& points, PenKind kind);
    std::optional<std::string> addThing(BoardCanvas::Thing thing, const std::string& name);
    void setText(const std::string& id, const std::string& words, const ThingList& before,
                 std::optional<int> startReads = std::nullopt);
    void setNoteColor(const std::set<std::string>& ids, NoteColor color);
    void setShapeKind(const std::set<std::string>& ids, ShapeKind kind);
    void reorder(const std::set<std::string>& ids, bool toFront);
    void deleteThings(const std::set<std::string>& ids);
    void takeBackAddition(const std::string& id);
    void refuseChange();
    double textHeight(std::string_view words, bool large, double width) const;

    // --- Arrangement ----------------------------------------------------------------------------------
    std::vector<std::size_t> moveThings(const std::vector<std::size_t>& indices, double dx, double dy);
    std::vector<std::size_t> moveFromStart(const std::vector<std::size_t>& indices, const ThingList& start, double dx,
                                           double dy);
    std::vector<std::size_t> setFrame(std::size_t i, const Rect& frame);
    std::vector<std::size_t> setArrowEnd(std::size_t i, bool start, const BoardCanvas::Thing::End& end);
    void setPenPoints(std::size_t i, const std::vector<Point>& points);
    std::vector<std::size_t> refreshArrows();
    std::vector<std::size_t> thingsInside(std::size_t i) const;
    std::vector<std::size_t> arrangeable(const std::set<std::string>& ids) const;
    struct Offset {
        std::size_t index;
        double dx;
        double dy;
    };
    void applyOffsets(std::vector<Offset> table, const std::string& name);
    void align(const std::set<std::string>& ids, Align how);
    void spaceEvenly(const std::set<std::string>& ids, bool down);
    std::vector<BoardCanvas::Thing> thingsForCopy(const std::set<std::string>& ids) const;
    std::set<std::string> insertCopies(const std::vector<BoardCanvas::Thing>& things, const std::string& name,
                                       double dx, double dy);

    // --- Hit tests --------------------------------------------------------------------------------------
    std::optional<std::string> thingAt(const std::optional<std::string>& passOver, Point at) const;
    Rect sectionLabelFrame(std::size_t i, std::optional<double> zoom = std::nullopt) const;
    std::string sectionTitle(std::size_t i) const;
    double labelWidth(std::string_view text) const;
    double distanceToLine(std::size_t i, Point at) const;
    std::size_t sectionCount() const;
    std::optional<Rect> contentBounds() const;

private:
    enum class ReadKind { none, unreadable, canvas };
    ReadKind readInto(std::optional<BoardCanvas>& document);
    std::optional<std::string> nextStamp(const std::optional<std::string>& taken) const;
    void rememberHad(const std::vector<BoardCanvas::Thing>& things);
    void applyStep(std::vector<Step>& from, std::vector<Step>& to);
    bool refused();
    // The edit frame: refuse, change, rebuild, record, refresh. False when refused.
    template <class Change> bool edit(const std::string& name, Change&& change);
    void finishChange(const ThingList& before, const std::string& name);
    void refreshView();
    void indexPlaced();
    void setThing(std::size_t index, BoardCanvas::Thing thing);
    // A moved thing into the canvas and its placed frame; i goes into `changed` unless it is an arrow.
    void putMoved(std::size_t i, BoardCanvas::Thing moved, std::vector<std::size_t>& changed);
    Rect arrowFrame(Point a, Point b) const;
    std::optional<std::pair<Point, Point>> arrowPoints(const BoardCanvas::Thing& arrow) const;

    std::string board_;
    std::filesystem::path root_;
    std::filesystem::path file_;
    bool canWrite_;
    Host& host_;
    Measures measures_;

    ThingList things_;
    JSONObject rest_;
    bool unreadable_ = false;
    std::vector<Placed> placed_;
    std::unordered_map<std::string, std::size_t> placedAt_;
    std::unordered_map<std::string, std::size_t> placedBy_;
    bool isEmpty_ = false;
    std::unordered_map<std::string, LibraryItem> items_;
    std::set<std::string> marks_;
    std::optional<Arrivals> arrivals_;
    NoteColor noteColor_ = NoteColor::gold;
    ShapeKind shapeKind_ = ShapeKind::box;
    double zoom_ = 1;
    CanvasViewHooks* view_ = nullptr;

    bool dirty_ = false;
    std::set<std::string> autoDropped_;
    std::shared_ptr<Had> had_;
    int writesInFlight_ = 0;
    std::optional<std::string> stamp_;
    bool said_ = false;
    std::vector<Step> undoSteps_;
    std::vector<Step> redoSteps_;
    int reads_ = 0;
};

// Canvas coordinates of a camera kept rounded: x and y to a tenth, zoom to a thousandth.
BoardCanvas::Camera roundedCamera(double x, double y, double zoom);

} // namespace roza
