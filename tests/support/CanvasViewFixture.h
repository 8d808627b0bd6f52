#pragma once

// The board canvas view over a fixture canvas of the board "Wall", offscreen, driven by synthetic Qt
// events: the fixture of the canvas view's tests.

#include "boards/CanvasViews.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"
#include "UI/Grid/GridController.h"

#include "support/GridFixture.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace roza {

class CanvasViewTest : public GridFixture {
protected:
    using Rect = BoardCanvas::Rect;
    using Point = BoardCanvas::Point;

    void SetUp() override {
        GridFixture::SetUp();
        CanvasViews::forgetAll();
        Manifest manifest;
        manifest.folders = {"Wall"};
        std::ofstream(home / "lib" / "library.json") << manifestText(manifest, true);
    }
    void TearDown() override {
        view.reset();
        canvas.reset();
        grid.reset();
        GridFixture::TearDown();
    }

    // Opens the canvas of "Wall" at offset (0, 0) and zoom 1 (canvas points are view points) with
    // these items on the board, all shown by the grid unless `hidden` names them.
    void open(std::vector<LibraryItem> items = {}, std::set<std::string> hidden = {}) {
        for (auto& item : items) item.folder = "Wall";
        show(items);
        grid = std::make_unique<GridController>();
        grid->model = model.get();
        ItemList shown;
        for (const auto& item : items)
            if (!hidden.count(item.id)) shown.push_back(item);
        grid->items = ShownItems::all(std::move(shown));
        canvas = std::make_unique<BoardCanvasModel>("Wall", home / "lib", true);
        canvas->setCamera(0, 0, 1);
        canvas->state().placeArrivals(items);
        view = std::make_unique<BoardCanvasView>(*canvas, *grid);
        view->resize(1000, 800);
        view->show();
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    }
    void doublePress(QPointF at) { send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton); }
    void dragTo(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPointF at, Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void click(QPointF at) {
        press(at);
        release(at);
    }
    void gesture(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = {}) {
        press(from, modifiers);
        const int steps = 5;
        for (int i = 1; i <= steps; ++i) dragTo(from + (to - from) * i / steps, modifiers);
        release(to, modifiers);
    }

    BoardCanvasState& state() { return canvas->state(); }
    std::string add(BoardCanvas::Thing thing, const std::string& name = "Add") {
        return *state().addThing(std::move(thing), name);
    }
    Rect frameOf(const std::string& id) { return state().placed()[*state().placedIndexOf(id)].frame; }
    std::string lastStep() { return state().undoSteps().empty() ? "" : state().undoSteps().back().name; }
    std::size_t steps() { return state().undoSteps().size(); }

    std::unique_ptr<GridController> grid;
    std::unique_ptr<BoardCanvasModel> canvas;
    std::unique_ptr<BoardCanvasView> view;
};

// A key press on the canvas view: the Qt key, the text it types and its place (xkb key code).
inline void key(BoardCanvasView& view, int qtKey, const QString& text, Qt::KeyboardModifiers modifiers = {},
                quint32 place = 0, bool repeat = false, QEvent::Type type = QEvent::KeyPress) {
    QKeyEvent event(type, qtKey, modifiers, place, 0, 0, text, repeat);
    QCoreApplication::sendEvent(&view, &event);
}

} // namespace roza
