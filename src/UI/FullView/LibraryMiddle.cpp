#include "UI/FullView/LibraryMiddle.h"

#include "desktop/AccessibleFactories.h"
#include "kit/BottomStack.h"
#include "kit/Discard.h"
#include "kit/FocusStop.h"
#include "model/AppModel.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/Canvas/CanvasScreen.h"
#include "UI/FullView/FullView.h"
#include "UI/FullView/plain/ViewerRules.h"
#include "UI/FullView/Viewer.h"
#include "UI/Grid/GridCanvas.h"
#include "UI/Grid/GridController.h"
#include "UI/Grid/GridView.h"
#include "UI/Grid/SelectionBar.h"
#include "UI/Toolbar/FitPill.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGraphicsOpacityEffect>

#include <vector>

namespace roza {

namespace {

// What assistive technologies reach of the middle: while an item is open the library layer under the
// full view (the grid, or a board's canvas screen over it) is left out of the middle's children and
// the grid says it is invisible, so only the full view is heard; once the item closes they are there
// again, as they were.
class MiddleElement : public QAccessibleWidget {
public:
    explicit MiddleElement(LibraryMiddle* middle) : QAccessibleWidget(middle, QAccessible::Grouping) {}

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessibleInterface*> shown = shownChildren();
        return index >= 0 && index < int(shown.size()) ? shown[std::size_t(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> shown = shownChildren();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == child) return int(i);
        return -1;
    }

private:
    std::vector<QAccessibleInterface*> shownChildren() const {
        auto* middle = static_cast<LibraryMiddle*>(widget());
        std::vector<QAccessibleInterface*> shown;
        for (QObject* object : middle->children()) {
            auto* each = qobject_cast<QWidget*>(object);
            const bool underFullView = each == middle->grid() || each == middle->canvasScreen();
            if (!each || each->isWindow() || (underFullView && !middle->gridLive())) continue;
            if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(each)) shown.push_back(element);
        }
        return shown;
    }
};

// The grid layer: invisible to assistive technologies while the middle it lies in has an item open.
class GridLayerElement : public QAccessibleWidget {
public:
    explicit GridLayerElement(GridView* grid) : QAccessibleWidget(grid) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (auto* middle = qobject_cast<LibraryMiddle*>(widget()->parentWidget()); middle && !middle->gridLive()) {
            state.invisible = true;
            state.focusable = false;
            state.focused = false;
        }
        return state;
    }
};

QAccessibleInterface* makeElement(const QString&, QObject* object) {
    if (auto* middle = qobject_cast<LibraryMiddle*>(object)) return new MiddleElement(middle);
    if (auto* grid = qobject_cast<GridView*>(object)) return new GridLayerElement(grid);
    return nullptr;
}

} // namespace

LibraryMiddle::LibraryMiddle(AppModel& model, GridView* grid, Viewer& viewer, QWidget* parent)
    : QWidget(parent), model_(model), viewer_(viewer), grid_(grid), query_(model.query()) {
    installAccessibleFactory(&makeElement);
    grid_->setParent(this);
    gridOpacity_ = new QGraphicsOpacityEffect(grid_);
    gridOpacity_->setOpacity(1);
    gridOpacity_->setEnabled(false); // drawn as it is until an item opens
    grid_->setGraphicsEffect(gridOpacity_);
    gridStop_ = FocusStop::attach(
        grid_, {"grid", KeyFocus::Area::grid, KeyFocus::Kind::take([this] { focusGrid(); }), std::nullopt, true, true});
    pill_ = new FitPill(model_, this);
    pill_->setBackdrop(grid_);
    BottomStack::shared().stand(pill_, BottomStack::Standing::viewPill);
    connect(&viewer_, &Viewer::fullChanged, this, &LibraryMiddle::fullChanged);
    connect(&model_, &AppModel::changed, this, [this](AppModel::Field field) { modelChanged(int(field)); });
    fullChanged();
    canvasChanged();
}

LibraryMiddle::~LibraryMiddle() = default;

bool LibraryMiddle::gridLive() const { return !full_; }

void LibraryMiddle::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (attached_) return;
    attached_ = true;
    viewer_.attach(&model_);
}

void LibraryMiddle::modelChanged(int raw) {
    using F = AppModel::Field;
    switch (F(raw)) {
    case F::route:
        viewer_.closeFull(true);
        break;
    case F::query: {
        const std::string next = model_.query();
        if (ViewerRules::searchCloses(query_, next)) viewer_.closeFull(false);
        query_ = next;
        break;
    }
    case F::view:
        viewer_.closeFull(false);
        break;
    case F::selection:
        placePill();
        break;
    case F::boardCanvas:
        canvasChanged();
        break;
    default:
        break;
    }
}

