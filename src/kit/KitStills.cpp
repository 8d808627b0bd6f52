/*
 * Builds the still pictures and keeps the table that finds them by name. Each table entry holds a
 * function that makes a fresh widget, so a still exists only once someone asks for it. KitStills
 * walks sheetOrder, looks each name up in the table and stacks the results, while snapshotView
 * makes one named still and frames it. Both read the table at the moment they run, so a still
 * handed to add must arrive before the snapshot that names it. Inside the toast and tooltip cards
 * the pieces are placed by computed coordinates, without layouts.
 */
#include "kit/KitStills.h"

#include "kit/design/Colours.h"
#include "kit/dialogs/KitDialogStill.h"
#include "kit/dialogs/KitFolderStills.h"
#include "kit/KitSheet.h"
#include "kit/menu/KitMenuStill.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/ToastView.h"
#include "kit/Tooltips.h"

#include "base/Digest.h"

#include <QPainter>

#include <algorithm>

namespace roza {

namespace {

// These two sizes go both to the StillFrame and to its ToastColumns content, and place() computes
// from them, so the card and the columns in it always agree.
constexpr double toastStillWidth = 900;
constexpr double toastStillHeight = 310;

struct CardSample {
    const char* text;
    Toasts::Tone tone;
    std::optional<std::string> actionTitle;
};

// A column of cards, centre-aligned, 8 apart; the cards' own widths hug their text.
QSize placeColumn(const std::vector<ToastCard*>& cards, double x, double bottom, double width) {
    double height = 0;
    double widest = 0;
    std::vector<QSize> sizes;
    // The first pass only measures, because neither the top of the column nor its centre line is
    // known until every card has a size.
    for (auto* card : cards) {
        sizes.push_back(card->sizeFor(width));
        height += sizes.back().height();
        widest = std::max<double>(widest, sizes.back().width());
    }
    // There is one gap fewer than there are cards. The empty check matters because size() is
    // unsigned, and 0 - 1 would wrap to a huge number.
    height += 8.0 * double(cards.empty() ? 0 : cards.size() - 1);
    // The column is built up from its bottom edge. With bottom at 286 and cards 40 and 60 high,
    // the height is 40 + 60 + 8 = 108, so the cards start at 178 and 226 and the last one ends at
    // 286.
    double y = bottom - height;
    for (size_t i = 0; i < cards.size(); ++i) {
        // A narrower card is centred on the widest one: 200 wide in a column 300 wide starts 50 to
        // the right of `x`.
        cards[i]->setGeometry(int(std::lround(x + (widest - sizes[i].width()) / 2)), int(std::lround(y)),
                              sizes[i].width(), sizes[i].height());
        y += sizes[i].height() + 8;
    }
    return {int(std::ceil(widest)), int(std::ceil(height))};
}

// The cards belong to `parent`, and the returned pointers are only for placing them. Each toast
// gets a fresh id and an action that does nothing, so a card's button is there only to be seen.
std::vector<ToastCard*> cardsOf(const std::vector<CardSample>& samples, QWidget* parent) {
    std::vector<ToastCard*> cards;
    for (const auto& sample : samples) {
        Toasts::Toast toast{uuidString(), sample.text, sample.tone, sample.actionTitle, std::nullopt, false};
        auto* card = new ToastCard(std::move(toast), &Toasts::noAction, parent);
        card->enter(false);
        cards.push_back(card);
    }
    return cards;
}

// The toast still's content: the two columns side by side, 24 apart, their bottoms on the bottom
// of the padded area.
class ToastColumns : public QWidget {
public:
    ToastColumns() {
        using Tone = Toasts::Tone;
        left_ = cardsOf({{"Saved to All", Tone::success, std::nullopt},
                         {"Library moved. You can delete the old folder.", Tone::info, "Open"},
                         {"Moved to Trash", Tone::quiet, "Undo"},
                         {"Exported 5 items", Tone::success, "Show in Folder"}},
                        this);
        right_ = cardsOf({{"Couldn't copy", Tone::error, "Got it"},
                          {"Importing…", Tone::info, std::nullopt},
                          {"Couldn't export 1 of 5", Tone::error, "Try again"}},
                         this);
        setFixedSize(int(toastStillWidth), int(toastStillHeight));
        place();
    }

private:
    void place() {
        // Padded 24 on every side: each column may take at most half of what is left after the gap.
        const double inner = toastStillWidth - 48;
        // With a width of 900, `inner` is 852 and each column is offered (852 - 24) / 2 = 414.
        const double offer = (inner - 24) / 2;
        const double bottom = toastStillHeight - 24;
        // First measure both columns, then centre the pair in the padded width.
        const QSize leftSize = placeColumn(left_, 0, bottom, offer);
        const QSize rightSize = placeColumn(right_, 0, bottom, offer);
        const double pair = leftSize.width() + 24 + rightSize.width();
        // Columns 380 and 260 wide make a pair of 664, which starts at 24 + (852 - 664) / 2 = 118,
        // and the right column starts at 118 + 380 + 24 = 522. The max keeps a pair wider than the
        // padded area from starting left of the padding.
        const double start = 24 + std::max(0.0, (inner - pair) / 2);
        // The same offer as in the measuring pass gives the same sizes, so only the positions
        // change and the returned size is not needed.
        placeColumn(left_, start, bottom, offer);
        placeColumn(right_, start + leftSize.width() + 24, bottom, offer);
    }

