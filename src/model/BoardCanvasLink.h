#pragma once

// What the window model knows of an open board's canvas model. The model itself (a QObject of the
// canvas area, UI/Canvas/BoardCanvasModel) is made through `make`, which the canvas area installs at
// start; the window model keeps the one open model, reloads it, saves it and drops it as the route
// moves.

#include "boards/BoardCanvas.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace roza {

class BoardCanvasLink {
public:
    virtual ~BoardCanvasLink() = default;
    virtual const std::string& board() const = 0;
    virtual const std::filesystem::path& root() const = 0;
    // Reads the canvas file again when another writer changed it.
    virtual void reloadFromDisk() = 0;
    // Ends text editing in the view and hands the changes to the write queue without waiting.
    virtual void leave() = 0;
    // The same, then waits (at most `most`) until the write is on disk; whether it is.
    virtual bool saveAndWait(std::chrono::milliseconds most) = 0;
    // Whether the board shows as a grid or as its canvas, and switching it.
    virtual BoardCanvas::Mode mode() const = 0;
    virtual void setMode(BoardCanvas::Mode mode) = 0;
    // Called after each change of the board's mode.
    virtual void setOnMode(std::function<void(BoardCanvas::Mode)> onMode) = 0;

    using Maker = std::function<std::unique_ptr<BoardCanvasLink>(const std::string& board,
                                                                 const std::filesystem::path& root, bool canWrite)>;
    // Installed once at start by the canvas area; without it no board opens a canvas model.
    static Maker& make() {
        static Maker maker;
        return maker;
    }
};

} // namespace roza