void LibraryMiddle::fullChanged() {
    const auto& id = viewer_.fullID();
    if (full_ && (!id || full_->id() != *id)) {
        // Closed by its own key or button (Escape, Back, Close): it goes once that has returned.
        discardWidget(nullptr, full_);
        full_ = nullptr;
    }
    if (id && !full_) {
        full_ = new FullView(*id, model_, viewer_, this);
        full_->setGeometry(rect());
        full_->show();
        full_->raise();
    }
    const bool open = full_ != nullptr;
    const bool wasOpen = gridOpacity_->isEnabled();
    // The grid stays laid out under the full view: never hidden or rebuilt, only not drawn.
    gridOpacity_->setOpacity(open ? 0 : 1);
    gridOpacity_->setEnabled(open);
    grid_->setAttribute(Qt::WA_TransparentForMouseEvents, open || canvas_ != nullptr);
    if (gridStop_) gridStop_->setEnabled(!open);
    holdLibrary();
    if (header_) header_->setVisible(!open);
    if (open != wasOpen && QAccessible::isActive()) {
        QAccessibleEvent layer(grid_, open ? QAccessible::ObjectHide : QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&layer);
        QAccessibleEvent children(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&children);
    }
    coverBars();
    placePill();
}

void LibraryMiddle::canvasChanged() {
    auto* board = dynamic_cast<BoardCanvasModel*>(model_.boardCanvas());
    const bool wanted = board && board->mode() == BoardCanvas::Mode::canvas;
    if (canvas_ && (!wanted || canvas_->canvas() != board)) {
        delete canvas_.data();
        canvas_ = nullptr;
    }
    GridController* controller = grid_->controller();
    if (wanted && !canvas_ && controller) {
        canvas_ = new CanvasScreen(*board, *controller, model_, this);
        canvas_->setGeometry(rect());
        canvas_->show();
    }
    grid_->setAttribute(Qt::WA_TransparentForMouseEvents, canvas_ != nullptr || full_ != nullptr);
    if (board) {
        QPointer<AppModel> model(&model_);
        pill_->setCanvas(FitPill::Canvas{board->mode(), [model](BoardCanvas::Mode mode) {
                                             if (model && model->boardCanvas()) model->boardCanvas()->setMode(mode);
                                         }});
    } else {
        pill_->setCanvas(std::nullopt);
    }
    if (canvas_) canvas_->raise();
    coverBars();
    holdLibrary();
    placePill();
}

void LibraryMiddle::coverBars() {
    grid_->selectionBar()->setCovered(full_ || canvas_);
    if (canvas_) canvas_->selectionBar()->setCovered(full_ != nullptr);
}

void LibraryMiddle::holdLibrary() {
    // Under an open item the grid (or the board canvas) stays laid out but is drawn at nothing; it
    // stays out of the window's chain of fields too, so Tab walks the open item and the panel beside
    // it and never reaches the library under the view. A disabled widget is passed by; what had the
    // keyboard in it gives it to the window first, not to the next field in the chain.
    const bool open = full_ != nullptr;
    QWidget* focused = QApplication::focusWidget();
    for (QWidget* layer : {static_cast<QWidget*>(grid_), static_cast<QWidget*>(canvas_.data())}) {
        if (!layer || layer->testAttribute(Qt::WA_ForceDisabled) == open) continue;
        if (open && focused && layer->isAncestorOf(focused) && window()) window()->setFocus(Qt::OtherFocusReason);
        layer->setEnabled(!open);
    }
}

void LibraryMiddle::placePill() {
    if (!pill_) return;
    const bool onCanvas = pill_->selected() == "canvas";
    const QSize size = pill_->size();
    if (onCanvas)
        pill_->move(12, height() - 14 - size.height());
    else
        pill_->move((width() - size.width()) / 2, height() - 16 - size.height());
    pill_->setShown(!full_ && (onCanvas || model_.selection().size() < 2));
    pill_->raise();
    if (full_) full_->raise();
}

void LibraryMiddle::setHeader(QWidget* header) {
    header_ = header;
    if (header_) header_->setVisible(!full_);
}

void LibraryMiddle::focusGrid() {
    if (!window()) return;
    // The canvas screen covers the grid in canvas mode: the keyboard goes to the board canvas.
    if (canvas_) {
        if (QWidget* view = canvas_->view()) view->setFocus(Qt::OtherFocusReason);
        return;
    }
    GridController* controller = grid_->controller();
    if (!controller || !controller->canvas) return;
    GridCanvas* canvas = controller->canvas.data();
    canvas->setFocus(Qt::OtherFocusReason);
    if (controller->targetIds().empty()) {
        if (const auto first = canvas->firstVisibleIndex(); first && *first < controller->items.size())
            controller->focus(controller->items[*first].id, false);
    }
}

void LibraryMiddle::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    grid_->setGeometry(rect());
    if (canvas_) canvas_->setGeometry(rect());
    if (full_) full_->setGeometry(rect());
    placePill();
}

} // namespace roza
