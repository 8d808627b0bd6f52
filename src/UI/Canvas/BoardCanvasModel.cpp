/*
 * Joins the plain canvas state to its view, the disk and the rest of the program. The state asks
 * for timers, writes and toasts through the host methods here, and its calls to the view pass
 * through relays that do nothing while no view is set. Writes run on one serial queue and report
 * back on the main actor, where the state learns the outcome. A shared pointer to the model,
 * nulled by the destructor, tells late completions whether it still exists. Setters skip equal
 * values, store the new one and only then emit, so listeners read the new value.
 */
#include "UI/Canvas/BoardCanvasModel.h"

#include "base/Clock.h"
#include "base/MainActor.h"
#include "base/SerialQueue.h"
#include "boards/CanvasViews.h"
#include "kit/design/TextStyle.h"
#include "kit/Toasts.h"
#include "UI/Canvas/plain/CanvasCards.h"
#include "UI/FullView/Viewer.h"

#include <QCoreApplication>
#include <QString>

namespace roza {

namespace {

constexpr int kSaveDelayMilliseconds = 1000;
constexpr double kToastSeconds = 6;

std::uint64_t nowMillis() { return static_cast<std::uint64_t>(wallMillis()); }

void toast(const std::string& text, bool error) {
    Toasts::shared().show(text, error ? ToastTone::error : ToastTone::defaultTone, std::string("Got it"),
                          kToastSeconds);
}

} // namespace

// A replaceable function, so handleCommand tests that it is set before calling it.
std::function<bool()> BoardCanvasModel::fullViewShowing = [] { return Viewer::shared().fullID().has_value(); };

SerialQueue& BoardCanvasModel::writeQueue() {
    // Never destroyed: a write still queued at exit keeps its queue.
    static SerialQueue* queue = new SerialQueue("roza.canvas.write");
    return *queue;
}

bool BoardCanvasModel::waitForWrites(std::chrono::milliseconds most) { return writeQueue().waitForQueued(most); }

BoardCanvasState::Measures BoardCanvasModel::measures() {
    BoardCanvasState::Measures measures;
    // The views are not null-terminated, so their size is passed on. "a", an empty line and "b"
    // count as three lines, and the height is three times the style's line height.
    measures.textHeight = [](std::string_view words, bool large, double width) {
        const TextStyle& style = large ? TextStyle::display : TextStyle::title2;
        // Each line break starts a line of its own; an empty line still takes one.
        int lines = 0;
        for (const QString& paragraph : QString::fromUtf8(words.data(), static_cast<int>(words.size())).split('\n'))
            lines += std::max(1, style.lineCount(paragraph, width));
        return lines * style.lineHeight;
    };
    measures.labelWidth = [](std::string_view text) {
        return TextStyle::bodyEmphasis.width(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    };
    measures.cardSize = [](const LibraryItem& item) { return cardSizeOnCanvas(item); };
    return measures;
}

void BoardCanvasModel::installInAppModel() {
    // The factory hands ownership of each new model to its caller as the plain link type.
    BoardCanvasLink::make() = [](const std::string& board, const std::filesystem::path& root, bool canWrite) {
        return std::unique_ptr<BoardCanvasLink>(new BoardCanvasModel(board, root, canWrite));
    };
}

// state_ is the first member, so the timer, the view pointer and alive_ do not exist yet while it
// is built with this model as its host. measures() is static and can be called this early.
BoardCanvasModel::BoardCanvasModel(std::string board, std::filesystem::path root, bool canWrite)
    : state_(std::move(board), std::move(root), canWrite, *this, measures()),
      alive_(std::make_shared<BoardCanvasModel*>(this)) {
    state_.setView(this);
    // Starting a running timer begins its interval again. Restarts at 0 and 0.6 seconds therefore
    // give one save, at 1.6 seconds.
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(kSaveDelayMilliseconds);
    connect(&saveTimer_, &QTimer::timeout, this, [this] { state_.saveNow(false); });

    std::optional<CanvasViews::View> remembered = CanvasViews::view(state_.root(), state_.board());
    // A board whose file cannot be read opens as a grid whatever was remembered. Nothing is
    // remembered in this branch, so the stored mode and camera are kept for when the file can be
    // read again.
    if (state_.unreadable()) {
        mode_ = Mode::grid;
        if (remembered) camera_ = remembered->camera;
    } else if (remembered) {
        mode_ = remembered->mode;
        camera_ = remembered->camera;
    } else {
        // With no remembered view the canvas file decides, and grid is the fallback when it names
        // no mode. The result is remembered with a stamp of 0, while remember() stamps a change
        // with the current time.
        mode_ = BoardCanvas::fileMode(state_.rest()).value_or(Mode::grid);
        camera_ = BoardCanvas::fileCamera(state_.rest());
        CanvasViews::remember({mode_, rememberedCamera(), 0}, state_.root(), state_.board(), state_.canWrite());
    }
    if (state_.canWrite()) noticeOutsideEdits();

    if (auto* app = QCoreApplication::instance())
        quit_ = connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Words being typed become a change; main waits, bounded, for the write queue.
            leave();
        });
    // Holds the model weakly, so the observer does not keep alive_ in existence.
    commands_ = Command::observe([alive = std::weak_ptr<BoardCanvasModel*>(alive_)](Command command) {
        if (auto model = alive.lock()) (*model)->handleCommand(command);
    });
}

