/*
 * Holds the state of the #word list and turns a search field's events into changes of it. drive
 * hooks a field's actions to handleKey, textChanged and editingEnded; textChanged finds the word
 * at the caret, loads the tags if needed and publishes a new list. pick writes the remaining text
 * to the field and sends the tag and that text to the model. dismissed_ remembers a text for which
 * the list stays shut, and close drops the word and rows and has the tags read again for the next
 * word.
 */
#include "UI/Tags/SearchTagMenu.h"

#include "base/Environment.h"
#include "base/Text.h"
#include "desktop/EventSynth.h"
#include "desktop/RunEnd.h"
#include "kit/MainWindowSlot.h"
#include "model/AppModel.h"
#include "UI/Search/SearchTextField.h"
#include "UI/Tags/TagPicker.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace roza {

namespace {

// The search field: the one that last reported its text, else the first in the main window.
SearchTextField* searchField(QLineEdit* editor) {
    // A null editor, or one of another class, casts to null and falls through to the lookup in the
    // window.
    if (auto* field = qobject_cast<SearchTextField*>(editor)) return field;
    QWidget* content = MainWindowSlot::content();
    return content ? content->findChild<SearchTextField*>() : nullptr;
}

std::string rowNames(const TypeToPick::List& list, std::size_t most, const char* joiner) {
    std::string out;
    for (std::size_t i = 0; i < list.rows.size() && i < most; ++i) out += (i ? joiner : "") + list.rows[i].name;
    return out;
}

} // namespace

SearchTagMenu& SearchTagMenu::shared() {
    // Created at first use and not deleted, so no destructor runs for it at exit.
    static SearchTagMenu* menu = new SearchTagMenu;
    return *menu;
}

void SearchTagMenu::load(std::vector<std::string> tags, TypeToPick::Counts counts, std::optional<std::string> chip) {
    tags_ = std::move(tags);
    counts_ = std::move(counts);
    chip_ = std::move(chip);
    // While this is set textChanged keeps these tags and does not read the model's; close clears
    // it.
    loaded_ = true;
}

void SearchTagMenu::loadFromModel() {
    if (model) {
        auto [tags, counts] = TypeToPick::tagsAndCounts(model->tags(), model->items());
        std::optional<std::string> chip;
        // The chip is the tag the window already shows; on any other route there is none.
        if (model->route().kind() == Route::Case::tag) chip = model->route().name();
        load(std::move(tags), std::move(counts), std::move(chip));
    } else {
        // With no model the empty lists still count as loaded, so they stay until the next close.
        load({}, {}, std::nullopt);
    }
}

void SearchTagMenu::publish(TypeToPick::List list) {
    list_ = std::move(list);
    // A list with neither rows nor a note leaves the card shut, while word_ and the loaded tags
    // are kept for the next letter.
    isOpen_ = list_.note || !list_.rows.empty();
    emit changed();
}

void SearchTagMenu::textChanged(const std::string& text, long caret, bool selected) {
    text_ = text;
    // After Escape or a pick the same text may be reported again, for instance when the caret
    // moves. It must not reopen the list; the first different text lifts the block.
    if (dismissed_) {
        if (*dismissed_ == text) return;
        dismissed_.reset();
    }
    if (selected) {
        close();
        return;
    }
    std::optional<TypeToPick::HashWord> word = TypeToPick::hashWord(text, caret);
    if (!word) {
        close();
        return;
    }
    // Loaded once and kept until close, so further letters of the word do not go through the
    // library's items again.
    if (!loaded_) loadFromModel();
    std::optional<std::size_t> keptLit;
    // The lit row survives only if the word starts at the same place with the same letters, as
    // when just the caret moved. Another letter makes a new list, which lights its own best row.
    if (word_ && word_->range.location == word->range.location && word_->typed == word->typed) keptLit = list_.lit;
    word_ = word;
    TypeToPick::List list = TypeToPick::tagList(tags_, counts_, word->typed, chip_);
    // The kept index may lie past the end of the new list; then the list's own choice stands.
    if (keptLit && *keptLit < list.rows.size()) list.lit = keptLit;
    publish(std::move(list));
}

// True means the field must not handle the command itself. A closed menu takes nothing, so the
// field then works as if there were no menu.
bool SearchTagMenu::handleKey(FieldCommand command) {
    if (!isOpen_) return false;
    switch (command) {
    case FieldCommand::moveDown:
        move(1);
        return true;
    case FieldCommand::moveUp:
        move(-1);
        return true;
    case FieldCommand::insertNewline:
        if (list_.lit) {
            pick(*list_.lit);
            return true;
        }
        // With only a note or no lit row there is nothing to pick, so the list closes and Return
        // goes on to the field.
        close();
        return false;
    case FieldCommand::cancelOperation:
        // Remembered before closing, so the next report of this text does not open the list again.
        dismissed_ = text_;
        close();
        return true;
    case FieldCommand::insertTab:
    case FieldCommand::insertBacktab:
        // Tab closes the list but is not taken, so the field still does its own thing with it.
        close();
        return false;
    case FieldCommand::deleteBackward:
        return false;
    }
    return false;
}

