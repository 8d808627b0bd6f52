/*
 * Builds sample menus and paints them with the level, geometry and panel code that MenuController
 * uses for live menus, but without the controller, so no row here answers a key or a click. In the
 * still, each card is set up in the same order: make the level, place it by its laid-out size,
 * store the frame and origin, show it with a duration of 0, then light a row. Painting and the
 * accessible parts both read those same levels, so the picture and what is told about it agree.
 */
#include "kit/menu/KitMenuStill.h"

#include "kit/dialogs/Dialogs.h"
#include "kit/KitSheet.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/menu/MenuLevel.h"
#include "kit/menu/MenuPanel.h"
#include "kit/PaintedParts.h"

#include <QApplication>
#include <QPainter>

#include <cmath>
#include <memory>

namespace roza {

namespace KitMenus {

namespace {

MenuItem row(
    const QString& title, std::string_view glyph, std::function<void()> action = [] {}) {
    MenuItem item(title, std::move(action));
    // An empty name, or one that byName does not find, leaves the row without an icon.
    if (!glyph.empty())
        if (const IconDrawing* drawing = IconDrawing::byName(glyph)) item.icon = *drawing;
    return item;
}

std::function<void()> kitToast(std::string text, Toasts::Tone tone, std::optional<std::string> actionTitle,
                               double seconds) {
    // The lambda owns its text and title, because it runs when the row is chosen, after the
    // arguments of this call are gone.
    return [text = std::move(text), tone, actionTitle = std::move(actionTitle), seconds] {
        KitSection::toast(KitSection::toasts(), text, tone, actionTitle, &Toasts::noAction, seconds);
    };
}

} // namespace

// MenuCards names rows by their index in this list, counted from 0 with headings and separators
// included: "Fit" is 0, "Responsive" 1, "Fixed" 2, the separator 3 and "Sort by" 4. An entry added
// above "Sort by" means changing every 4 there.
std::vector<MenuEntry> fitSample() {
    MenuItem responsive = row("Responsive", "fit-responsive");
    responsive.isOn = true;
    MenuItem sortBy = row("Sort by", "sort");
    sortBy.value = "Newest first";
    for (const char* title : {"Newest first", "Oldest first", "Name A–Z"}) {
        // Read as UTF-8, since "Name A–Z" holds a dash outside ASCII.
        MenuItem child(QString::fromUtf8(title),
                       kitToast(std::string("Sorted: ") + title, Toasts::Tone::success, std::nullopt, 2));
        // Compared as text, not as pointers. The title has to be the one in sortBy.value, so that
        // the checked child and the value on the parent row agree.
        child.isOn = std::string_view(title) == "Newest first";
        sortBy.children.emplace_back(std::move(child));
    }
    MenuItem copy = row("Copy", "copy", kitToast("Copied", Toasts::Tone::success, std::nullopt, 2));
    copy.shortcut = MenuGeometry::shortcutText("Command+C");
    MenuItem paste = row("Paste", "file");
    paste.shortcut = MenuGeometry::shortcutText("Command+V");
    paste.isEnabled = false;
    paste.tooltip = "Nothing to paste";
    MenuItem exporting = row("Export", "export", kitToast("Exported", Toasts::Tone::defaultTone, "Got it", 6));
    MenuItem trash = row("Move to Trash", "trash", kitToast("Moved to Trash", Toasts::Tone::quiet, "Undo", 6));
    trash.shortcut = MenuGeometry::deleteShortcut();
    trash.role = MenuItem::Role::destructive;
    return {MenuEntry::heading("Fit"), MenuEntry(responsive), MenuEntry(row("Fixed", "fit-fixed")),
            MenuEntry::separator(),    MenuEntry(sortBy),     MenuEntry::separator(),
            MenuEntry(copy),           MenuEntry(paste),      MenuEntry(exporting),
            MenuEntry::separator(),    MenuEntry(trash)};
}

std::vector<MenuEntry> boardSample() {
    MenuItem icon = row("Icon", "bolt");
    MenuItem blue = row("Blue", "circle");
    blue.isOn = true;
    icon.children = {MenuEntry::heading("Colour"), MenuEntry(blue), MenuEntry(row("Green", "circle"))};
    // The parent window is looked up when the row is chosen, not when the list is built. The
    // answer goes to an empty callback, so the sample does nothing with it.
    MenuItem remove = row("Delete board", "trash", [] {
        Dialogs::deleteBoard("Moodboard", 24, QApplication::activeWindow(), [](std::optional<bool>) {});
    });
    remove.role = MenuItem::Role::destructive;
    return {MenuEntry::header("Moodboard", QStringLiteral("24 items · Board")),
            MenuEntry::separator(),
            MenuEntry(row("Rename", "pencil", kitToast("Rename", Toasts::Tone::defaultTone, "Got it", 6))),
            MenuEntry(icon),
            MenuEntry::separator(),
            MenuEntry(remove)};
}

} // namespace KitMenus

namespace {

// The three open cards, laid out in the still's own coordinates.
class MenuCards : public QWidget {
public:
    MenuCards() {
        setFixedSize(int(KitMenuStill::stillWidth), int(KitMenuStill::stillHeight));
        // The widget's own rectangle, starting at (0, 0), serves as the bounds for all placements,
        // so a card's frame is also where it is painted.
        const QRectF area(0, 0, KitMenuStill::stillWidth, KitMenuStill::stillHeight);

        auto root = std::make_shared<MenuLevel>(KitMenus::fitSample(), 0, nullptr, 216, 300);
        const QRectF button(40, 0, 120, 28);
        auto placed = MenuGeometry::placeUnder(button, QSizeF(root->width(), root->layout().height), area, false,
                                               MenuGeometry::Alignment::leading);
        root->cardFrame = placed.frame;
        root->origin = placed.origin;
        root->setShown(true, MenuLevel::glide, 0);
        // Entry 4, "Sort by", is both marked as the open row and lit, as MenuController::openChild
        // does for a flyout's opener.
        root->setOpenChild(4);
        root->light(4, false, false);
        levels_.push_back(root);

        if (const MenuItem* sortBy = root->item(4)) {
            auto flyout = std::make_shared<MenuLevel>(sortBy->children, 1, nullptr, 216, 300);
            placed =
                MenuGeometry::placeFlyout(root->rowFrame(4), QSizeF(flyout->width(), flyout->layout().height), area);
            flyout->cardFrame = placed.frame;
            flyout->origin = placed.origin;
            flyout->setShown(true, MenuLevel::glide, 0);
            // Row 1 is "Oldest first", while the checked row is "Newest first" at 0, so the
            // picture shows a lit row and a checked row apart.
            flyout->light(1, false, false);
            levels_.push_back(flyout);
        }

        auto board = std::make_shared<MenuLevel>(KitMenus::boardSample(), 0, nullptr, 216, 300);
        placed = MenuGeometry::placeCard(QPointF(620, 40), QSizeF(board->width(), board->layout().height), area);
        board->cardFrame = placed.frame;
        board->origin = placed.origin;
        board->setShown(true, MenuLevel::glide, 0);
        board->light(board->lastEnabledRow(), false, false);
        levels_.push_back(board);
        // The cards' rows, as an open card's panel tells them.
        PaintedParts::expose(this, QAccessible::Pane, QString(), [this] {
            std::vector<PaintedPart> parts;
            for (std::size_t card = 0; card < levels_.size(); ++card)
                for (PaintedPart& part : MenuPanel::partsOf(*levels_[card])) {
                    // The card's index goes in front so that equal ids on two cards stay distinct:
                    // with the flyout at index 1, its part "x" becomes "1/x".
                    part.id = std::to_string(card) + "/" + part.id;
                    parts.push_back(std::move(part));
                }
            return parts;
        });
    }

