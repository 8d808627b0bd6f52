/*
 * Runs a type-to-filter picker of boards: one shared object holds the names, the typed text, the
 * resulting rows and the lit row, and a line edit feeds it and follows it. Typing reaches
 * setText(), which rebuilds the rows, and changed() tells listeners to read the state again; the
 * arrow keys, Return and Escape lead to move(), commit() and close(). Closing drops the callbacks
 * of that opening, among them the one the field registers in its constructor. The snapshot
 * functions drive the same paths from environment variables, by direct calls or by key events, and
 * report the outcome.
 */
#include "kit/pick/BoardFind.h"

#include "base/Environment.h"
#include "base/Text.h"
#include "desktop/PointerState.h"
#include "desktop/RunEnd.h"
#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/FieldInk.h"
#include "kit/KeyMonitors.h"
#include "kit/MainWindowSlot.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTimer>

namespace roza {

namespace {

// Trims white space but not line breaks: a text of spaces comes out empty, while one holding a
// line break does not.
std::string trimmedSpaces(std::string_view text) {
    return trimmedWhere(text, [](Scalar c) {
        return isWhiteSpace(c) && !((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029);
    });
}

} // namespace

BoardFind& BoardFind::shared() {
    // Allocated once and never deleted, so it remains usable while other static objects are
    // destroyed at exit.
    static BoardFind* instance = new BoardFind;
    return *instance;
}

void BoardFind::rebuild() { list_ = TypeToPick::boardList(names_, current_, text_); }

void BoardFind::open(std::vector<std::string> names, std::optional<std::string> current, Choose choose,
                     std::function<void()> onClose) {
    // An opening still in progress is ended first, so its own onClose runs before the new
    // callbacks take its place.
    if (isOpen_) close();
    names_ = std::move(names);
    current_ = std::move(current);
    choose_ = std::move(choose);
    onClose_ = std::move(onClose);
    text_.clear();
    isOpen_ = true;
    rebuild();
    // Every mouse press of the application reaches the board find first, unchanged.
    if (!monitor_ && QCoreApplication::instance())
        monitor_ =
            KeyMonitors::addMouseDown([](const QMouseEvent& press) { shared().mousePressed(press.globalPosition()); });
    emit changed();
}

void BoardFind::close() {
    if (!isOpen_) return;
    // Cleared before anything is announced, so a listener that calls close() again from changed()
    // or onClose returns at once.
    isOpen_ = false;
    text_.clear();
    list_ = {};
    choose_ = nullptr;
    refocus = nullptr;
    cardFrame = {};
    if (monitor_) {
        KeyMonitors::removeMouseDown(*monitor_);
        monitor_.reset();
    }
    emit changed();
    // Moved out of the member before the call, because the callback may open the picker again and
    // store a new onClose_ while it is still running.
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    if (onClose) onClose();
}

void BoardFind::setText(const std::string& text) {
    // Texts that differ only in how an accent is encoded count as equal, so they neither rebuild
    // the rows nor reset the lit one.
    if (!isOpen_ || canonicallyEqual(text, text_)) return;
    text_ = text;
    rebuild();
    emit changed();
}

void BoardFind::move(long step) {
    auto lit = TypeToPick::movedLit(list_.rows, list_.lit, step);
    if (!lit) return;
    list_.lit = lit;
    // Qt 6.4 has no way to post an accessibility announcement; the lit row reaches assistive
    // technologies through the card's selected row.
    emit changed();
}

void BoardFind::light(std::size_t index) {
    // Lighting the row that is already lit emits nothing, so repeated calls for one row cause no
    // redraws.
    if (index >= list_.rows.size() || list_.lit == index) return;
    list_.lit = index;
    emit changed();
}

void BoardFind::commit() {
    if (list_.lit) {
        pick(*list_.lit);
        return;
    }
    // With no row lit, Return closes only on a blank text; a search that matched nothing stays
    // open for the words to be corrected.
    if (trimmedSpaces(text_).empty()) close();
}

void BoardFind::pick(std::size_t index) {
    if (!isOpen_ || index >= list_.rows.size()) return;
    // The row and the chooser are copied because close() empties both. The order also means
    // onClose has run before the choice is delivered.
    TypeToPick::Row row = list_.rows[index];
    Choose choose = choose_;
    close();
    if (!choose) return;
    if (row.kind == TypeToPick::Row::Kind::noBoard)
        choose(std::nullopt);
    else
        choose(row.name);
}

void BoardFind::fieldEndedEditing(std::optional<QPointF> click) {
    if (!isOpen_) return;
    if (click && containsMouse(cardFrame, click)) {
        // The click was on the card: the caret goes back into the field while the click picks.
        QPointer<BoardFind> self = this;
        // Deferred until the current event is done. If the click has picked a row by then, close()
        // has cleared `refocus` and nothing happens, which is why it is tested again inside.
        QTimer::singleShot(0, this, [self] {
            if (self && self->refocus) self->refocus();
        });
        return;
    }
    close();
}

// `rect` is in the main window content's coordinates and `at` in global ones; without `at` the
// pointer's present place is used. The left and top edges count as inside, the right and bottom do
// not: a rect 100 wide mapped to x = 500 holds 500 but not 600. An empty rect holds nothing.
bool BoardFind::containsMouse(const QRectF& rect, std::optional<QPointF> at) const {
    if (rect.isEmpty()) return false;
    QWidget* content = MainWindowSlot::content();
    if (!content) return false;
    QPointF topLeft = content->mapToGlobal(rect.topLeft());
    QPointF point = at ? *at : QPointF(PointerState::location());
    return point.x() >= topLeft.x() && point.x() < topLeft.x() + rect.width() && point.y() >= topLeft.y() &&
           point.y() < topLeft.y() + rect.height();
}

void BoardFind::mousePressed(QPointF at) {
    if (!isOpen_) return;
    // A press on the field must not close the picker either, as it only moves the caret.
    if (containsMouse(cardFrame, at) || containsMouse(fieldFrame, at)) return;
    close();
}

std::string BoardFind::litName() const {
    if (!list_.lit || *list_.lit >= list_.rows.size()) return "none";
    return list_.rows[*list_.lit].name;
}

// True at most once in a run. The flag is set only after both variables match, so earlier calls
// that fail do not use it up.
bool BoardFind::snapshotWanted() {
    static bool asked = false;
    if (asked) return false;
    if (!Environment::value("ROZA_SNAPSHOT") || Environment::value("ROZA_SNAPSHOT_BOARD") != "open") return false;
    asked = true;
    return true;
}

namespace {

long snapshotMoves() {
    auto text = Environment::value("ROZA_SNAPSHOT_BOARD_MOVE");
    if (!text || text->empty()) return 0;
    long n = 0;
    for (char c : *text) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
        // Checked after each digit, so `n` cannot overflow however long the text is. "12" goes 1,
        // then 1 × 10 + 2 = 12; a stray character or a number above 1000000 gives 0 moves.
        if (n > 1000000) return 0;
    }
    return n;
}

std::vector<std::string> firstNames(const TypeToPick::List& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.rows.size() && i < 8; ++i) out.push_back(list.rows[i].name);
    return out;
}

void sendKey(QWidget* window, int key, const QString& text) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // sendEvent() delivers before it returns, so the caller can read the rows and the lit name
    // straight afterwards.
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

} // namespace