BoardCanvasModel::~BoardCanvasModel() {
    // The view is told first, while the model is still whole. Then the shared pointer is nulled,
    // so a completion that still reaches it sees that the model is gone. Nothing in this body
    // saves; leave() has to run before.
    if (view_) view_->modelGone();
    view_ = nullptr;
    *alive_ = nullptr;
    commands_.cancel();
    disconnect(quit_);
}

// --- The link of the window model --------------------------------------------------------------------------

void BoardCanvasModel::leave() {
    // Editing must end before the save, or the words being typed would not be in it. The save is
    // only queued here, not waited for.
    if (view_) view_->endEditing();
    state_.saveNow(false);
}

bool BoardCanvasModel::saveAndWait(std::chrono::milliseconds most) {
    leave();
    // Tells whether the queue got through its writes in time, not whether they succeeded; a failed
    // write is reported through writeFinished.
    bool written = waitForWrites(most);
    // The completion was posted to the main actor; take it now so the model knows its own stamp.
    QCoreApplication::sendPostedEvents();
    return written;
}

// --- Mode, camera and zoom ----------------------------------------------------------------------------------

// The camera as the view memory keeps it: rounded, also one loaded from the canvas file or from a
// view another writer remembered, so a mode switch never writes their fractions into the views file.
std::optional<BoardCanvas::Camera> BoardCanvasModel::rememberedCamera() const {
    if (!camera_) return std::nullopt;
    return roundedCamera(camera_->x, camera_->y, camera_->zoom);
}

void BoardCanvasModel::remember() {
    CanvasViews::remember({mode_, rememberedCamera(), nowMillis()}, state_.root(), state_.board(), state_.canWrite());
}

void BoardCanvasModel::setMode(Mode mode) {
    if (mode_ == mode) return;
    // The text editor belongs to the canvas, so it is closed before the mode changes. In the other
    // direction an unreadable board is refused with a toast, and mode, listeners and view memory
    // stay untouched.
    if (mode == Mode::grid && view_) view_->endEditing();
    if (mode == Mode::canvas && state_.unreadable()) {
        showToast(std::string(CanvasUnreadable::kText), true);
        return;
    }
    mode_ = mode;
    emit changed(Field::mode);
    if (onMode_) onMode_(mode);
    remember();
}

void BoardCanvasModel::setCamera(double x, double y, double zoom) {
    // Compared after rounding, so a movement too small to change the rounded camera does not write
    // to the view memory.
    BoardCanvas::Camera rounded = roundedCamera(x, y, zoom);
    if (camera_ && *camera_ == rounded) return;
    camera_ = rounded;
    remember();
}

// Zoom is kept in the state and published, but not remembered here; setCamera does that.
void BoardCanvasModel::setZoom(double zoom) {
    if (state_.zoom() == zoom) return;
    state_.setZoom(zoom);
    emit changed(Field::zoom);
    zoomPublished();
}

void BoardCanvasModel::setFittedNow(bool fitted) {
    if (fittedNow_ == fitted) return;
    fittedNow_ = fitted;
    emit changed(Field::fitted);
    zoomPublished();
}

void BoardCanvasModel::handleCommand(Command command) {
    // Zoom commands are dropped while the grid is shown, while no view is set, and while the full
    // view is open, which answers them itself.
    if (mode_ != Mode::canvas || !view_ || (fullViewShowing && fullViewShowing())) return;
    switch (command.value()) {
    case Command::zoomIn:
        view_->zoomStep(true);
        break;
    case Command::zoomOut:
        view_->zoomStep(false);
        break;
    case Command::zoomFit:
        // An empty board has nothing to fit and keeps its camera. Otherwise the target is worked
        // out first, and the fitted flag is already on when the view applies it.
        if (!state_.contentBounds()) return;
        {
            BoardCanvas::Camera fitted = view_->fitCamera();
            setFittedNow(true);
            view_->applyCamera(fitted);
        }
        break;
    default:
        break;
    }
}

void BoardCanvasModel::stepZoom(bool in) {
    if (view_) view_->zoomStep(in);
}

void BoardCanvasModel::toggleActualSize(std::optional<QPointF> at) {
    if (!view_) return;
    view_->toggleFit(at ? std::optional<BoardCanvas::Point>(BoardCanvas::Point{at->x(), at->y()}) : std::nullopt);
}

void BoardCanvasModel::fitToWindow() {
    if (view_) view_->zoomToFit();
}

