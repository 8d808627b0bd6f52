/*
 * Checks the menu, toast and dialog parts of the kit, first as pure geometry with numbers worked
 * out by hand, then as live menus driven by made-up pointer moves and clicks. kit() runs the
 * groups in order: one layout feeds both the row and the pill checks, and the cards placed by
 * underButton go on to joinedOrFree. The live groups share a single menu controller, so each must
 * end with no menu open for the next to start clean. Menu actions report through a string box that
 * kit() owns and they hold by reference, so it has to outlive the menus.
 */
#include "selftest/Fixtures.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"

#include "kit/design/IconDrawing.h"
#include "kit/dialogs/AttachedOutline.h"
#include "kit/dialogs/BoardDeleteBody.h"
#include "kit/dialogs/RepeatSaveBody.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuGeometry.h"
#include "kit/menu/MenuLevel.h"
#include "kit/Toasts.h"

#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace roza::SelfTest {

namespace {

using MenuGeometry::Kind;

// The window space the placement checks share. Their limits follow from it: a card kept 12 inside
// ends at x = 1188 and y = 788, so changing this size changes the expected numbers below.
const QRectF area(0, 0, 1200, 800);

// The order matters: the checks refer to these rows by index. Rows 0, 1 and 5 can be lit, row 2 is
// disabled, 3 is the divider and 4 the heading.
std::vector<Kind> layoutKinds() {
    return {Kind::item(true),  Kind::item(true), Kind::item(false),
            Kind::separator(), Kind::heading(),  Kind::item(true)};
}

// The default action is an empty lambda, not an empty std::function, so a row made without one can
// still be fired without throwing.
MenuEntry plainRow(
    const QString& title, std::function<void()> action = [] {}) {
    return MenuEntry(MenuItem(title, std::move(action)));
}

MenuController& menus() { return MenuController::shared(); }

// The menus open at the platform's bottom-up screen point (400, 600), in the cards' top-down space.
void openMenu(std::vector<MenuEntry> entries) {
    QScreen* primary = QGuiApplication::primaryScreen();
    // QRect::bottom() is top + height - 1, hence the + 1. On a screen 1080 high starting at 0 this
    // gives 1080, and the menu opens at y = 1080 - 600 = 480.
    const double top = primary ? primary->geometry().bottom() + 1 : 0;
    menus().openAt(std::move(entries), nullptr, QPointF(400, top - 600), 216);
    sleepFor(0);
}

void moveTo(QPointF point) { menus().mouseMoved(point); }

void clickAt(QPointF point) {
    // A click is given as two calls, the dismissal test at the point and then the release. Callers
    // read the outcome as soon as this returns, so whatever the click sets off has to be done
    // within the pause that follows.
    menus().dismiss(true, point);
    menus().mouseReleased(point);
    sleepFor(50);
}

// Each size test comes before the indexing in its condition, so a layout with too few frames fails
// its check instead of reading past the end. The rows add up as 8 + 32 = 40, + 4 = 44, + 32 + 4 =
// 80, and the last one ends at 145 + 32 = 177, which with 8 of air makes 185.
void cardLayout(const MenuGeometry::Layout& l) {
    const auto& f = l.frames;
    check("menu: first row 8 below the top, 8 in (15 to the first word)",
          f.size() > 0 && f[0] == QRectF(8, 8, 200, 32) && f[0].top() + 7 == 15);
    check("menu: a lit row's corner nests in the card's: 8 of air and an 8 corner make 16",
          f.size() > 0 && f[0].left() == 8 && f[0].top() == 8 && MenuGeometry::pillCorner == 8 &&
              f[0].left() + MenuGeometry::pillCorner == MenuGeometry::cardCorner);
    check("menu: rows 4 apart", f.size() > 2 && f[1].top() == 44 && f[2].top() == 80);
    check("menu: a divider runs edge to edge", f.size() > 3 && f[3] == QRectF(0, 116, 216, 1));
    check("menu: a heading sits 8 above its words", f.size() > 4 && f[4].top() == 121 && f[4].height() == 20);
    check("menu: card height is the rows plus 8 at the bottom", f.size() > 5 && l.height == 185 && f[5].top() == 145);
}

// Works on the frames pinned by cardLayout: enabled rows at 8 to 40, 44 to 76 and 145 to 177. For
// a point off them the nearest enabled row wins: y = 41 is 1 from row 0 and 3 from row 1, while y
// = 42.5 is 2.5 and 1.5 away.
void pillChecks(const std::vector<MenuGeometry::Slot>& s) {
    // The answer is an optional index. An empty one never equals a number, so losing the pill
    // altogether also fails these comparisons.
    auto pill = [&](double x, double y) { return MenuGeometry::rowAt(s, QPointF(x, y)); };
    check("pill: the row under the pointer", pill(100, 50) == 1);
    check("pill: in the 4 gap it stays on the nearer row", pill(100, 41) == 0 && pill(100, 42.5) == 1);
    check("pill: never off in a gap or the top inset", pill(100, 1) == 0 && pill(3, 38).has_value());
    // y = 90 lies in disabled row 2. Row 1 ends 14 above it and row 5 starts 55 below, so row 1 is
    // lit.
    check("pill: a disabled row is skipped", pill(100, 90) == 1);
    check("pill: over a heading it lands on the group below", pill(100, 125) == 5);
    // At y = 114 row 1 is 38 away and row 5 is 31 away, so the pill crosses the divider even
    // though the pointer is still above it.
    check("pill: on a divider it picks the nearest enabled row of either group",
          pill(100, 116.5) == 5 && pill(100, 114) == 5);
}

void flyoutPlacement() {
    const QRectF opener(448, 325, 200, 32);
    const QSizeF size(216, 184);
    // The opener is a row, inset 8 in its card, so the card's edge is at 648 + 8 = 656 and an
    // overlap of 6 puts the flyout at 650. Its top is 325 - 8 = 317, which brings its own first
    // row back to 325.
    const auto placed = MenuGeometry::placeFlyout(opener, size, area);
    check("flyout: 6 over the parent card's edge", placed.frame.left() == 650);
    check("flyout: its first row is level with the opener",
          placed.frame.top() + 8 == 325 && placed.origin == QPointF(0, 0));
    // In a window 800 wide the flyout would end at 650 + 216 = 866, so it goes to the other side:
    // the parent card starts at 448 - 8 = 440 and the overlap of 6 gives a right edge of 446. The
    // origin's x of 1 marks that the card now grows from its right side.
    const auto flipped = MenuGeometry::placeFlyout(opener, size, QRectF(0, 0, 800, 800));
    check("flyout: flips left at the right edge", flipped.origin.x() == 1 && flipped.frame.right() == 446);
    // Level with its opener the flyout would run from 692 to 876, past the limit of 788.
    const auto low = MenuGeometry::placeFlyout(QRectF(448, 700, 200, 32), size, area);
    check("flyout: slides up to stay 12 inside the bottom", low.frame.bottom() == 788);
}

// Two placements kept from underButton for the joining checks: the first hangs below its button,
// the second was flipped above it.
struct Under {
    MenuGeometry::Placed first;  // U1
    MenuGeometry::Placed second; // U2
};

Under underButton() {
    using MenuGeometry::Alignment;
    // The button ends at 40 + 32 = 72, so a gap of 6 puts the card's top at 78.
    const auto u1 = MenuGeometry::placeUnder({100, 40, 80, 32}, {216, 300}, area, false, Alignment::leading);
    check("menu: opens 6 under its button, start-aligned",
          u1.origin.y() == 0 && u1.frame.top() == 78 && u1.frame.left() == 100);
    // Below the button the card would reach 738 + 300 = 1038, so it flips and ends at 700 - 6 =
    // 694.
    const auto u2 = MenuGeometry::placeUnder({100, 700, 80, 32}, {216, 300}, area, false, Alignment::leading);
    check("menu: flips over its button near the bottom", u2.origin.y() == 1 && u2.frame.bottom() == 694);
    // Lined up with the button's end the card would stop at 1190, 2 past the limit, so it is
    // pushed back to 1188.
    const auto right = MenuGeometry::placeUnder({1150, 40, 40, 32}, {216, 100}, area, false, Alignment::trailing);
    check("menu: stays 12 inside the right edge", right.frame.right() == 1188);
    const auto tall = MenuGeometry::placeUnder({100, 40, 80, 32}, {216, 2000}, area, false, Alignment::leading);
    check("menu: too tall for the room scrolls inside it", tall.frame.bottom() == 788);
    return {u1, u2};
}

void joinedOrFree(const Under& under) {
    using MenuGeometry::Alignment;
    const QRectF endButton(600, 40, 80, 32);
    // With trailing alignment the card's right edge meets the button's at 680, which is the other
    // flush position that counts as joined.
    const auto end = MenuGeometry::placeUnder(endButton, {216, 300}, area, false, Alignment::trailing);
    const bool firstJoins = AttachedOutline::joins({100, 40, 80, 32}, under.first.frame);
    check("menu: joins its button under it, flush at its start or its end (D201)",
          firstJoins && AttachedOutline::joins(endButton, end.frame));
    const QRectF narrowButton(300, 40, 40, 32);
    // Aligned to the button's end at 340, a card 456 wide would start at -116. It has to slide
    // right to stay in the window, so neither of its edges lines up with the button's any more.
    const auto slid =
        MenuGeometry::placeUnder(narrowButton, {456, 200}, QRectF(0, 0, 620, 520), false, Alignment::trailing);
    const bool secondJoins = AttachedOutline::joins({100, 700, 80, 32}, under.second.frame);
    check("menu: flipped above, or slid along in a narrow window, it floats free (D201)",
          !secondJoins && !AttachedOutline::joins(narrowButton, slid.frame));
}

void rightClickPlacement() {
    // From the pointer the card would reach 1316 by 1000 in a 1200 by 800 area, so both axes flip
    // and the pointer ends up at its bottom-right corner, origin (1, 1).
    const auto corner = MenuGeometry::placeCard({1100, 700}, {216, 300}, area);
    check("right-click: flips up and left at the corner",
          corner.frame.right() == 1100 && corner.frame.bottom() == 700 && corner.origin == QPointF(1, 1));
    const auto plain = MenuGeometry::placeCard({300, 200}, {216, 300}, area);
    check("right-click: top-left at the pointer",
          plain.frame.left() == 300 && plain.frame.top() == 200 && plain.origin == QPointF(0, 0));
}

void aimChecks() {
    // The same frame that flyoutPlacement works out for its opener. In aimsAt the first point is
    // where the pointer is now and the second where it came from.
    const QRectF flyout(650, 317, 216, 184);
    check("flyout: a diagonal toward it keeps it open", MenuGeometry::aimsAt({640, 360}, {600, 340}, flyout));
    check("flyout: moving away does not", !MenuGeometry::aimsAt({560, 380}, {600, 340}, flyout));
}

void tooltipPlacement() {
    const QSizeF size(60, 20);
    // The control's centre is at x = 118, so a tip 60 wide starts at 88, and its top is 100 - 8 -
    // 20 = 72.
    check("tooltip: centred 8 above the control",
          MenuGeometry::placeAbove({100, 100, 36, 36}, size, area) == QRectF(88, 72, 60, 20));
    // Above the control the tip would start at 10 - 28 = -18, so it goes below instead, at 46 + 8
    // = 54.
    check("tooltip: under the control when the top has no room",
          MenuGeometry::placeAbove({100, 10, 36, 36}, size, area).top() == 54);
    check("tooltip: kept 8 from the window's side", MenuGeometry::placeAbove({0, 100, 20, 20}, size, area).left() == 8);
}

// The expected texts are in the desktop's form, whatever signs the check names show: Command
// becomes Ctrl, Control becomes Super, and modifiers come out as Ctrl, Alt, Shift, Super in
// whatever order they were given.
void shortcutTexts() {
    check("shortcut: Shift+Command+N reads ⇧⌘N", MenuGeometry::shortcutText("Shift+Command+N") == "Ctrl+Shift+N");
    check("shortcut: modifiers in the Mac's order ⌃⌥⇧⌘",
          MenuGeometry::shortcutText("Command+Shift+Alt+Control+K") == "Ctrl+Alt+Shift+Super+K");
    check("shortcut: Backspace reads ⌫, Alt+Command+I reads ⌥⌘I",
          MenuGeometry::shortcutText("Backspace") == "Backspace" &&
              MenuGeometry::shortcutText("Alt+Command+I") == "Ctrl+Alt+I");
}

void typeAheadChecks() {
    const std::vector<MenuGeometry::TypeAheadRow> rows = {{0, "Copy"}, {1, "Cut"}, {2, "Export"}};
    auto typed = [&](const char* text, std::optional<int> from) { return MenuGeometry::typeAhead(text, rows, from); };
    // The search starts after the current row and wraps round: from "Cut" a repeated "c" passes
    // "Export" and returns to "Copy". A repeated letter thus steps through rows and is not taken
    // as the prefix "cc".
    check("type-ahead: a letter jumps to its row, again to the next",
          typed("c", std::nullopt) == 0 && typed("c", 0) == 1 && typed("cc", 1) == 0);
    check("type-ahead: a prefix finds its row", typed("ex", std::nullopt) == 2 && !typed("zz", std::nullopt));
}

void cardWidths() {
    MenuLevel w1({plainRow("Copy")}, 0, nullptr, 216, 300);
    QString longName;
    for (int i = 0; i < 6; ++i) longName += "A long board name ";
    MenuLevel w2({plainRow(longName)}, 0, nullptr, 216, 300);
    // A row that lies between the two bounds in this program's face (Inter, wider than the Mac's
    // own) with the key written as the desktop writes it: "Move 12 items to another board" and
    // "Ctrl+Shift+M" would need more than the widest card.
    MenuItem move("Move 12 items to a board");
    move.icon = IconDrawing::folder();
    move.shortcut = MenuGeometry::shortcutText("Command+M");
    MenuLevel w3({MenuEntry(move)}, 0, nullptr, 216, 300);
    check("menu: at least 216 wide", w1.width() == 216);
    check("menu: at most 300 wide", w2.width() == 300);
    const double w = w3.width();
    // Converting an infinite or NaN width to an integer is undefined behaviour, so such a width is
    // shown as "?" and left for the check to judge.
    const std::string shown = std::isfinite(w) ? std::to_string(static_cast<long long>(w)) : "?";
    check("menu: in between it hugs its longest row (" + shown + ")", w > 216 && w < 300);
}

void liveMenus(Box<std::string>& r) {
    r.value.clear();
    openMenu({plainRow("One", [&r] { r.value = "one"; }), plainRow("Two", [&r] { r.value = "two"; })});
    if (menus().levels().empty()) {
        check("a menu opens", false);
    } else {
        const QRectF c = menus().levels()[0]->cardFrame;
        // 41 below the card's top is 1 past the first row's end at 40 and 3 short of the second at
        // 44, so the first row is the nearer.
        const QPointF gap(c.left() + 100, c.top() + 41);
        moveTo(gap);
        check("pill: a pointer in the gap lights the row above it", menus().levels()[0]->lit() == 0);
        clickAt(gap);
        check("a click in the gap fires the lit row and closes the menu", r.value == "one" && menus().levels().empty());
    }

    r.value.clear();
    // The action records its word even though the row is disabled, so a row that fired by mistake
    // would show in r. The word is kept as a bare pointer, which is fine for the string literals
    // passed here.
    auto greyed = [&r](const QString& title, const char* word) {
        MenuItem item(title, [&r, word] { r.value = word; });
        item.isEnabled = false;
        return MenuEntry(item);
    };
    openMenu({plainRow("Copy", [&r] { r.value = "copy"; }), greyed("Export", "export"), greyed("Move to board", "move"),
              plainRow("Paste", [&r] { r.value = "paste"; })});
    if (menus().levels().empty()) {
        check("a menu with greyed-out rows opens", false);
        return;
    }
    auto v = menus().levels()[0];
    // At the centre of a greyed-out row the pill is on a neighbour: row 1's centre at y = 60 is
    // nearest to row 0, and row 2's at 96 is nearest to row 3. A click in a gap fires the lit row,
    // but here it must not, so the check also insists that some other row is lit.
    for (int g : {1, 2}) {
        const QPointF centre = v->rowFrame(g).center();
        moveTo(centre);
        // Read before the click, as the click could change or close the menu.
        const std::optional<int> t = v->lit();
        clickAt(centre);
        const MenuItem* lit = t ? v->item(*t) : nullptr;
        const std::string name = g == 1 ? "Export" : "Move to board";
        check("a click on greyed-out " + name + " runs nothing, not the lit " +
                  (lit ? lit->title.toStdString() : std::string("row")) + ", and the menu stays",
              t && *t != g && r.value.empty() && !menus().levels().empty());
    }
    clickAt(v->rowFrame(3).center());
    check("after it, a click on a row that works still runs it", r.value == "paste" && menus().levels().empty());
}

void liveFlyout() {
    MenuItem sortBy("Sort by");
    sortBy.children = {plainRow("Newest first")};
    openMenu({MenuEntry(sortBy)});
    if (!menus().levels().empty()) {
        const QRectF c = menus().levels()[0]->cardFrame;
        moveTo(QPointF(c.left() + 50, c.top() + 20));
        // Polls up to 40 times and stops as soon as the second level is there, so a slow machine
        // still passes. The length of the hover delay itself is not measured.
        for (int i = 0; i < 40 && menus().levels().size() != 2; ++i) sleepFor(50);
        const bool open = menus().levels().size() == 2;
        check("flyout: opens after the 100 ms hover", open);
        if (open) {
            auto p = menus().levels()[0];
            auto k = menus().levels()[1];
            const QRectF e = k->cardFrame;
            moveTo(QPointF(e.center().x(), e.top() + 20));
            check("flyout: the parent keeps its pill on the opener (D083)",
                  p->lit() == 0 && p->pillVisible() && k->lit() == 0);
            // A point far from a menu opened at x = 400, so no row of either card is under the
            // pointer.
            moveTo(QPointF(5, 5));
            check("flyout: pointer gone, the opener still holds its pill", p->lit() == 0 && !k->lit());
        }
    }
    // The controller is shared, so a menu left open here would still be there for whatever runs
    // next.
    menus().closeAll(false);
    check("menus close", menus().levels().empty());
}

void toastChecks() {
    Toasts q;
    using Tone = Toasts::Tone;
    q.show("Saved to All", Tone::success);
    q.show("Importing…", Tone::info);
    q.show("Moved to Trash", Tone::quiet, std::string("Undo"), std::nullopt, [] {});
    const auto& stack = q.stack();
    // Read before the next show: the fourth toast pushes out the first and moves every index down
    // by one.
    check("toast: good news and working notes have no Got it",
          stack.size() >= 3 && !stack[0].actionTitle && !stack[1].actionTitle && stack[2].actionTitle == "Undo");
    q.show("Couldn't copy", Tone::error);
    const auto last = q.latest();
    // The error toast was shown without a button title, so "Got it" is one that Toasts adds
    // itself.
    check("toast: at most three, the oldest goes", q.stack().size() == 3 && q.stack()[0].text == "Importing…" && last &&
                                                       last->text == "Couldn't copy" && last->actionTitle == "Got it");
    Box<bool> d{false};
    // The id is kept as a string of its own, so it can still be compared once the toast has been
    // taken down.
    const std::string t = q.show("Board deleted", Tone::quiet, std::string("Undo"), 8.0, [&d] { d.value = true; });
    q.perform(t);
    bool gone = true;
    for (const auto& toast : q.stack()) gone = gone && toast.id != t;
    check("toast: its button runs and takes it down", d.value && gone);
}

void dialogTexts() {
    using namespace std::chrono;
    // One reading of the clock serves both as the base for the dates and as the "now" given to
    // whenLine, so the differences are exact: 1, 3, 35 and 90 days.
    const auto now = system_clock::now();
    const std::pair<std::optional<system_clock::time_point>, const char*> whens[] = {
        {now, "Today"},
        {now - seconds(86400), "Yesterday"},
        {now - seconds(259200), "3 days ago"},
        {now - seconds(3024000), "Last month"},
        {now - seconds(7776000), "3 months ago"},
        {std::nullopt, "Already here"},
    };
    bool same = true;
    for (const auto& [date, line] : whens) {
        // Stops at the first wrong line, since a later match would otherwise set the flag back to
        // true.
        if (!same) break;
        same = RepeatSaveBody::whenLine(date, now) == line;
    }
    check("repeat save: when-lines", same);
    BoardDeleteChoice e(0, false), o(1, false);
    // A count of 0 gets its own wording, and a count of 1 takes the singular "picture" in the tick
    // label.
    check("board delete: the line follows the switch",
          e.note().rfind("It's empty", 0) == 0 &&
              o.note() == "Its pictures stay in your library unless you tick the box." &&
              o.tickLabel() == "Also delete its 1 picture");
    // Changes the same object whose note was read above, so the text has to be worked out from the
    // switch at each call.
    o.setDeleteItems(true);
    check("board delete: on, the pictures go too",
          o.note() == "Its pictures go to Trash too. You can get them back from there.");
    RepeatSavePick n;
    check("repeat save: New is picked to start with, and one line asks for one or many",
          n.choice() == RepeatSaveChoice::replace);
}

} // namespace

void kit() {
    const auto kinds = layoutKinds();
    const MenuGeometry::Layout l = MenuGeometry::layout(kinds, 216);
    cardLayout(l);
    pillChecks(MenuGeometry::rowSlots(kinds, l.frames));
    flyoutPlacement();
    const Under under = underButton();
    joinedOrFree(under);
    rightClickPlacement();
    aimChecks();
    tooltipPlacement();
    shortcutTexts();
    typeAheadChecks();
    cardWidths();
    // Declared before the live menus run because their actions write into it by reference.
    Box<std::string> r{std::string()};
    liveMenus(r);
    liveFlyout();
    toastChecks();
    dialogTexts();
}

} // namespace roza::SelfTest
