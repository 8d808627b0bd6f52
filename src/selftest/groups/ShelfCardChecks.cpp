// The "shelf" group, its last three scenarios: the card's place, size and look; a real shelf model
// taking drops over a copy of the edge library without any window; and sending what it holds into
// that library, onto a board, with repeats and drops that carry nothing to save.

#include "selftest/groups/ShelfCardChecks.h"
#include "kit/design/Appearance.h"
#include "kit/design/Colours.h"
#include "library/LibraryReading.h"
#include "selftest/ColourIn.h"
#include "selftest/DragFixtures.h"
#include "selftest/Fixtures.h"
#include "selftest/SelfTest.h"
#include "UI/Shelf/plain/ShelfOut.h"
#include "UI/Shelf/plain/ShelfPlace.h"
#include "UI/Shelf/Shelf.h"
#include "UI/Shelf/ShelfPanel.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace roza::SelfTest {

namespace {

namespace fs = std::filesystem;
using Phase = ShelfModel::Phase;

// A drag as the shelf's card takes it when it is dropped there.
ShelfDrop shelfDropOf(const DropRead& read) {
    // The two other parts of the snapshot stay empty, so the shelf's own conversion works from the
    // read alone, by the same ShelfPanel::shelfDrop the panel offers.
    return ShelfPanel::shelfDrop(DropSnapshot{read, std::nullopt, std::nullopt});
}
ShelfDrop fileDrop(const std::vector<fs::path>& files) { return shelfDropOf(fileDragRead(files)); }
ShelfDrop uriDrop(const std::string& address) { return shelfDropOf(uriDragRead(address)); }

// Binary mode keeps the PNG bytes as they are, and trunc replaces whatever the file held before.
void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The card's place for a pointer on the 1512 × 944 test screen, in its own upward coordinates.
NotchRules::Frame cardFor(double x, double y) { return ShelfPlace::place(x, y, {0, 0, 1512, 944}).card; }

void placeAndLookChecks() {
    check("shelf: an empty one goes 0.8 s after a drag ends elsewhere", Shelf::emptyStays == 0.8);
    // Worked through: 700 - 232 / 2 = 584 for the left edge. The top is 500 + 24 = 524 and y grows
    // upward, so the bottom is 524 - 276 = 248.
    const NotchRules::Frame middle = cardFor(700, 500);
    check("shelf: the approved 232 × 276 card, centred on the pointer, its top 24 above it",
          middle == NotchRules::Frame{584, 248, 232, 276});
    // Unclamped, the first card would start at x -96 with its top at 954. It is held at x 8 and y
    // 944 - 8 - 276 = 660. The second stops at x 1512 - 8 - 232 = 1272 and y 8.
    const NotchRules::Frame topLeft = cardFor(20, 930), bottomRight = cardFor(1510, 10);
    check("shelf: the card kept 8 inside the screen",
          topLeft == NotchRules::Frame{8, 660, 232, 276} && bottomRight.x == 1272 && bottomRight.y == 8);
    // The window is the card plus 40 on either side (232 + 80 = 312) and 8 above. Its height of
    // 360 leaves 360 - 276 - 8 = 76 below, so here y is 248 + 276 + 8 - 360 = 172.
    const NotchRules::Frame window = ShelfPlace::place(700, 500, {0, 0, 1512, 944}).panel;
    check("shelf: its window holds the card with room for the wide shadow round it",
          window.x + 40 == 584 && window.y + window.height - 8 == 524 && window.width == 312 &&
              window == NotchRules::Frame{middle.x - 40, middle.y + middle.height + 8 - 360, 312, 360});

    // Each token read as drawn in either appearance, its components rounded to three decimals.
    const auto light = [](const ColourToken& token) { return colourIn(token, Appearance::light); };
    const auto dark = [](const ColourToken& token) { return colourIn(token, Appearance::dark); };
    check("shelf: dark Mac, white words; light Mac, dark words",
          dark(Colours::shelfLabel) == std::array<double, 4>{1, 1, 1, 0.95} && light(Colours::shelfLabel)[kRed] < 0.2);
    check("shelf: the Send pill is a quiet grey, not blue, on both Macs",
          light(Colours::shelfBorder)[kAlpha] == 0.08 && dark(Colours::shelfBorder)[kAlpha] == 0.12 &&
              light(Colours::shelfText)[kRed] < 0.3);
    check("shelf: the drop glow is a soft tint, not a flat box",
          light(Colours::shelfGlowFill)[kAlpha] == 0.08 && dark(Colours::shelfGlowFill)[kAlpha] == 0.12);

    // The program set dark, the desktop light: the panel draws in the desktop's light.
    const std::optional<Appearance> kept = Appearances::applicationOwn();
    Appearances::setApplicationOwn(Appearance::dark);
    {
        // The panel refers to the model, so the model is declared first and outlives it.
        ShelfModel model(ShelfModel::Services{});
        ShelfPanel panel(model, nullptr);
        panel.setAppearance(Appearance::light);
        bool lightWords = false;
        {
            // The token is resolved inside this scope, in the panel's appearance. Dark gives the
            // label a red of 1 and light one below 0.2, so the comparison tells which of the two
            // was used.
            DrawingAppearance scope(panel.appearance());
            lightWords = Colours::shelfLabel.color().redF() < 0.2;
        }
        const Qt::WindowFlags flags = panel.windowFlags();
        check("shelf: its window takes the Mac's look even when Roza is dark",
              lightWords && flags.testFlag(Qt::WindowStaysOnTopHint) && flags.testFlag(Qt::WindowDoesNotAcceptFocus));
        // Nothing can blur other programs' windows here: the card draws its own fill and its own
        // rim inside a translucent window without the window system's shadow (or, on a desktop
        // without a compositor, an opaque window shaped to what it draws).
        check("shelf: the Mac's own glass behind the card, with its own wide shadow, not the window's (D196)",
              (panel.testAttribute(Qt::WA_TranslucentBackground) || panel.shaped()) &&
                  flags.testFlag(Qt::FramelessWindowHint) && ShelfPanel::cardRect().size() == QSizeF(232, 276) &&
                  panel.size() == QSize(312, 360));
    }
    Appearances::setApplicationOwn(kept);
}

// The state both scenarios share. The model's services hold references into this struct, so it
// must stay where it is while the model lives. The model is declared last and is therefore
// destroyed before the members those services read.
struct Staging {
    fs::path library;
    fs::path a, b;
    // Each value the model or close() passes to the holding service, in call order.
    std::vector<bool> holdingLog;
    std::optional<fs::path> box; // the library sends go to, once put in
    std::unique_ptr<ShelfModel> model;