    const std::vector<std::shared_ptr<MenuLevel>>& levels() const { return levels_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Drawn at rest: every glide and fade long finished.
        const double settled = FrameClock::now() + 60;
        for (const auto& level : levels_) MenuPanel::paintCard(painter, *level, level->cardFrame.topLeft(), settled);
    }

private:
    // In painting order, so a later card covers an earlier one; the position is also the prefix of
    // the part ids.
    std::vector<std::shared_ptr<MenuLevel>> levels_;
};

} // namespace

KitMenuCard::KitMenuCard(std::vector<MenuEntry> entries, QWidget* parent)
    : QWidget(parent), level_(std::make_shared<MenuLevel>(std::move(entries), 0, nullptr, 216, 300)) {
    level_->cardFrame = QRectF(0, 0, level_->width(), level_->layout().height);
    level_->setShown(true, MenuLevel::glide, 0);
    // Rounded up so that a fraction of a point is not cut off: a height of 210.4 gives a widget
    // 211 high, while cardFrame keeps 210.4.
    setFixedSize(int(std::ceil(level_->width())), int(std::ceil(level_->layout().height)));
    PaintedParts::expose(this, QAccessible::PopupMenu, QString(), [this] { return MenuPanel::partsOf(*level_); });
}

void KitMenuCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Drawn at rest: every glide and fade long finished.
    MenuPanel::paintCard(painter, *level_, QPointF(0, 0), FrameClock::now() + 60);
}

KitMenuStill::KitMenuStill(QWidget* parent) : QWidget(parent) {
    auto* frame = new StillFrame("Menu, flyout and right-click card", {stillWidth, stillHeight}, new MenuCards, this);
    // The size comes from the finished frame, not straight from stillWidth and stillHeight, which
    // measure the area of the cards.
    setFixedSize(frame->size());
}

} // namespace roza
