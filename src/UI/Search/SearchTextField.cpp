/*
 * A line edit that controls when it takes the keyboard and reports the editing to its owner.
 * Requests from code go through askKeyboard, which raises a flag that focusInEvent looks for;
 * other focus that the person did not cause is given back. A key command goes to the owner's list
 * first, then to runCommand, and last to QLineEdit. A filter on the whole application watches for
 * presses outside the box and ends the editing by dropping the focus, which leads through
 * focusOutEvent to the owner's ended callback.
 */
#include "UI/Search/SearchTextField.h"

#include "kit/design/Colours.h"
#include "kit/design/TextStyle.h"
#include "kit/FieldInk.h"
#include "kit/MainWindowSlot.h"
#include "UI/Search/plain/SearchKeys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace roza {

void SearchFocus::focus(bool selectAll) {
    SearchTextField* target = field.data();
    if (!target) return;
    target->askKeyboard();
    // The request can fail, and then the caret and selection stay as they were.
    if (!target->hasFocus()) return;
    if (selectAll)
        target->selectAll();
    else
        target->setCursorPosition(int(target->text().size()));
}

void SearchTextField::askKeyboard() {
    if (hasFocus() || !window()) return;
    // In an active window setFocus delivers the focus event before it returns, so the flag has to
    // be up around the call. Left up afterwards, it would let in focus nobody asked for.
    focusAsked_ = true;
    setFocus(Qt::OtherFocusReason);
    focusAsked_ = false;
    if (hasFocus()) setCursorPosition(int(text().size()));
}

SearchTextField::SearchTextField(SearchFocus& focus, ToolbarPlace& box, Actions actions, QWidget* parent)
    : QLineEdit(parent), focus_(focus), box_(box), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("searchField"));
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(TextStyle::bodyEmphasis.font());
    QPalette colours = palette();
    // Lets the surface behind the field show through.
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
    FieldInk::follow(*this, Colours::gray12); // its words follow a change of light and dark
    setAccessibleName(QStringLiteral("Search the library"));
    // The layout alone decides the width, whatever the field's size hint says.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    focus_.field = this;
    // textEdited reports the person's edits only, not setText or clear, which is why runCommand
    // calls edited itself after emptying the field.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (actions_.edited)
            actions_.edited(text, hasSelectedText() ? std::nullopt : std::optional<int>(cursorPosition()));
    });
    // A caret moved by the arrows or the mouse, and a selection made or dropped, are told too while
    // the person edits: the list the field drives opens and closes with the caret's word.
    const auto caretMoved = [this] {
        // Typing a letter changes the text and moves the caret, so the owner can hear of one
        // keystroke more than once and has to bear repeats. Without the focus test, caret moves
        // made by code would count as editing.
        if (!hasFocus() || !actions_.edited) return;
        actions_.edited(text(), hasSelectedText() ? std::nullopt : std::optional<int>(cursorPosition()));
    };
    connect(this, &QLineEdit::cursorPositionChanged, this, caretMoved);
    connect(this, &QLineEdit::selectionChanged, this, caretMoved);
    observer_ = Command::observe([this](Command command) {
        if (command.value() == Command::find) focus_.focus(true);
    });
    // A press elsewhere is delivered to another widget, so the field can see it only from a filter
    // on the application.
    qApp->installEventFilter(this);
}

SearchTextField::~SearchTextField() {
    qApp->removeEventFilter(this);
    // Another field may have registered with the same SearchFocus since, and its entry must stay.
    if (focus_.field == this) focus_.field = nullptr;
}

void SearchTextField::setPlaceholder(const QString& placeholder) {
    if (placeholder == placeholder_) return;
    placeholder_ = placeholder;
    refit();
}

void SearchTextField::refit() {
    const QString fitted = fittedPlaceholder(placeholder_, width() - 4);
    if (fitted == fitted_) return;
    fitted_ = fitted;
    update();
}

void SearchTextField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || fitted_.isEmpty()) return;
    // The placeholder in the regular body style it was fitted in, where the typed text begins (the
    // field's own would draw it in the typing face and cut it again).
    QPainter painter(this);
    // The field is empty here, so the caret stands exactly where typed text would begin.
    const double left = cursorRect().center().x();
    const double line = TextStyle::body.lineHeight;
    TextStyle::body.draw(painter, QRectF(left, (height() - line) / 2, std::max(0.0, width() - left), line), fitted_,
                         Colours::gray10.color());
}