    // Keys in staged order, the newest last.
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const ShelfItem& item : model->staged()) out.push_back(item.key);
        return out;
    }
    // Plays Close: lets go first, then empties the model once the hide is over. The callback holds
    // only a weak hold on the model's lifetime besides the bare pointer, so if it ran after the
    // model had gone it would do nothing. With the hide service used here it runs before close()
    // returns.
    void close() {
        if (model->services().holding) model->services().holding(false);
        model->services().hide([alive = model->lifetime(), m = model.get()] {
            if (const auto live = alive.lock(); live && *live) m->reset();
        });
    }
    bool lastHolding(bool value) const { return !holdingLog.empty() && holdingLog.back() == value; }
};

// One continuous story on one model: each step starts from what the step before left staged, so
// steps cannot be moved or dropped alone. It begins with an empty shelf and ends with one.
void stagingChecks(Staging& s) {
    ShelfModel& m = *s.model;
    const ShelfModel::Pill resting = m.sendPill();
    check("shelf: idle says Drop files here, the pill resting", m.headline() == "Drop files here" && !resting.enabled);
    m.dragEntered();
    check("shelf: a drag over it lights the card", m.phase() == Phase::hover && m.over());
    m.dragExited();
    check("shelf: leaving goes back to idle", m.phase() == Phase::idle && !m.over());

    m.takeDrop(fileDrop({s.a, s.b}));
    const ShelfModel::Pill pill = m.sendPill();
    // The log must be exactly one true: the drag passing over earlier did not hold the shelf, and
    // two files in one drop hold it once.
    check("shelf: a drop is kept until Send to Roza, and holds the shelf up",
          m.phase() == Phase::staged && m.staged().size() == 2 && pill.title == "Send to Roza" && pill.active &&
              pill.enabled && s.holdingLog == std::vector<bool>{true} && m.headline() == "2 images" &&
              ShelfModel::countText(3, false) == "3 items");
    // This must come before any wait that runs events, since the pictures arrive during such a
    // wait and the pointer would no longer be null.
    check("shelf: the drop answers before any picture is drawn", m.firstThumb() == nullptr);
    const bool drawn = waitRunningEvents([&] { return allThumbsDrawn(m); });
    check("shelf: both pictures of the pile are drawn, after the drop", drawn && m.pileItems().size() == 2);
    m.takeDrop(fileDrop({s.a}));
    check("shelf: the same file again is named, not added",
          m.staged().size() == 2 && m.toast() == std::string(ShelfModel::alreadyOnShelf));

    const std::string x = "https://images.example.com/x.jpg";
    m.takeDrop(uriDrop(x));
    m.takeDrop(uriDrop(x));
    check("shelf: a web drag is one item, matched by its first address",
          m.staged().size() == 3 && m.staged().back().key == "web:" + x);
    // Index 2 is the web item and index 0 is a.png, the order they were dropped in.
    const auto third = ShelfOut::pasteboardObject(m.staged()[2]);
    const auto first = ShelfOut::pasteboardObject(m.staged()[0]);
    check("shelf: a drag out takes the link to its address",
          third && third->kind == ShelfOut::Object::Kind::address && third->value == x && first &&
              first->kind == ShelfOut::Object::Kind::file && first->value == s.a.string());

    // The keys are worked out afresh from path and file facts, as the model does for a drop, so
    // the files must not be rewritten between the drop and here.
    const std::string keyA = ShelfModel::fileKey(s.a.string(), ShelfModel::FileFacts::of(s.a.string()));
    const std::string keyB = ShelfModel::fileKey(s.b.string(), ShelfModel::FileFacts::of(s.b.string()));
    // The newest is the web item, so a and b remain. Removing b by key then leaves a, and removing
    // a empties the shelf.
    m.removeNewest();
    check("shelf: ⌫ takes off the newest",
          m.staged().size() == 2 && m.staged().back().key == keyB && m.phase() == Phase::staged);
    m.remove({keyB});
    check("shelf: what a drag out took leaves the shelf", s.keys() == std::vector<std::string>{keyA});
    check("shelf: up to four fanned, none hidden", m.moreCount() == 0);
    m.remove({keyA});
    check("shelf: the last one gone, it lets go and rests",
          m.staged().empty() && m.phase() == Phase::idle && s.lastHolding(false));
    m.takeDrop(fileDrop({s.a}));
    s.close();
    check("shelf: Close lets go and empties it",
          m.staged().empty() && m.phase() == Phase::idle && s.lastHolding(false));

    // Closed with no events run in between, so b's picture may still be in the making. The pause
    // gives it time to finish, and its late answer must not reach the shelf, which then holds a
    // alone.
    m.takeDrop(fileDrop({s.b}));
    s.close();
    sleepFor(300);
    m.takeDrop(fileDrop({s.a}));
    const bool thumb = waitRunningEvents([&] { return m.firstThumb() != nullptr; });
    check("shelf: a picture still drawing when the shelf closes is let go",
          thumb && m.staged().size() == 1 && m.staged()[0].key == keyA);
    // Leaves the shelf empty for sendingChecks.
    s.close();
}