    std::vector<ToastCard*> left_;
    std::vector<ToastCard*> right_;
};

// A still framed for its picture: padded 24 on the sidebar colour.
class SnapshotFrame : public QWidget {
public:
    explicit SnapshotFrame(QWidget* still) {
        still->setParent(this);
        still->move(24, 24);
        still->show();
        // A still without an area yet is measured by its size hint, so the frame does not shrink
        // to its padding alone.
        const QSize inner = still->size().isEmpty() ? still->sizeHint() : still->size();
        setFixedSize(inner.width() + 48, inner.height() + 48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Colours::sidebar.color());
    }
};

} // namespace

KitToastStill::KitToastStill(QWidget* parent) : QWidget(parent) {
    auto* frame = new StillFrame("Toasts: a stack, an error, and Export's (D203)", {toastStillWidth, toastStillHeight},
                                 new ToastColumns, this);
    setFixedSize(frame->size());
}

KitTooltipStill::KitTooltipStill(QWidget* parent) : QWidget(parent) {
    constexpr double width = 900, height = 110;
    auto* content = new QWidget;
    struct Sample {
        const char* text;
        std::optional<QString> shortcut;
    };
    const Sample samples[] = {{"Reload", std::nullopt},
                              {"Inspector", MenuGeometry::shortcutText(QStringLiteral("Alt+Command+I"))},
                              {"Select something first", std::nullopt}};
    const QRectF area(0, 0, width, height);
    for (int i = 0; i < 3; ++i) {
        // The buttons stand at x = 80, 340 and 600, and at y = 60 to leave room above them for the
        // bubbles.
        const QRectF button(i * 260 + 80, 60, KitIconButton::side, KitIconButton::side);
        auto* icon = new KitIconButton(i == 1 ? IconDrawing::sidebarRight() : IconDrawing::recheck(), content);
        icon->move(button.topLeft().toPoint());
        auto* bubble = new TooltipBubbleView(samples[i].text, samples[i].shortcut, content);
        // The bubble is measured from the same text and shortcut as the view that draws it. If the
        // two differed, the bubble would be placed for a size it does not have.
        const QRectF placed =
            MenuGeometry::placeAbove(button, TooltipBubble(samples[i].text, samples[i].shortcut).size(), area);
        bubble->move(int(std::lround(placed.x())), int(std::lround(placed.y())));
    }
    auto* frame = new StillFrame("Tooltips: plain and with a key chip", {width, height}, content, this);
    setFixedSize(frame->size());
}

KitStills::KitStills(QWidget* parent) : QWidget(parent) {
    int y = 0;
    int width = 0;
    for (const auto& name : KitStillTable::sheetOrder()) {
        const auto& table = KitStillTable::entries();
        const auto entry =
            std::find_if(table.begin(), table.end(), [&](const KitStillTable::Entry& e) { return e.name == name; });
        // A still that is not in this build yet leaves no gap.
        if (entry == table.end()) continue;
        QWidget* still = entry->make();
        still->setParent(this);
        // The gap goes in front of each still but the first, and only once a still was found, so a
        // skipped name adds no space. Heights of 200 and 150 put the second still at 232 and make
        // the page 382 high.
        if (!names_.empty()) y += 32;
        still->move(0, y);
        const QSize size = still->size().isEmpty() ? still->sizeHint() : still->size();
        y += size.height();
        width = std::max(width, size.width());
        names_.push_back(name);
    }
    // At least 1 by 1, so that the widget has an area even when no still was found.
    setFixedSize(std::max(width, 1), std::max(y, 1));
}

namespace KitStillTable {

// The position in this list is the rank that add sorts by. A name may stand here without an entry
// in the table, as "kit-sync" does until it is added.
const std::vector<std::string>& order() {
    static const std::vector<std::string> names = {"kit-menu",           "kit-dialog",  "kit-cloud",     "kit-drive",
                                                   "kit-toast",          "kit-tooltip", "kit-segmented", "kit-toolbar",
                                                   "kit-canvas-colours", "kit-backup",  "kit-sync"};
    return names;
}

namespace {

std::vector<Entry>& table() {
    // The starting entries must follow order(), because add looks for the first entry of a higher
    // rank and relies on the table being sorted.
    static std::vector<Entry> stills = {
        {"kit-menu", [] { return new KitMenuStill; }, true},
        {"kit-dialog", [] { return new KitDialogStill; }, true},
        {"kit-cloud", [] { return new KitCloudStill; }, false},
        {"kit-drive", [] { return new KitDriveStill; }, false},
        {"kit-toast", [] { return new KitToastStill; }, true},
        {"kit-tooltip", [] { return new KitTooltipStill; }, true},
    };
    return stills;
}

} // namespace

// This is the live table, not a copy: add can move its entries, so don't hold an iterator or a
// reference to one across a call to add.
const std::vector<Entry>& entries() { return table(); }

void add(Entry entry) {
    const auto& names = order();
    const auto rank = [&](const std::string& name) { return std::find(names.begin(), names.end(), name); };
    if (rank(entry.name) == names.end()) return;
    auto& stills = table();
    // The first still under a name wins, and a later one is dropped without its make being called.
    for (const auto& still : stills)
        if (still.name == entry.name) return;
    // With only the starting entries, "kit-backup" finds no higher rank and goes to the end. A
    // "kit-segmented" added after it then lands in front of it, so the order of the calls does not
    // matter.
    const auto at = std::find_if(stills.begin(), stills.end(),
                                 [&](const Entry& still) { return rank(still.name) > rank(entry.name); });
    stills.insert(at, std::move(entry));
}

const std::vector<std::string>& sheetOrder() {
    static const std::vector<std::string> order = {"kit-menu", "kit-tooltip", "kit-toast", "kit-dialog"};
    return order;
}

} // namespace KitStillTable

namespace Kit {

// Only the matching still is made. A name that order() knows but the table does not hold falls
// through to the sheet's stills, just like an unknown one.
QWidget* snapshotView(const std::string& name) {
    for (const auto& entry : KitStillTable::entries())
        if (entry.name == name) return new SnapshotFrame(entry.make());
    return new SnapshotFrame(new KitStills);
}

} // namespace Kit

} // namespace roza
