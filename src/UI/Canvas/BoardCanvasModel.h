#pragma once

// The open board's canvas model on the main thread: the plain canvas state (boards/BoardCanvasState)
// with what a window adds to it. It reads the board's remembered view, keeps the mode and the camera
// (remembered per board through CanvasViews), publishes its changes, runs the one-second save timer
// and hands writes to the one write queue of all canvases, shows the refusal and failure toasts,
// answers the zoom commands and the zoom bar, and saves at quit. The canvas view sets itself as the
// model's view; every call into the view goes through the model's relay, which also publishes the
// change.

#include "boards/BoardCanvasState.h"
#include "model/BoardCanvasLink.h"
#include "prefs/Command.h"
#include "UI/FullView/ZoomBarModel.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace roza {

class SerialQueue;

class BoardCanvasModel final : public QObject,
                               public ZoomBarModel,
                               public BoardCanvasLink,
                               private BoardCanvasState::Host,
                               private CanvasViewHooks {
    Q_OBJECT
public:
    using Tool = BoardCanvasState::Tool;
    using PenKind = BoardCanvasState::PenKind;
    using Mode = BoardCanvas::Mode;

    enum class Field { mode, zoom, fitted, isEmpty, tool, noteColor, shapeKind, penKind, marks, things };
    Q_ENUM(Field)

    // Creates and loads the model of a board of the library at `root`.
    BoardCanvasModel(std::string board, std::filesystem::path root, bool canWrite);
    ~BoardCanvasModel() override;

    // The write queue "roza.canvas.write", shared by every canvas model and outside-edit notice.
    static SerialQueue& writeQueue();
    // Waits until every canvas write queued so far has run, at most `most`; whether they did.
    static bool waitForWrites(std::chrono::milliseconds most);
    // The text measures of the program's faces ("display", "title-2", "body-emphasis") and the card
    // sizes on the canvas.
    static BoardCanvasState::Measures measures();
    // Makes the window model's board canvases these; once, at start.
    static void installInAppModel();
    // Whether an item shows in the full view, which then owns the zoom commands; checks replace it.
    static std::function<bool()> fullViewShowing;

    BoardCanvasState& state() { return state_; }
    const BoardCanvasState& state() const { return state_; }

    // --- The link of the window model ---------------------------------------------------------------------
    const std::string& board() const override { return state_.board(); }
    const std::filesystem::path& root() const override { return state_.root(); }
    void reloadFromDisk() override { state_.reloadFromDisk(); }
    void leave() override;
    bool saveAndWait(std::chrono::milliseconds most) override;
    void setOnMode(std::function<void(Mode)> onMode) override { onMode_ = std::move(onMode); }

    // --- The canvas view -------------------------------------------------------------------------------
    // The view showing this model, or none; the view clears it when it goes.
    CanvasViewHooks* view() const { return view_; }
    void setView(CanvasViewHooks* view) { view_ = view; }

    // --- Mode, camera and zoom -----------------------------------------------------------------------------
    Mode mode() const override { return mode_; }
    void setMode(Mode mode) override;
    const std::optional<BoardCanvas::Camera>& camera() const { return camera_; }
    // The view's camera after it applied it, kept rounded and remembered.
    void setCamera(double x, double y, double zoom);
    // Written by the view.
    void setZoom(double zoom);
    void setFittedNow(bool fitted);
    // The zoom commands of the command bus; the others are not the canvas's.
    void handleCommand(Command command);

    double zoom() const override { return state_.zoom(); }
    bool isFitted() const override { return fittedNow_; }
    void stepZoom(bool in) override;
    void toggleActualSize(std::optional<QPointF> at) override;
    void fitToWindow() override;

    // --- The tool bar's choices ------------------------------------------------------------------------------
    Tool tool() const { return tool_; }
    void setTool(Tool tool);
    PenKind penKind() const { return penKind_; }
    void setPenKind(PenKind kind);
    void setMarks(std::set<std::string> marks);
    // The state's colour and kind pickers, published.
    void setNoteColor(const std::set<std::string>& ids, BoardCanvasState::NoteColor color);
    void setShapeKind(const std::set<std::string>& ids, BoardCanvasState::ShapeKind kind);

    // --- Saving ----------------------------------------------------------------------------------------
    // Hands the changes to the write queue; with `wait`, returns once they are on disk.
    void saveNow(bool wait) { state_.saveNow(wait); }

signals:
    void changed(roza::BoardCanvasModel::Field field);

private:
    // The host of the plain state.
    void restartSaveTimer() override;
    void cancelSaveTimer() override;
    void queueWrite(BoardCanvasState::Snapshot snapshot, bool wait) override;
    void drainWrites() override;
    void noticeOutsideEdits() override;
    void showToast(const std::string& text, bool error) override;
    double now() override;

    // The relay between the plain state and the real view.
    void modelChanged() override;
    void endEditing() override;
    void cancelDrag() override;
    void selectThings(const std::set<std::string>& ids) override;
    void zoomStep(bool in) override;
    BoardCanvas::Camera fitCamera() override;
    void applyCamera(const BoardCanvas::Camera& camera) override;
    void toggleFit(std::optional<BoardCanvas::Point> at) override;
    void zoomToFit() override;

    std::optional<BoardCanvas::Camera> rememberedCamera() const;
    void remember();

    BoardCanvasState state_;
    Mode mode_ = Mode::grid;
    std::optional<BoardCanvas::Camera> camera_;
    bool fittedNow_ = false;
    Tool tool_ = Tool::select;
    PenKind penKind_ = PenKind::marker;
    CanvasViewHooks* view_ = nullptr;
    std::function<void(Mode)> onMode_;
    QTimer saveTimer_;
    CommandObserver commands_;
    QMetaObject::Connection quit_;
    // Lets a write that finishes after the model went see that it did.
    std::shared_ptr<BoardCanvasModel*> alive_;
};

} // namespace roza
