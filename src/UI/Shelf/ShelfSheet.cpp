#include "UI/Shelf/ShelfSheet.h"

#include "desktop/DesktopAppearance.h"
#include "desktop/PictureFile.h"
#include "desktop/RunEnd.h"
#include "kit/design/Colours.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/OverlaySnapshot.h"
#include "kit/StateSheet.h"
#include "UI/Shelf/plain/ShelfModel.h"
#include "UI/Shelf/plain/ShelfPlace.h"
#include "UI/Shelf/ShelfActions.h"
#include "UI/Shelf/ShelfPanel.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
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
        services.boards = [] { return std::vector<std::string>{"Brand", "Web"}; };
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

// A cell's model, owned with the sheet's model that drives it.
std::shared_ptr<ShelfModel> held(std::shared_ptr<Staged> staged) {
    ShelfModel* model = staged->model.get();
    return {std::move(staged), model};
}

} // namespace

std::vector<Cell> cells() {
    const auto picture = pixelsOf(OverlaySnapshot::samplePicture());
    const auto make = [&] { return std::make_shared<Staged>(picture); };
    const std::vector<std::string> threeFiles{"a.png", "b.png", "c.png"};
    LibraryItem item;
    item.id = "x";
    const ShelfSend::Outcome saved{ShelfSend::Outcome::Kind::saved, {item}, {}, {}};
    ShelfDrop link;
    link.uris = {"https://example.com/page"};
    std::vector<Cell> all;
    all.push_back({"Idle", held(make())});
    auto hover = make();
    hover->model->dragEntered();
    all.push_back({"Drag over", held(hover)});
    auto one = make();
    one->files({"shot.png"});
    all.push_back({"Holding 1", held(one)});
    auto three = make();
    three->files(threeFiles);
    all.push_back({"Holding 3, fanned", held(three)});
    auto many = make();
    std::vector<std::string> twentyFour;
    for (int n = 0; n < 24; ++n) twentyFour.push_back("m" + std::to_string(n) + ".png");
    many->files(twentyFour);
    all.push_back({"Holding 24: +20", held(many)});
    auto overHeld = make();
    overHeld->files(threeFiles);
    overHeld->model->dragEntered();
    all.push_back({"Drag over a held shelf", held(overHeld)});
    // The third of five chunks saved (chunks count from 0): 60 % of the ring, which is up.
    auto sending = make();
    sending->files(threeFiles);
    sending->model->send(std::nullopt);
    sending->runTimers(0.2);
    if (sending->progress) sending->progress(2, 5, true);
    all.push_back({"Sending, 60 %", held(sending)});
    auto sent = make();
    sent->files(threeFiles);
    sent->model->send(std::nullopt);
    sent->runTimers(0.2);
    if (sent->done) sent->done({{saved, saved, saved}});
    sent->runTimers(1);
    all.push_back({"Sent", held(sent)});
    // A failed send keeps what it could not save on the shelf, to send again or drag out, and nothing
    // reaches the failed phase with the shelf empty: the cell shows the link that failed in its pile.
    auto failed = make();
    failed->model->takeDrop(link);
    failed->model->send(std::nullopt);
    if (failed->done) failed->done({{ShelfSend::Outcome::failedWith("Couldn't get that picture")}});
    all.push_back({"Failed", held(failed)});
    auto repeat = make();
    repeat->files({"shot.png"}).files({"shot.png"});
    all.push_back({"Repeat", held(repeat)});
    auto known = make();
    known->model->takeDrop(link);
    known->model->send(std::nullopt);
    if (known->done) known->done({{{ShelfSend::Outcome::Kind::already, {}, {}, {}}}});
    all.push_back({"A link", held(known)});
    auto menu = make();
    menu->files(threeFiles);
    all.push_back({"Actions menu (the chevron)", held(menu), true});
    return all;
}

void render(const QString& path) {
    const std::vector<Cell> all = cells();
    std::vector<std::string> labels;
    for (const Cell& cell : all) labels.push_back(cell.label);
    StateSheet::Grid grid;
    grid.perRow = 6;
    grid.cellWidth = ShelfPlace::cardWidth;
    // The caption is 24 points high, its card right under it: a cell every 252 by 376 points.
    grid.labelHeight = 24;
    grid.labelGap = 0;
    grid.pictureHeight = viewHeight;
    grid.backdrop = OverlaySnapshot::drawDeskBackdrop;
    grid.labelColour = &Colours::gray0;
    // The shelf floats over other programs' windows, so it follows the desktop's look, not the program's.
    const bool dark = macAppearanceIsDark();
    grid.appearance = dark ? Appearance::dark : Appearance::light;
    // The actions menu's card at rest, and where the shelf's card is moved to: its panel's (40, 8) goes to
    // the picture's top left.
    const auto menuOf = [&all](std::size_t index) {
        auto level = std::make_shared<MenuLevel>(ShelfActions::menuEntries(*all[index].model), 0, nullptr, 216, 300);
        level->cardFrame = QRectF(0, 0, level->width(), level->layout().height);
        level->setShown(true, MenuLevel::glide, 0);
        return level;
    };
    const auto cardShift = [](const QRectF& picture) { return picture.topLeft() - ShelfPanel::cardRect().topLeft(); };
    StateSheet sheet(
        grid, std::move(labels),
        [&](QPainter& painter, std::size_t index, const QRectF& picture) {
            if (all[index].menu) {
                MenuPanel::paintCard(painter, *menuOf(index), picture.topLeft(), FrameClock::now() + 60);
                return;
            }
            painter.translate(cardShift(picture));
            ShelfPanel::paintShelf(painter, *all[index].model, true);
        },
        [&](std::size_t index, const QRectF& picture) {
            if (all[index].menu) return MenuPanel::partsOf(*menuOf(index), picture.topLeft());
            std::vector<PaintedPart> parts = ShelfPanel::partsOf(*all[index].model);
            for (PaintedPart& part : parts) part.frame.translate(cardShift(picture));
            return parts;
        });
    // Every state has a model of its own, and so has the menu's cell.
    const std::size_t phases = std::count_if(all.begin(), all.end(), [](const Cell& cell) { return !cell.menu; });
    writePicture(sheet.picture(), path); // a picture that cannot be written is missing; the line still says where
    // "desktop" names whose look it follows: this computer's, not a Mac's.
    RunEnd::endWith(std::string("[snapshot] shelf sheet, desktop ") + (dark ? "dark" : "light") + ", " +
                    std::to_string(phases) + " phases, " + std::to_string(all.size()) + " cards → " +
                    path.toStdString());
}

} // namespace roza::ShelfSheet