void SearchTagMenu::move(long step) {
    if (list_.rows.empty()) return;
    list_.lit = TypeToPick::movedLit(list_.rows, list_.lit, step);
    // The card hears of the new row before a screen reader does. The checks below leave out the
    // speech when no row is lit or no reader runs.
    emit changed();
    if (!list_.lit || !TagPicker::screenReaderRuns || !TagPicker::screenReaderRuns()) return;
    const auto& row = list_.rows[*list_.lit];
    std::string words = row.name + (row.hint ? ", " + *row.hint : "");
    if (announcer) announcer(QString::fromStdString(words));
}

void SearchTagMenu::light(std::size_t index) {
    // Lighting the row that is already lit emits nothing, so repeated calls cause no redraw.
    if (index >= list_.rows.size() || list_.lit == index) return;
    list_.lit = index;
    emit changed();
}

std::optional<SearchTagMenu::Picked> SearchTagMenu::pickResult(std::size_t index, const std::string& text) const {
    // word_ holds the range found by the last textChanged, so `text` should be the text reported
    // then; another text would lose the wrong letters. Nothing is changed here.
    if (index >= list_.rows.size() || !word_) return std::nullopt;
    auto [rest, caret] = TypeToPick::removingWord(word_->range, text);
    return Picked{list_.rows[index].name, std::move(rest), caret};
}

void SearchTagMenu::pick(std::size_t index) {
    if (!model) return;
    // The field's own text comes first, since that is the text the word's range was found in; the
    // model's query stands in when no field is being edited.
    const std::string text = editor ? editor->text().toStdString() : model->query();
    const std::optional<Picked> picked = pickResult(index, text);
    if (!picked) return;
    // Comes after pickResult, which needs the word and the rows that close clears. `picked` is a
    // copy and outlives them.
    close();
    // Set before the field's text: if the field reports the new text back, textChanged finds it
    // dismissed and leaves the list shut.
    dismissed_ = picked->text;
    if (editor) {
        editor->setText(QString::fromStdString(picked->text));
        editor->setCursorPosition(static_cast<int>(picked->caret));
    }
    // The route makes the search show the tag as its chip; the other words stay as search words.
    model->setRoute(Route::tag(picked->tag));
    model->setQuery(picked->text);
}

void SearchTagMenu::close() {
    word_.reset();
    // The next word reads tags and counts afresh, so changes in the library show from the next
    // opening on.
    loaded_ = false;
    const bool wasOpen = isOpen_;
    isOpen_ = false;
    const bool hadRows = !list_.rows.empty() || list_.note || list_.lit;
    if (hadRows) list_ = {};
    // Emitted only if something was open or listed, so closing a closed menu is silent.
    if (wasOpen || hadRows) emit changed();
}

void SearchTagMenu::editingEnded(std::optional<QPointF> clickAt) {
    // Closing now would clear the rows before the click could pick one. The zero timer waits until
    // the focus change under way is done before it asks for the keyboard.
    if (isOpen_ && clickAt && TagPicker::clickIsInside(cardFrame, *clickAt)) {
        // The click picks its row; the caret goes back into the search field meanwhile.
        QTimer::singleShot(0, this, [this] {
            if (SearchTextField* field = searchField(editor.data())) field->askKeyboard();
        });
        return;
    }
    close();
}

void SearchTagMenu::drive(SearchTextField& field, SearchTextField::Actions& actions) {
    // The actions may outlive the field they were made for, so it is held weakly; the menu itself
    // is captured plainly.
    QPointer<SearchTextField> driven = &field;
    actions.offer = [this](FieldCommand command) { return handleKey(command); };
    actions.edited = [this, driven](const QString& text, std::optional<int> caret) {
        editor = driven.data();
        // No caret means a selection: it is passed as `selected` with caret 0, and textChanged
        // closes before it would use that 0.
        textChanged(text.toStdString(), caret.value_or(0), !caret.has_value());
    };
    actions.ended = [this] {
        std::optional<QPointF> click;
        // A left button held down at this moment counts as the click that took the keyboard;
        // without one the menu closes.
        if (QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) click = QPointF(QCursor::pos());
        editingEnded(click);
    };
    actions.listCard = [this]() -> std::optional<GridRect> {
        // An empty frame means the card has not reported its place, so no rectangle is given even
        // if the menu is open.
        if (!isOpen_ || cardFrame.isEmpty()) return std::nullopt;
        return GridRect{cardFrame.x(), cardFrame.y(), cardFrame.width(), cardFrame.height()};
    };
}