// Also one story in order: the repeat near the end needs a.png saved by the earlier send, and the
// refusal needs the library box still empty.
void sendingChecks(Staging& s) {
    ShelfModel& m = *s.model;
    m.takeDrop(fileDrop({s.a}));
    // The library service answers with nothing while s.box is empty, and that is what makes this
    // send fail.
    m.send(std::nullopt);
    check("shelf: on the owner's library Send is refused, in words (D109)",
          m.phase() == Phase::failed && m.headline() == std::string(ShelfModel::readOnly));

    m.reset();
    // The service reads s.box on each call, so the same model can send from here on.
    s.box = s.library;
    m.takeDrop(fileDrop({s.a, s.b}));
    m.send(std::nullopt);
    // Read before events run, while the import cannot yet have reported progress.
    check("shelf: Send says Sending, the ring at nought",
          m.phase() == Phase::importing && m.sendPill().title == "Sending" && m.progress() == 0);
    const bool sent = waitRunningEvents([&] { return m.phase() == Phase::done; });
    const std::vector<std::string> ab = titlesOf(savedAB(libraryItems(s.library)));
    check("shelf: then Sent once the ring is full, with both saved, in drop order",
          sent && m.sendPill().title == "Sent" && m.progress() == 1 && ab == std::vector<std::string>{"a", "b"});
    // Sent passes by itself after a while. It is waited out so that the change does not fall into
    // the next scenario.
    waitRunningEvents([&] { return m.phase() != Phase::done; });

    const std::vector<std::string> boards = LibraryReading(s.library).manifest().folders;
    if (boards.empty()) {
        check("shelf: the fixture has a board to send to", false);
    } else {
        // A new size and shade make c.png differ from a and b, already saved. A repeat would go
        // back to staged and the wait for done would fail.
        const fs::path c = s.library / "desk" / "c.png";
        writeFile(c, makeGreyPNG(24, 24, 0.4));
        m.reset();
        m.takeDrop(fileDrop({c}));
        m.send(boards.front());
        const bool done = waitRunningEvents([&] { return m.phase() == Phase::done; });
        bool onBoard = false;
        for (const LibraryItem& item : libraryItems(s.library))
            if (item.title == "c") {
                onBoard = item.folder == boards.front();
                break;
            }
        check("shelf: sent to a board, it lands in that board", done && onBoard);
        waitRunningEvents([&] { return m.phase() != Phase::done; });
    }

    // Grouped by neighbours: a and b make a batch of 2, the address one of 1, and the last a
    // another of 1, because the web drag stands between it and the first two.
    std::vector<std::size_t> sizes;
    for (const ShelfSend::Range& batch : ShelfModel::groups(
             {fileDrop({s.a}), fileDrop({s.b}), uriDrop("https://second.example.com/1"), fileDrop({s.a})}))
        sizes.push_back(batch.count);
    check("shelf: files that follow one another go together, a web drag on its own",
          sizes == std::vector<std::size_t>{2, 1, 1});

    m.reset();
    m.takeDrop(fileDrop({s.a}));
    m.send(std::nullopt);
    // Staged is also the phase before a send, but send() has moved on to importing by the time it
    // returns, so this waits for the way back.
    const bool back = waitRunningEvents([&] { return m.phase() == Phase::staged; });
    std::error_code error;
    // A pending folder that does not exist counts as empty too.
    const bool pendingEmpty = !fs::exists(s.library / "pending", error) || fs::is_empty(s.library / "pending", error);
    check("shelf: sending a repeat says Already in Roza, keeps it staged and lets the held copy go",
          back && m.toast() == std::string(ShelfModel::alreadyInRoza) && m.staged().size() == 1 && pendingEmpty);

    m.reset();
    // Only a type is named, with no path, address or text. The drop is still taken, and the
    // failure comes when it is sent.
    ShelfDrop figma;
    figma.types = {"com.figma.shape"};
    m.takeDrop(figma);
    m.send(std::nullopt);
    const bool failed = waitRunningEvents([&] { return m.phase() == Phase::failed; });
    check("shelf: a drop with nothing to save says why", failed && m.headline() == "Nothing to save in that drag");
}

} // namespace

