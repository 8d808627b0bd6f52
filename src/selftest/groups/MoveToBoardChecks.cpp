// The "picks" group, its Move to board half: the card menu's Move to board flyout driven through the
// real menus with keys and pointer positions: the rows it offers, narrowing as you type, the lit row,
// the pointer, the editing keys, picking with Space and Return, the two Escapes, opening under the
// pointer, letters in a menu that does not narrow, and one keystroke of narrowing over 600 boards.
// The Move to board item is the grid's own; what a row picks is only written down.

#include "base/MainActor.h"
#include "kit/menu/MenuController.h"
#include "kit/menu/MenuLevel.h"
#include "selftest/Groups.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/GridController.h"

#include <QKeyEvent>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace roza::SelfTest {

namespace {

using Names = std::vector<std::string>;
using Picked = std::vector<std::optional<std::string>>;

const Names kBoards = {"Posters",   "Interiors", "Textures", "Interfaces",
                       "Moodboard", "Packaging", "Print",    "Type specimens"};

MenuController& menus() { return MenuController::shared(); }

// The keys as Qt names them: ⌫ is Backspace, ⌦ Delete, Command is Ctrl and Option is Alt.
bool sendKey(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QKeyEvent event(QEvent::KeyPress, key, modifiers, text, false, 1);
    return menus().handleKey(event);
}
bool down() { return sendKey(Qt::Key_Down, {}); }
bool up() { return sendKey(Qt::Key_Up, {}); }
bool returnKey() { return sendKey(Qt::Key_Return, QStringLiteral("\r")); }
bool escape() { return sendKey(Qt::Key_Escape, QStringLiteral("\x1b")); }
bool backspace(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return sendKey(Qt::Key_Backspace, QStringLiteral("\b"), modifiers);
}
bool forwardDelete() { return sendKey(Qt::Key_Delete, QStringLiteral("\x7f")); }
void clearWords() { backspace(Qt::ControlModifier); }

void typeText(const std::string& text) {
    for (const QChar c : QString::fromStdString(text)) {
        const int key = c == u' ' ? Qt::Key_Space : c.isLetterOrNumber() ? int(c.toUpper().unicode()) : Qt::Key_unknown;
        sendKey(key, QString(c));
    }
}

Names rowTitles(const MenuLevel& level) {
    Names titles;
    for (const MenuEntry& entry : level.entries())
        if (const MenuItem* item = entry.item()) titles.push_back(item->title.toStdString());
    return titles;
}

std::optional<std::string> litTitle(const MenuLevel& level) {
    const MenuItem* item = level.lit() ? level.item(*level.lit()) : nullptr;
    if (!item) return std::nullopt;
    return item->title.toStdString();
}

Names boardNames(int first, int end) {
    Names names;
    for (int n = first; n < end; ++n) names.push_back("Board " + std::to_string(n));
    return names;
}

Names withNoBoard(Names boards) {
    boards.push_back("No board");
    return boards;
}

// The run's state, kept from stage to stage on the main thread.
struct Run {
    std::shared_ptr<Picked> picked = std::make_shared<Picked>();
    std::shared_ptr<MenuLevel> flyout;
    QRectF frame; // the flyout's card as it opened
    bool pressTaken = false;
    bool releaseTaken = false;

