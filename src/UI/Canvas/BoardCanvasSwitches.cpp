// The canvas check switches: environment values that scripted checks and snapshot runs set before
// starting the program, read once per view as soon as its camera is placed on a canvas with things.

#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "UI/Canvas/BoardCanvasModel.h"
#include "UI/Canvas/BoardCanvasView.h"

#include <QTimer>

namespace roza {

namespace {

// Only these names are copied into the table that runCheckSwitches reads. A switch handled there
// but not listed here would look unset.
constexpr const char* kSwitches[] = {"ROZA_CANVAS_ZOOM", "ROZA_CANVAS_LIVE",  "ROZA_GRID_PICK",
                                     "ROZA_CANVAS_PICK", "ROZA_CANVAS_PROBE", "ROZA_CANVAS_EXPORT"};

std::optional<std::string> in(const EnvironmentTable& environment, const char* name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// The size test comes first because the subtraction would wrap for a text shorter than the ending.
// Case counts: "board.PDF" does not match ".pdf" and is exported as PNG.
bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::function<void(BoardCanvasView&)> BoardCanvasView::liveProbe;

void BoardCanvasView::startSwitches() {
    // The flag is set only after all these conditions hold, so layoutPass and modelChanged can
    // call this again and again until the camera stands and something is placed.
    if (demoDone_ || gone_ || !cameraPlaced_ || model_.state().placed().empty()) return;
    demoDone_ = true;
    EnvironmentTable environment;
    for (const char* name : kSwitches)
        if (auto value = Environment::value(name)) environment[name] = *value;
    if (environment.empty()) return;
    QPointer<BoardCanvasView> self(this);
    // Queued so that the layout or model change that led here finishes first. The view may be
    // destroyed or lose its model before the event loop gets to it, hence both tests.
    QTimer::singleShot(0, this, [self, environment] {
        if (self && !self->gone_) self->runCheckSwitches(environment);
    });
}

void BoardCanvasView::runCheckSwitches(const EnvironmentTable& environment) {
    const QPointF middle(width() / 2.0, height() / 2.0);
    // Keeps the canvas point at the middle of the view where it is. With the middle at 400, offset
    // 100 and zoom 1, going to zoom 2 gives 400 - 300 * 2 = -200, and canvas point 300 still lands
    // on 400.
    auto zoomed = [&](double value) {
        CanvasCamera next = camera_;
        const double z = CanvasCamera::clampZoom(value);
        next.offset = {middle.x() - (middle.x() - camera_.offset.x) / camera_.zoom * z,
                       middle.y() - (middle.y() - camera_.offset.y) / camera_.zoom * z};
        next.zoom = z;
        return next;
    };
    if (const auto zoom = numberIn(in(environment, "ROZA_CANVAS_ZOOM"))) {
        camera_ = zoomed(*zoom);
        if (model_.isFitted()) model_.setFittedNow(false);
        settleCamera();
    }
    if (const auto live = numberIn(in(environment, "ROZA_CANVAS_LIVE"))) {
        // As during a pinch: the things stay laid out at the old zoom, drawn scaled.
        camera_ = zoomed(*live);
        applyCurrentCamera();
    }
    const auto& placed = model_.state().placed();
    // Takes the first things in placed order, where the sections come first, so they count too. A
    // count above the number of things picks them all.
    if (const auto count = integerIn(in(environment, "ROZA_GRID_PICK")); count && *count >= 1) {
        std::set<std::string> ids;
        for (std::size_t i = 0; i < placed.size() && i < std::size_t(*count); ++i) ids.insert(placed[i].thing);
        setPicked(ids);
    }
    if (const auto list = in(environment, "ROZA_CANVAS_PICK")) {
        std::set<std::string> ids;
        std::size_t start = 0;
        // Running up to and including the size lets the last piece end at the end of the text.
        // Empty pieces are dropped: "a,,b" gives a and b, and a list without ids clears the picks.
        // Spaces are not trimmed.
        while (start <= list->size()) {
            const std::size_t comma = std::min(list->find(',', start), list->size());
            if (comma > start) ids.insert(list->substr(start, comma - start));
            start = comma + 1;
        }
        setPicked(ids);
    }
    if (in(environment, "ROZA_CANVAS_PROBE") == std::optional<std::string>("1") && liveProbe) liveProbe(*this);
    // Stays the last switch, since its early returns leave the whole method. The camera is not
    // handed to the scene.
    if (const auto path = in(environment, "ROZA_CANVAS_EXPORT")) {
        AppModel* app = grid_ ? grid_->model.data() : nullptr;
        if (!app || !app->reading()) return;
        const auto scene =
            CanvasExport::makeScene(model_.state(), std::nullopt, *app->reading(), Appearances::effective());
        if (!scene) return;
        const auto data = endsWith(*path, ".pdf") ? CanvasExport::pdfData(*scene) : CanvasExport::pngData(*scene);
        // Whole or not at all: "written" once the file stands whole under its name.
        const bool written = data && writePictureBytes(*data, QString::fromStdString(*path));
        RunEnd::say(std::string("[canvas] export ") + (written ? "written" : "failed") + ": " + *path);
    }
}

} // namespace roza
