#pragma once

// A board of generated things for the canvas benchmarks.

#include "base/Digest.h"
#include "base/Files.h"
#include "boards/CanvasViews.h"
#include "library/LibraryLine.h"
#include "library/Manifest.h"
#include "library/ManifestText.h"
#include "model/AppModel.h"
#include "prefs/Prefs.h"
#include "support/QtApp.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Grid/GridController.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace roza {

// A library with a board "Wall" whose canvas holds `count` notes, texts, shapes and marks in a grid
// of cells (130 points, 50 a row unless asked otherwise), and a window model over it.
struct CanvasBoard {
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("roza-bench-canvas-" + uuidString());
    std::unique_ptr<AppModel> model;
    std::unique_ptr<GridController> grid;
    std::unique_ptr<BoardCanvasModel> canvas;

    explicit CanvasBoard(int count, int columns = 50, double cell = 130) {
        qtApp();
        CanvasViews::forgetAll();
        std::filesystem::create_directories(home / "lib");
        writeReplacing(home / "prefs.json", "{}");
        Manifest manifest;
        manifest.folders = {"Wall"};
        std::ofstream(home / "lib" / "library.json") << manifestText(manifest, true);
        std::vector<BoardCanvas::Thing> things;
        things.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            const double x = (i % columns) * cell, y = (i / columns) * cell;
            switch (i % 4) {
            case 0:
                things.push_back(BoardCanvas::noteThing("gold", "A note with a few words on it", {x, y, 110, 100}));
                break;
            case 1:
                things.push_back(BoardCanvas::textThing("small", "A title", {x, y, 110, 24}));
                break;
            case 2:
                things.push_back(BoardCanvas::shapeThing(i % 8 == 2 ? "circle" : "box", "Shape", {x, y, 110, 80}));
                break;
            default: {
                BoardCanvas::Thing pen = BoardCanvas::penThing({}, "marker");
                BoardCanvas::setPenPoints(pen, {{x, y}, {x + 40, y + 40}, {x + 80, y + 10}, {x + 110, y + 60}});
                things.push_back(std::move(pen));
            }
            }
        }
        {
            LibraryLine::Guard line(home / "lib", LibraryLine::Scope::canvas);
            BoardCanvas::writeFile(home / "lib", "Wall", things, {});
        }
        model = std::make_unique<AppModel>(Prefs::open(home / "prefs.json"));
        model->setReading(LibraryReading(home / "lib", manifest, {}));
        grid = std::make_unique<GridController>();
        grid->model = model.get();
        canvas = std::make_unique<BoardCanvasModel>("Wall", home / "lib", true);
        canvas->setCamera(0, 0, 1);
        // What the canvas screen does with the first reading: the placed list is made.
        canvas->state().placeArrivals(std::vector<LibraryItem>{});
    }
    ~CanvasBoard() {
        canvas.reset();
        grid.reset();
        model.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

} // namespace roza
