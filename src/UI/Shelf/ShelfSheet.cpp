#include "UI/Shelf/ShelfSheet.h"

#include "kit/design/Colours.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/OverlaySnapshot.h"
#include "kit/StateSheet.h"
#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/plain/ShelfPlace.h"
#include "UI/Shelf/ShelfActions.h"
#include "UI/Shelf/ShelfPanel.h"

#include <QPainter>

#include <functional>
#include <memory>
#include <vector>

namespace roza::ShelfSheet {

namespace {

constexpr double viewHeight = 332; // the card and the toast under it

std::shared_ptr<const Picture::Pixels> pixelsOf(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    auto pixels = std::make_shared<Picture::Pixels>();
    pixels->width = rgb.width();
    pixels->height = rgb.height();
    pixels->bands = 3;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = rgb.constScanLine(y);
        pixels->data.insert(pixels->data.end(), row, row + rgb.width() * 3);
    }
    return pixels;
}

// A model of the sheet's own: its thumbnails come at once, its timers and its send wait to be run
// by hand, so each state is stepped to exactly.
struct Staged {
    std::vector<std::pair<double, std::function<void()>>> timers;
    std::function<void(std::size_t, std::size_t, bool)> progress;
    std::function<void(ShelfSend::Tally)> done;
    bool writable = true;
    std::unique_ptr<ShelfModel> model;

    explicit Staged(const std::shared_ptr<const Picture::Pixels>& picture) {
        ShelfModel::Services services;
        services.after = [this](double seconds, std::function<void()> work) {
            timers.emplace_back(seconds, std::move(work));
        };
        services.now = [] { return 0.0; };
        services.library = [this]() -> std::optional<std::filesystem::path> {
            if (!writable) return std::nullopt;
            return std::filesystem::path("/sheet/library");
        };
        services.drawThumb = [picture](const std::string&,
                                       std::function<void(std::shared_ptr<const Picture::Pixels>)> d) { d(picture); };
        services.importRun = [this](std::vector<ShelfDrop>, std::vector<ShelfSend::Range>, std::filesystem::path,
                                    std::optional<std::string>, std::function<void(std::size_t, std::size_t, bool)> p,
                                    std::function<void(ShelfSend::Tally)> d) {
            progress = std::move(p);
            done = std::move(d);
        };
        model = std::make_unique<ShelfModel>(std::move(services));
    }
    Staged& files(const std::vector<std::string>& names) {
        ShelfDrop drop;
        for (const auto& name : names) drop.paths.push_back("/sheet/" + name);
        model->takeDrop(drop);
        return *this;
    }
    // Runs the timers that fall due within `seconds` of being set, in the order they were set.
    void runTimers(double seconds) {
        auto due = std::move(timers);
        timers.clear();
        for (auto& [after, work] : due)
            if (after <= seconds) work();
    }
};

struct State {
    std::string label;
    std::unique_ptr<Staged> staged;
    bool menu = false; // the actions menu of the shelf, open
};

std::vector<State> states() {
    const auto picture = pixelsOf(OverlaySnapshot::samplePicture());
    const auto make = [&] { return std::make_unique<Staged>(picture); };
    std::vector<State> all;
    all.push_back({"Empty", make()});
    auto hover = make();
    hover->model->dragEntered();
    all.push_back({"A drag over it", std::move(hover)});
    auto one = make();
    one->files({"poster.png"});
    all.push_back({"One picture", std::move(one)});
    auto three = make();
    three->files({"a.png", "b.jpg", "notes.pdf"});
    all.push_back({"Three things", std::move(three)});
    auto six = make();
    six->files({"1.png", "2.png", "3.png", "4.png", "5.png", "6.png"});
    all.push_back({"Six, four on the pile", std::move(six)});
    auto repeat = make();
    repeat->files({"poster.png"}).files({"poster.png"});
    all.push_back({"Already on the shelf", std::move(repeat)});
    auto over = make();
    over->files({"a.png", "b.png"});
    over->model->dragEntered();
    all.push_back({"A drag over what it holds", std::move(over)});
    auto sending = make();
    sending->files({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png", "h.png"});
    sending->model->send(std::nullopt);
    sending->runTimers(0.2);
    if (sending->progress) sending->progress(1, 4, true);
    all.push_back({"Sending", std::move(sending)});
    auto sent = make();
    sent->files({"a.png"});
    sent->model->send(std::nullopt);
    sent->runTimers(0.2);
    LibraryItem item;
    item.id = "x";
    if (sent->done) sent->done({{{ShelfSend::Outcome::Kind::saved, {item}, {}, {}}}});
    sent->runTimers(1);
    all.push_back({"Sent", std::move(sent)});
    auto refused = make();
    refused->writable = false;
    refused->files({"a.png"});
    refused->model->send(std::nullopt);
    all.push_back({"Library read-only", std::move(refused)});
    auto partly = make();
    partly->files({"a.png", "notes.txt"});
    partly->model->send(std::nullopt);
    if (partly->done)
        partly->done({{{ShelfSend::Outcome::Kind::saved, {item}, {}, {}},
                       ShelfSend::Outcome::failedWith("Couldn't import that .txt file")}});
    partly->runTimers(1); // "Sent" for what went in
    partly->runTimers(1); // then what failed stays, with why
    all.push_back({"One file left behind", std::move(partly)});
    auto menu = make();
    menu->files({"a.png", "b.png"});
    all.push_back({"Its actions menu", std::move(menu), true});
    return all;
}

} // namespace

void render(const QString& path) {
    const std::vector<State> all = states();
    std::vector<std::string> labels;
    for (const State& state : all) labels.push_back(state.label);
    StateSheet::Grid grid;
    grid.perRow = 6;
    grid.cellWidth = ShelfPlace::cardWidth;
    grid.pictureHeight = viewHeight;
    grid.background = &Colours::gray4;
    StateSheet sheet(grid, std::move(labels), [&all](QPainter& painter, std::size_t index, const QRectF& picture) {
        if (all[index].menu) {
            // The card as the menu opens it, at rest.
            MenuLevel level(ShelfActions::menuEntries(*all[index].staged->model), 0, nullptr, 216, 300);
            level.cardFrame = QRectF(0, 0, level.width(), level.layout().height);
            level.setShown(true, MenuLevel::glide, 0);
            MenuPanel::paintCard(painter, level, picture.topLeft(), FrameClock::now() + 60);
            return;
        }
        // The card sits at the panel's (40, 8); move it to the picture's top left.
        const QRectF card = ShelfPanel::cardRect();
        painter.translate(picture.left() - card.left(), picture.top() - card.top());
        ShelfPanel::paintShelf(painter, *all[index].staged->model, true);
    });
    sheet.render(path, "shelf sheet");
}

} // namespace roza::ShelfSheet
