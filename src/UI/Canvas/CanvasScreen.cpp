/*
 * Builds the canvas view, the empty state and the floating bars as children of one widget and
 * places them by hand, without a layout. Changes in either model, in the selection bar's size or
 * in the screen's own size end in relayout(), which works out the positions afresh from the
 * current state. Readings take a second path: readingArrived() queues one pass of the event loop,
 * which places the arrivals or, while a drop is being saved, sets a flag that dropsSaved turns
 * into another try. Both models are held weakly, so both paths check them before use.
 */
#include "UI/Canvas/CanvasScreen.h"

#include "kit/Discard.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/Canvas/CanvasTools.h"
#include "UI/Empty/EmptyStateView.h"
#include "UI/FullView/ViewerParts.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/SelectionBar.h"

#include <QTimer>

#include <algorithm>

namespace roza {

CanvasScreen::CanvasScreen(BoardCanvasModel& canvas, GridController& grid, AppModel& model, QWidget* parent)
    : QWidget(parent), canvas_(&canvas), model_(&model) {
    // Qt skips clearing the background: the view is kept at the full size of the screen, and
    // paintEvent() below draws nothing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    view_ = new BoardCanvasView(canvas, grid, this);
    empty_ = new EmptyStateView(emptyScreenFor(model), false, nullptr, {}, this);
    // "Nothing matches" offers to clear what narrows the board, which stays open; the empty board's own
    // screen offers to add media.
    empty_->action = [this] {
        if (empty_->screen() == EmptyScreen::noMatches()) {
            if (model_) model_->clearSearch(true);
        } else
            Command::perform(Command::importMedia);
    };
    zoomBar_ = new ZoomBar(canvas, this);
    zoomBar_->setBackdrop(view_);
    selectionBar_ = new SelectionBar(&grid, &model, this);
    tools_ = new CanvasTools(canvas, this);
    connect(selectionBar_, &SelectionBar::sizeChanged, this, [this] { relayout(); });
    connect(&canvas, &BoardCanvasModel::changed, this, [this](BoardCanvasModel::Field field) {
        using F = BoardCanvasModel::Field;
        // The tool bar connected to this signal first, in its constructor, so its rows already fit
        // the change when relayout() measures them.
        if (field == F::isEmpty || field == F::tool || field == F::things || field == F::noteColor ||
            field == F::shapeKind || field == F::penKind || field == F::marks)
            relayout();
    });
    connect(&model, &AppModel::changed, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::reading) readingArrived();
        // The empty state's words follow the place, the typed words and the view's filters.
        if (field == AppModel::Field::reading || field == AppModel::Field::route || field == AppModel::Field::query ||
            field == AppModel::Field::view)
            relayout();
    });
    connect(view_, &BoardCanvasView::dropsSaved, this, [this] {
        if (!readingHeld_) return;
        readingHeld_ = false;
        readingArrived();
    });
    connect(view_, &BoardCanvasView::modelLeft, this, [this] { discardWidget(nullptr, this); });
    // The signal above tells only of later readings; the model may already hold one.
    readingArrived();
    relayout();
}

CanvasScreen::~CanvasScreen() {
    // The view still exists here, as QWidget deletes its children after this body. Editing ends
    // first so that the save includes what ending it changes.
    if (canvas_ && !view_->gone()) {
        view_->endEditing();
        canvas_->saveNow(false);
    }
}

BoardCanvasModel* CanvasScreen::canvas() const { return canvas_.data(); }

void CanvasScreen::readingArrived() {
    // Several calls before the timer fires make one placement, which uses the reading held at that
    // later moment.
    if (arrivalQueued_) return;
    arrivalQueued_ = true;
    // After the update that delivered the reading, so the model is not changed during it.
    QTimer::singleShot(0, this, [this] {
        arrivalQueued_ = false;
        if (!canvas_ || !model_ || !model_->reading() || view_->gone()) return;
        if (view_->savingDrops()) {
            readingHeld_ = true;
            return;
        }
        const ItemList& items = model_->items();
        const std::vector<LibraryItem> all(items.begin(), items.end());
        // The reading points at the local copy, so it must not be used after this callback.
        BoardCanvasState::Reading reading{&all, !model_->listWasCut(), {}};
        canvas_->state().placeArrivals(reading);
        ++arrivalsPlaced_;
    });
}

void CanvasScreen::paintEvent(QPaintEvent*) {}

void CanvasScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void CanvasScreen::relayout() {
    if (!canvas_ || !model_) return;
    view_->setGeometry(rect());
    const bool empty = canvas_->state().isEmpty();
    const bool showEmpty = empty && model_->reading().has_value();
    empty_->setVisible(showEmpty);
    if (showEmpty) {
        empty_->setScreen(emptyScreenFor(*model_));
        empty_->setGeometry(rect());
        // With any tool but Select, clicks on the empty state reach the canvas below.
        empty_->setAttribute(Qt::WA_TransparentForMouseEvents, canvas_->tool() != BoardCanvasState::Tool::select);
        empty_->raise();
    }
    const QSize bar = zoomBar_->sizeHint();
    // A bar 180 wide needs 180 + 24 + 420 = 624 units of screen width, else it is hidden.
    const bool barFits = bar.width() + 2 * kPadding + kToolBarClearance <= width();
    zoomBar_->setVisible(!empty && barFits);
    zoomBar_->resize(bar);
    zoomBar_->move(width() - kPadding - bar.width(), height() - kPadding - bar.height());
    zoomBar_->raise();
    tools_->adjustSize();
    const QSize toolSize = tools_->sizeHint();
    tools_->resize(toolSize);
    const int toolsY = height() - kPadding - toolSize.height();
    // A tool bar wider than the screen would start left of the edge: 320 in 300 gives -10, raised
    // to 12.
    tools_->move(std::max(kPadding, (width() - toolSize.width()) / 2), toolsY);
    tools_->raise();
    // Centred above the tools at its whole width; in a narrow screen its sides lie under the panels beside it.
    const QSize selection = selectionBar_->size();
    selectionBar_->placeAt(QPoint((width() - selection.width()) / 2, toolsY - 8 - selection.height()));
    selectionBar_->raise();
}

} // namespace roza