QString SearchTextField::fittedPlaceholder(const QString& text, double width) {
    if (width <= 0) return text;
    const QFontMetricsF metrics(TextStyle::body.font());
    if (metrics.horizontalAdvance(text) <= width) return text;
    // Cut at whole user-perceived characters.
    std::vector<int> ends;
    // Collects the end of each character as a reader sees it, so that a cut cannot split an emoji
    // or part a letter from its accent.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) ends.push_back(finder.position());
    // Tries the longest start first, so the first one that fits is the answer. A cut after "Search
    // " is trimmed and becomes "Search…", with no gap before the ellipsis.
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
        QString candidate = text.left(*end);
        while (!candidate.isEmpty() && (candidate.back() == u' ' || candidate.back() == u'\t')) candidate.chop(1);
        qsizetype start = 0;
        while (start < candidate.size() && (candidate[start] == u' ' || candidate[start] == u'\t')) ++start;
        candidate = candidate.mid(start) + QStringLiteral("…");
        if (metrics.horizontalAdvance(candidate) <= width) return candidate;
    }
    // Not even one character and the ellipsis fit; paintEvent then draws no placeholder.
    return {};
}

void SearchTextField::resizeEvent(QResizeEvent* event) {
    const int before = event->oldSize().width();
    QLineEdit::resizeEvent(event);
    // The fit depends on the width alone, so a change of height is passed over.
    if (width() != before) refit();
}

void SearchTextField::setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    emit focusedChanged(focused);
}

void SearchTextField::focusInEvent(QFocusEvent* event) {
    // The keyboard comes from a click, a key or a request, never from the window opening.
    const Qt::FocusReason reason = event->reason();
    const bool byUser = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                        reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    // focusOutEvent leaves focused_ true when only the window changed, so this is true on coming
    // back to an edit in progress. When a window first opens, focused_ is still false and the
    // focus is turned away.
    const bool returning = reason == Qt::ActiveWindowFocusReason && focused_;
    if (!byUser && !returning && !focusAsked_) {
        clearFocus();
        return;
    }
    QLineEdit::focusInEvent(event);
    setFocused(true);
}

void SearchTextField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Switching to another window keeps the editing; the field gets the keyboard back on return.
    if (event->reason() == Qt::ActiveWindowFocusReason) return;
    // The state changes before the callback, so the owner finds focused() already false when ended
    // runs.
    setFocused(false);
    if (actions_.ended) actions_.ended();
}

bool SearchTextField::runCommand(FieldCommand command) {
    switch (command) {
    case FieldCommand::cancelOperation: {
        // Whether there was text is asked before anything is cleared, so both parts of the answer
        // rest on the same state.
        const SearchKeys::Escape escape = SearchKeys::escape(text().isEmpty());
        if (escape.clearsText) {
            clear();
            if (actions_.edited) actions_.edited(QString(), 0);
        }
        if (escape.leavesField) clearFocus();
        return true;
    }
    case FieldCommand::insertNewline:
        // Return counts as handled even when the owner refuses the text or has set no callback, so
        // it does not go on to QLineEdit.
        if (actions_.onReturn && actions_.onReturn()) clear();
        return true;
    case FieldCommand::deleteBackward:
        // With text in the field the command is declined, and QLineEdit does the deleting.
        if (!text().isEmpty()) return false;
        if (actions_.onBackspace) actions_.onBackspace();
        return true;
    default:
        return false;
    }
}

bool SearchTextField::event(QEvent* event) {
    if (FieldCommands::claimShortcut(event)) return true;
    if (const auto command = FieldCommands::fromEvent(event)) {
        // The list comes before the field's own answer, so Escape or Return can act on the list
        // without emptying the field.
        if (actions_.offer && actions_.offer(*command)) return true;
        if (runCommand(*command)) return true;
    }
    return QLineEdit::event(event);
}

bool SearchTextField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
            clickedSomewhere(watched, mouse->globalPosition());
    }
    return false; // the click still does what it would have done
}

void SearchTextField::clickedSomewhere(QObject* target, const QPointF& global) {
    auto* widget = qobject_cast<QWidget*>(target);
    // The filter sees events for objects that are not widgets too, such as the native window, and
    // presses in other windows; neither ends the editing.
    if (!widget || !hasFocus() || widget->window() != window()) return;
    QWidget* content = MainWindowSlot::content();
    // The box and the card are measured in the content's coordinates. If the main window's content
    // is missing or belongs to another window, this field's own window stands in for it.
    if (!content || content->window() != window()) content = window();
    const QPointF at = content->mapFromGlobal(global);
    // box_ is a reference to the owner's place, so each press is tested against where the box is
    // now.
    if (box_.rect.contains(at.x(), at.y())) return;
    if (actions_.listCard)
        if (const auto card = actions_.listCard(); card && card->contains(at.x(), at.y())) return;
    clearFocus();
}

} // namespace roza