void BoardFind::runSnapshot() {
    if (Environment::value("ROZA_SNAPSHOT_BOARD_KEYS") == "1" && MainWindowSlot::window())
        snapshotKeys();
    else
        RunEnd::say(snapshotScript());
}

std::string BoardFind::snapshotScript() {
    if (auto typed = Environment::value("ROZA_SNAPSHOT_BOARD_TYPE")) setText(*typed);
    for (long i = snapshotMoves(); i > 0; --i) move(1);
    // A commit that closes the picker clears the text and the rows, so the line built below then
    // shows an empty text and no names.
    if (Environment::value("ROZA_SNAPSHOT_BOARD_RETURN") == "1") commit();
    std::string names;
    for (const auto& name : firstNames(list_)) names += (names.empty() ? "" : ", ") + name;
    return "[picks] board \"" + text_ + "\": " + names + "; lit " +
           (list_.lit ? std::to_string(*list_.lit) : std::string("none"));
}

void BoardFind::snapshotKeys() {
    QWidget* window = MainWindowSlot::window();
    if (!window) return;
    std::string typed = Environment::value("ROZA_SNAPSHOT_BOARD_TYPE").value_or("");
    // Split by code point, so a character that takes two UTF-16 units is still sent as one key
    // press.
    for (uint c : QString::fromStdString(typed).toUcs4()) {
        QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        // Qt's codes for letter keys equal the upper-case letters: "a" is sent as 0x41, which is
        // Qt::Key_A, with "a" as its text.
        sendKey(window, character.toUpper().isEmpty() ? 0 : static_cast<int>(character.toUpper()[0].unicode()),
                character);
    }
    std::string names;
    for (const auto& name : firstNames(list_)) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    RunEnd::say("[picks] keys \"" + typed + "\": [" + names + "]; lit " + litName());
    if (long n = snapshotMoves(); n > 0) {
        for (long i = 0; i < n; ++i) sendKey(window, Qt::Key_Down, {});
        RunEnd::say("[picks] keys ↓ ×" + std::to_string(n) + ": lit " + litName());
    }
    if (Environment::value("ROZA_SNAPSHOT_BOARD_RETURN") == "1") {
        sendKey(window, Qt::Key_Return, "\r");
        // Read 1.5 seconds later, so a board change that lands after the key event still shows in
        // the report.
        QTimer::singleShot(1500, this, [this] {
            std::string board = itemBoard ? itemBoard().value_or("No board") : "No board";
            RunEnd::say(std::string("[picks] keys Return: field ") + (isOpen_ ? "open" : "closed") +
                        ", the item is on " + board);
        });
    }
}