    MenuItem moveItem(const std::optional<std::string>& current, bool noBoard) const {
        auto log = picked;
        return GridController::buildMoveMenu(MenuItem(QStringLiteral("Move to board")), kBoards, current, noBoard,
                                             [log](const std::optional<std::string>& board) { log->push_back(board); });
    }
    std::vector<MenuEntry> cardMenu(const std::optional<std::string>& current) const {
        return {MenuItem(QStringLiteral("Open")), MenuItem(QStringLiteral("Copy")), MenuEntry::separator(),
                moveItem(current, true), MenuItem(QStringLiteral("Add tag"))};
    }
    // Opens the card menu at (400, 700) and the flyout from the keys: three Downs light Move to board,
    // Right opens it. The flyout, when exactly two cards are open.
    std::shared_ptr<MenuLevel> openMoveFlyout(const std::optional<std::string>& current) const {
        menus().openAt(cardMenu(current), nullptr, QPointF(400, 700), 216);
        for (int i = 0; i < 3; ++i) down();
        sendKey(Qt::Key_Right, {});
        return menus().levels().size() == 2 ? menus().levels()[1] : nullptr;
    }
    bool pickedOnly(const std::string& board) const { return *picked == Picked{board}; }
    std::size_t cards() const { return menus().levels().size(); }
};

void pauseFor(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Stage A: the item, opening, and narrowing to "int". False when the flyout does not open.
bool itemAndOpening(Run& run) {
    const MenuItem onBoard = run.moveItem(std::string("Posters"), true);
    const MenuItem onNone = run.moveItem(std::nullopt, false);
    check("Move to board narrows as you type; No board at the foot only when the item is on a board",
          onBoard.narrowing && onBoard.children.size() == 10 && onNone.children.size() == 8);
    run.flyout = run.openMoveFlyout(std::string("Posters"));
    if (!run.flyout) {
        check("Move to board's flyout opens with the keys", false);
        menus().closeAll(false);
        return false;
    }
    MenuLevel& flyout = *run.flyout;
    run.frame = flyout.cardFrame;
    const MenuItem* posters = flyout.entries().empty() ? nullptr : flyout.entries().front().item();
    check("before typing, the flyout is as it was: every board in the sidebar's order, the current one ticked, "
          "No board at the foot",
          rowTitles(flyout) == withNoBoard(kBoards) && posters && posters->title == "Posters" && posters->isOn &&
              flyout.typed().isEmpty() && litTitle(flyout) == std::optional<std::string>("Posters"));
    typeText("int");
    const auto* search =
        flyout.entries().empty() ? nullptr : std::get_if<MenuEntry::Search>(&flyout.entries().front().value);
    check("a letter narrows it: the search field on top, then the boards that fit, best first, ties in the flyout's "
          "order",
          search && search->text == "int" && flyout.typed() == "int" &&
              rowTitles(flyout) == Names{"Interiors", "Interfaces", "Print"});
    check("the best match is lit",
          flyout.lit() == std::optional<int>(1) && litTitle(flyout) == std::optional<std::string>("Interiors"));
    const QRectF card = flyout.cardFrame;
    check("the card keeps its top, side and width; its height follows the rows",
          card.top() == run.frame.top() && card.left() == run.frame.left() && card.width() == run.frame.width() &&
              flyout.layout().height == 156 && card.height() == flyout.layout().height);
    const QPointF field = flyout.rowFrame(0).center();
    run.pressTaken = menus().dismiss(true, field);
    run.releaseTaken = menus().mouseReleased(field);
    return true;
}

// Stage B: the pointer, and words that match nothing; ends with Return.
void pointerAndNoMatch(Run& run) {
    MenuLevel& flyout = *run.flyout;
    check("a click on the search field picks nothing and keeps the menu open",
          run.pressTaken && run.releaseTaken && run.picked->empty() && run.cards() == 2 &&
              litTitle(flyout) == std::optional<std::string>("Interiors"));
    menus().mouseMoved(flyout.rowFrame(3).center());
    check("the pointer lights the row under it", litTitle(flyout) == std::optional<std::string>("Print"));
    menus().mouseMoved(QPointF(5, 5));
    check("the pointer off the card: the lit row stays, for Return",
          litTitle(flyout) == std::optional<std::string>("Print"));
    typeText("qq");
    bool noted = false;
    for (const MenuEntry& entry : flyout.entries())
        if (const auto* note = std::get_if<MenuEntry::Note>(&entry.value))
            noted = noted || note->text == "No matching boards";
    check("nothing matches: No matching boards, nothing lit",
          rowTitles(flyout).empty() && noted && !flyout.lit() && flyout.rowSlots().empty());
    returnKey();
}

// Stage C: the editing keys; ends with a space typed before any letter.
void editingKeys(Run& run) {
    MenuLevel& flyout = *run.flyout;
    check("Return with nothing lit changes nothing; the words stay",
          run.picked->empty() && run.cards() == 2 && flyout.typed() == "intqq");
    const bool first = backspace();
    const QString afterFirst = flyout.typed();
    backspace();
    check("⌫ takes a letter back", first && afterFirst == "intq" && flyout.typed() == "int" &&
                                       rowTitles(flyout) == Names{"Interiors", "Interfaces", "Print"} &&
                                       litTitle(flyout) == std::optional<std::string>("Interiors"));
    clearWords();
    check("⌘⌫ clears the words: the flyout as it opened",
          flyout.typed().isEmpty() && rowTitles(flyout) == withNoBoard(kBoards) && flyout.cardFrame == run.frame &&
              litTitle(flyout) == std::optional<std::string>("Posters"));
    const bool back = backspace();
    const bool forward = back && forwardDelete();
    const bool word = forward && backspace(Qt::AltModifier);
    check("⌫ and ⌦ with nothing typed stay in the menu, never reaching the grid (where they move the picture to Trash)",
          back && forward && word && run.cards() == 2);
    typeText("postres");
    check("a typo is forgiven",
          rowTitles(flyout) == Names{"Posters"} && litTitle(flyout) == std::optional<std::string>("Posters"));
    clearWords();
    typeText("p");
    const Names startingP = rowTitles(flyout);
    down();
    down();
    const auto afterTwo = litTitle(flyout);
    down();
    down();
    const auto afterFour = litTitle(flyout);
    up();
    check("↓ ↑ light the next or previous row, round and round",
          startingP == Names{"Posters", "Packaging", "Print", "Type specimens"} &&
              afterTwo == std::optional<std::string>("Print") && afterFour == std::optional<std::string>("Posters") &&
              litTitle(flyout) == std::optional<std::string>("Type specimens"));
    clearWords();
    typeText("type sp");
    check("once typing began, a space is one of the words",
          flyout.typed() == "type sp" && rowTitles(flyout) == Names{"Type specimens"});
    clearWords();
    typeText(" ");
}

// Stage D: the space's pick and the two Escapes; true when the third opening has its flyout (then
// typed "int" and Return).
bool spaceAndEscape(Run& run) {
    check("a space before any letter picks the lit row, as in every menu",
          run.pickedOnly("Posters") && run.cards() == 0);
    run.picked->clear();
    if (std::shared_ptr<MenuLevel> again = run.openMoveFlyout(std::string("Posters"))) {
        typeText("ir");
        escape();
        const bool cleared = again->typed().isEmpty() && run.cards() == 2 && rowTitles(*again) == withNoBoard(kBoards);
        escape();
        check("Escape clears the words; a second Escape closes the flyout", cleared && run.cards() == 1);
        escape();
    } else {
        check("the flyout opens again", false);
    }
    run.flyout = run.openMoveFlyout(std::nullopt);
    if (!run.flyout) {
        check("the flyout opens again", false);
        return false;
    }
    typeText("int");
    returnKey();
    return true;
}

// Stage F: the flyout opened by resting the pointer on Move to board; whether it did.
bool openUnderThePointer(Run& run) {
    run.picked->clear();
    menus().openAt({MenuItem(QStringLiteral("Open")), run.moveItem(std::string("Posters"), true)}, nullptr,
                   QPointF(400, 700), 216);
    if (menus().levels().empty()) return false;
    menus().mouseMoved(menus().levels().front()->rowFrame(1).center());
    return true;
}

// Stage F's typing: letters go to the flyout while the pointer rests on its row; then Return.
bool typeUnderThePointer() {
    const std::shared_ptr<MenuLevel> root = menus().levels().front();
    const std::shared_ptr<MenuLevel> flyout = menus().levels()[1];
    typeText("pri");
    const bool held = rowTitles(*flyout) == Names{"Print"} && root->lit() == std::optional<int>(1);
    returnKey();
    return held;
}

// Stage H: a menu without narrowing, and the speed of narrowing 600 boards.
void plainMenuAndTiming() {
    menus().closeAll(false);
    menus().openAt(
        {MenuItem(QStringLiteral("Copy")), MenuItem(QStringLiteral("Cut")), MenuItem(QStringLiteral("Export"))},
        nullptr, QPointF(400, 700), 216);
    typeText("e");
    check("a menu that does not narrow still jumps to the row a letter starts",
          menus().isOpen() && litTitle(*menus().levels().front()) == std::optional<std::string>("Export"));
    menus().closeAll(false);

    const MenuItem item = GridController::buildMoveMenu(MenuItem(QStringLiteral("Move to board")), boardNames(0, 600),
                                                        std::nullopt, false, [](const std::optional<std::string>&) {});
    MenuLevel level(item.children, 1, item.narrowing, 216, 300);
    const OwnTime took;
    for (const char* text : {"b", "bo", "boa", "board", "board ", "board 1", "board 12", "baord 12"})
        level.narrow(QString::fromUtf8(text), QRectF(0, 0, 1280, 800));
    const double mean = took.seconds() * 0.125;
    char label[96];
    std::snprintf(label, sizeof label, "600 boards: a keystroke takes %.1f ms (under 30)", mean * 1000);
    check(label, mean < 0.03);
}

} // namespace

void moveToBoard() {
    Run run;
    bool opened = false;
    MainActor::run([&] { opened = itemAndOpening(run); });
    if (!opened) return;
    pauseFor(50);
    MainActor::run([&] { pointerAndNoMatch(run); });
    pauseFor(50);
    MainActor::run([&] { editingKeys(run); });
    pauseFor(50);
    bool returned = false;
    MainActor::run([&] { returned = spaceAndEscape(run); });
    if (returned) {
        pauseFor(50);
        MainActor::run([&] {
            check("Return moves the items to the lit board and closes the menu",
                  run.flyout->typed() == "int" && run.pickedOnly("Interiors") && run.cards() == 0);
        });
    }
    bool pointed = false;
    MainActor::run([&] { pointed = openUnderThePointer(run); });
    if (pointed) {
        // The flyout opens 0.1 s after the pointer rests on its row, on the main thread's timer: wait
        // for it, not for a fixed 250 ms that a loaded machine can outlast.
        waitOnMain([&run] { return run.cards() == 2; }, kPatience);
        bool typed = false, two = false;
        MainActor::run([&] {
            two = run.cards() == 2;
            if (!two) {
                check("Move to board's flyout opens under the pointer", false);
                menus().closeAll(false);
                return;
            }
            typed = typeUnderThePointer();
        });
        if (two) {
            pauseFor(50);
            MainActor::run([&] {
                check("with the pointer still on Move to board, letters go to its flyout and Return moves",
                      typed && run.pickedOnly("Print"));
                menus().closeAll(false);
            });
        }
    }
    MainActor::run([&] {
        plainMenuAndTiming();
        run.flyout.reset();
    });
}

} // namespace roza::SelfTest