// --- The tool bar's choices ----------------------------------------------------------------------------------

void BoardCanvasModel::setTool(Tool tool) {
    if (tool_ == tool) return;
    tool_ = tool;
    emit changed(Field::tool);
}

void BoardCanvasModel::setPenKind(PenKind kind) {
    if (penKind_ == kind) return;
    penKind_ = kind;
    emit changed(Field::penKind);
}

void BoardCanvasModel::setNoteColor(const std::set<std::string>& ids, BoardCanvasState::NoteColor color) {
    // Compared before the call, which changes the state's own choice. The signal is about that
    // choice only: giving notes blue while blue is already chosen emits nothing here.
    bool changes = state_.noteColor() != color;
    state_.setNoteColor(ids, color);
    if (changes) emit changed(Field::noteColor);
}

void BoardCanvasModel::setShapeKind(const std::set<std::string>& ids, BoardCanvasState::ShapeKind kind) {
    bool changes = state_.shapeKind() != kind;
    state_.setShapeKind(ids, kind);
    if (changes) emit changed(Field::shapeKind);
}

void BoardCanvasModel::setMarks(std::set<std::string> marks) {
    if (state_.marks() == marks) return;
    state_.setMarks(std::move(marks));
    emit changed(Field::marks);
}

// --- The host of the plain state ---------------------------------------------------------------------------

void BoardCanvasModel::restartSaveTimer() { saveTimer_.start(); }

void BoardCanvasModel::cancelSaveTimer() { saveTimer_.stop(); }

void BoardCanvasModel::queueWrite(BoardCanvasState::Snapshot snapshot, bool wait) {
    if (wait) {
        BoardCanvasState::WriteOutcome outcome;
        // Runs behind the writes already queued, so an older snapshot cannot land after this one.
        // Capturing by reference works because sync returns only once the job is done.
        writeQueue().sync([&] { outcome = BoardCanvasState::writeCanvas(snapshot); });
        state_.writeFinished(outcome, snapshot.dropped);
        return;
    }
    // The job owns its snapshot and does not use the model, so the write goes ahead even if the
    // board is closed first.
    writeQueue().async([alive = std::weak_ptr<BoardCanvasModel*>(alive_), snapshot = std::move(snapshot)] {
        BoardCanvasState::WriteOutcome outcome = BoardCanvasState::writeCanvas(snapshot);
        // The model is looked up only after the post, on the thread that also destroys it, so it
        // cannot vanish between the test and the call.
        MainActor::post([alive, outcome = std::move(outcome), dropped = snapshot.dropped] {
            auto model = alive.lock();
            if (model && *model)
                (*model)->state_.writeFinished(outcome, dropped);
            else if (!outcome.ok)
                toast(outcome.message, true); // the board was left meanwhile: its changes were not saved
        });
    });
}

void BoardCanvasModel::drainWrites() {
    // An empty job on a serial queue: when it has run, so has every write queued before it. Their
    // posted completions may still be waiting.
    writeQueue().sync([] {});
}

void BoardCanvasModel::noticeOutsideEdits() {
    // Takes its turn in the write queue, so it does not overlap a canvas write. Root and board are
    // copied, as the model may be gone by then.
    writeQueue().async([root = state_.root(), board = state_.board()] {
        BoardCanvasState::noticeOutsideEdits(root, BoardCanvas::fileURL(root, board));
    });
}

void BoardCanvasModel::showToast(const std::string& text, bool error) { toast(text, error); }

double BoardCanvasModel::now() { return wallSeconds(); }

// --- The relay to the view ---------------------------------------------------------------------------------

void BoardCanvasModel::modelChanged() {
    // The view is brought up to date before the signals go out.
    if (view_) view_->modelChanged();
    emit changed(Field::things);
    // Told after every rebuild, whether it changed or not.
    emit changed(Field::isEmpty);
}

void BoardCanvasModel::endEditing() {
    if (view_) view_->endEditing();
}

void BoardCanvasModel::cancelDrag() {
    if (view_) view_->cancelDrag();
}

void BoardCanvasModel::selectThings(const std::set<std::string>& ids) {
    if (view_) view_->selectThings(ids);
}

void BoardCanvasModel::zoomStep(bool in) { stepZoom(in); }

BoardCanvas::Camera BoardCanvasModel::fitCamera() {
    // Without a view there is no size to fit to, so the answer is the camera last kept, or a
    // default one.
    return view_ ? view_->fitCamera() : camera_.value_or(BoardCanvas::Camera{});
}

void BoardCanvasModel::applyCamera(const BoardCanvas::Camera& camera) {
    if (view_) view_->applyCamera(camera);
}

void BoardCanvasModel::toggleFit(std::optional<BoardCanvas::Point> at) {
    if (view_) view_->toggleFit(at);
}

void BoardCanvasModel::zoomToFit() { fitToWindow(); }

} // namespace roza