// The place and look checks need no library, so they run even when the fixture cannot be copied.
// Everything after works in a throw-away copy.
bool shelfCardChecks() {
    placeAndLookChecks();

    const auto copy = copyEdgeLibrary("shelf");
    if (!copy) {
        check("shelf: the edge fixture copies", false);
        return false;
    }
    Staging s;
    s.library = *copy;
    std::error_code ignored;
    // The desk lies inside the copy, so removing the library at the end takes the dropped files
    // with it.
    fs::create_directories(s.library / "desk", ignored);
    s.a = s.library / "desk" / "a.png";
    s.b = s.library / "desk" / "b.png";
    // The two pictures differ in shape and shade, so neither is taken for a repeat of the other.
    writeFile(s.a, makeGreyPNG(30, 20, 0.2));
    writeFile(s.b, makeGreyPNG(20, 30, 0.7));
    // The shelf's real services, with three replaced: holding is logged, the library comes from
    // s.box, and hiding has no window to wait for, so it runs its callback at once. The rest, the
    // import among them, stay real.
    ShelfModel::Services services = Shelf::services();
    services.holding = [&s](bool held) { s.holdingLog.push_back(held); };
    services.library = [&s] { return s.box; };
    services.hide = [](std::function<void()> then) {
        if (then) then();
    };
    s.model = std::make_unique<ShelfModel>(std::move(services));

    stagingChecks(s);
    sendingChecks(s);
    // The model goes before its library folder does, so it does not outlive the files it works on.
    s.model.reset();
    removeQuietly(s.library);
    return true;
}

} // namespace roza::SelfTest