BoardFindField::BoardFindField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    FieldInk::follow(*this, Colours::gray12, &Colours::gray10);
    setPlaceholderText("Search boards");
    setAccessibleName("Search boards");
    auto& find = BoardFind::shared();
    setText(QString::fromStdString(find.text()));
    fitFont();
    connect(this, &QLineEdit::textChanged, this, [this] { fitFont(); });
    // textEdited fires for the user's edits only, so the setText() in follow() is not sent back to
    // the picker; the font hangs on textChanged because it has to fit both.
    connect(this, &QLineEdit::textEdited, this,
            [](const QString& text) { BoardFind::shared().setText(text.toStdString()); });
    connect(&find, &BoardFind::changed, this, [this] { follow(); });
    QPointer<BoardFindField> self = this;
    find.refocus = [self] {
        // The shared picker can outlive this field, hence the guarded pointer. A field that
        // already has the focus is left alone, so its caret does not jump to the end.
        if (self && !self->hasFocus()) {
            self->setFocus(Qt::OtherFocusReason);
            self->styleEditor();
        }
    };
    // The caret is in the field as soon as it shows.
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        styleEditor();
    });
}

BoardFindField::~BoardFindField() = default;

void BoardFindField::follow() {
    QString wanted = QString::fromStdString(BoardFind::shared().text());
    // changed() also comes when only the lit row moved. Setting the same text again would throw
    // the caret to the end on every such signal.
    if (text() != wanted) {
        setText(wanted);
        styleEditor();
    }
}

void BoardFindField::fitFont() {
    QFont font = TextStyle::calloutEmphasis.font();
    font.setWeight(text().isEmpty() ? QFont::Normal : QFont::Medium);
    // Compared first, so that typing does not set an unchanged font on each keystroke.
    if (font != this->font()) setFont(font);
}

void BoardFindField::styleEditor() {
    // Leaves no selection, so the next key adds to the words instead of replacing them.
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
}

bool BoardFindField::event(QEvent* event) {
    // Tab and Shift-Tab close the board find instead of moving Qt's focus.
    if (event->type() == QEvent::KeyPress) {
        // Caught here because QWidget::event() uses Tab to move the focus before keyPressEvent()
        // would see it.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            BoardFind::shared().close();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void BoardFindField::keyPressEvent(QKeyEvent* event) {
    auto& find = BoardFind::shared();
    // The keys handled here return without reaching QLineEdit, so Return does not emit its
    // returnPressed signal.
    switch (event->key()) {
    case Qt::Key_Up:
        find.move(-1);
        return;
    case Qt::Key_Down:
        find.move(1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        find.commit();
        return;
    case Qt::Key_Escape:
        find.close();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void BoardFindField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The window going to the back (another program, another window) or a popup taking the keys for
    // a moment ends no editing: the field gets the keys back when the window returns.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    std::optional<QPointF> click;
    // Focus moves while the button is still down, so a held left button marks a real click. For
    // any other reason `click` stays empty and fieldEndedEditing() closes the picker.
    if (event->reason() == Qt::MouseFocusReason && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton))
        click = QPointF(PointerState::location());
    BoardFind::shared().fieldEndedEditing(click);
}

} // namespace roza