void SearchTagMenu::startSnapshot(AppModel* windowModel) {
    model = windowModel;
    // The model is taken over on every call; the run itself needs both variables and starts once.
    if (snapshotStarted_ || !Environment::value("ROZA_SNAPSHOT_HASH") || !Environment::value("ROZA_SNAPSHOT")) return;
    snapshotStarted_ = true;
    QTimer::singleShot(800, this, [this] { runSnapshot(15); });
}

void SearchTagMenu::runSnapshot(int triesLeft) {
    if (!model || !model->reading()) {
        // Checks again every 0.2 s while the library is not read, 15 times at most: it gives up
        // without a line about 3 s after the first try.
        if (triesLeft > 0) QTimer::singleShot(200, this, [this, triesLeft] { runSnapshot(triesLeft - 1); });
        return;
    }
    SearchTextField* field = searchField(editor.data());
    if (field) field->askKeyboard();
    if (!field || !field->hasFocus()) {
        RunEnd::say("[picks] the search field took no caret");
        return;
    }
    const std::string typed = Environment::value("ROZA_SNAPSHOT_HASH").value_or("");
    // A missing or unreadable count means no moves.
    const long moves = wholeDecimal(Environment::value("ROZA_SNAPSHOT_HASH_MOVE").value_or("")).value_or(0);
    if (Environment::value("ROZA_SNAPSHOT_HASH_KEYS") == "1") return snapshotKeys(*field, typed, moves);
    model->setQuery(typed);
    field->setText(QString::fromStdString(typed));
    field->setCursorPosition(static_cast<int>(field->text().size()));
    editor = field;
    // Called directly with the caret at the end, so the list is there before the moves and the
    // Return below act on it.
    textChanged(typed, field->cursorPosition(), false);
    for (long i = 0; i < moves; ++i) move(1);
    if (Environment::value("ROZA_SNAPSHOT_HASH_RETURN") == "1") handleKey(FieldCommand::insertNewline);
    // After a successful pick the list is already cleared, so this line then names no rows and
    // says "lit none".
    RunEnd::say("[picks] search \"" + typed + "\": " + rowNames(list_, 8, ", ") + "; lit " +
                (list_.lit ? std::to_string(*list_.lit) : "none"));
}

void SearchTagMenu::snapshotKeys(SearchTextField& field, const std::string& typed, long moves) {
    // The keys go to the window's focus, the field, as the keyboard delivers them; each line is
    // printed once the keys before it have been handled.
    QPointer<QWidget> window = field.window();
    // Split by code points, so a character of two UTF-16 units is typed as one key and not as two
    // halves.
    for (uint c : QString::fromStdString(typed).toUcs4()) {
        const QString character = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1);
        const QString upper = character.toUpper();
        // The key code is the capital letter's, "a" giving 65 as in Qt::Key_A. Where the capital
        // takes more than one unit, as "ß" becomes "SS", the code is 0 and only the text carries
        // the character.
        EventSynth::pressKey(window, upper.size() == 1 ? int(upper[0].unicode()) : 0, Qt::NoModifier, character);
    }
    // Reads the list when called, not when made, so each printed line shows the row lit at that
    // time.
    const auto lit = [this] {
        return list_.lit && *list_.lit < list_.rows.size() ? list_.rows[*list_.lit].name : std::string("none");
    };
    QTimer::singleShot(100, this, [this, window, typed, moves, lit] {
        std::string names;
        for (std::size_t i = 0; i < list_.rows.size() && i < 8; ++i)
            names += (i ? ", \"" : "\"") + list_.rows[i].name + "\"";
        const std::string query = model ? model->query() : std::string();
        RunEnd::say("[picks] keys \"" + query + "\": " + (isOpen_ ? "card" : "no card") + " [" + names + "]; lit " +
                    lit());
        for (long i = 0; i < moves; ++i) EventSynth::pressKey(window, Qt::Key_Down, Qt::NoModifier, {});
        QTimer::singleShot(100, this, [this, window, moves, lit] {
            if (moves > 0) RunEnd::say("[picks] keys \u2193 \u00d7" + std::to_string(moves) + ": lit " + lit());
            if (Environment::value("ROZA_SNAPSHOT_HASH_RETURN") != "1") return;
            EventSynth::pressKey(window, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QTimer::singleShot(100, this, [this] {
                if (!model) return;
                RunEnd::say("[picks] keys Return: " + model->route().text() + ", search \"" + model->query() +
                            "\", card " + (isOpen_ ? "open" : "closed"));
            });
        });
    });
}

} // namespace roza
