#pragma once

// The #tag menu: typing "#" and a few letters in the library's search field lists the tags that fit
// the word at the caret, the most used first with their counts, the best one lit. The arrows move
// the lit row, Return or a click picks it: the #word leaves the search text and the window goes to
// that tag. Escape, Tab, a space after the word or a selection close it. It does not draw: the pick
// card layer shows its list in the search slot and reports the card's frame back; the search field
// feeds it the text, the caret and its editing commands, offering every command here first.
// One shared model, main thread only.

#include "kit/FieldCommands.h"
#include "library/TypeToPick.h"
#include "UI/Search/SearchTextField.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace roza {

class AppModel;

class SearchTagMenu : public QObject {
    Q_OBJECT
public:
    static SearchTagMenu& shared();

    const TypeToPick::List& list() const { return list_; }
    bool isOpen() const { return isOpen_; }
    const std::string& text() const { return text_; }
    const std::optional<std::string>& dismissed() const { return dismissed_; }

    // The window's model (held weakly), the card's frame in the window content (zero: none) and the
    // search field being edited.
    QPointer<AppModel> model;
    QRectF cardFrame;
    QPointer<QLineEdit> editor;
    // Says a lit row to a screen reader, from the card that shows the menu.
    std::function<void(const QString&)> announcer;

    // The search text or the caret (UTF-16 offset) changed.
    void textChanged(const std::string& text, long caret, bool selected);
    // A command of the search field, offered before its own handling: true when the menu took it.
    bool handleKey(FieldCommand command);
    void move(long step);
    void light(std::size_t index);
    void pick(std::size_t index);
    struct Picked {
        std::string tag;
        std::string text;
        std::size_t caret = 0;
    };
    // The tag of a row and the search text without the #word, with the caret where the word was.
    std::optional<Picked> pickResult(std::size_t index, const std::string& text) const;
    void close();
    // The search field stopped editing; `clickAt` is where a left press or release that took the
    // keyboard away was (on the screen).
    void editingEnded(std::optional<QPointF> clickAt);
    // The checks' own tags in place of the library's.
    void load(std::vector<std::string> tags, TypeToPick::Counts counts, std::optional<std::string> chip);

    // Makes a search field drive the menu: its commands offered here first, its text and caret, the
    // end of its editing and the card's place.
    void drive(SearchTextField& field, SearchTextField::Actions& actions);

    // Rendering checks: ROZA_SNAPSHOT_HASH types its text into the search field 0.8 s after the card
    // layer first shows (once per run) and prints "[picks] " lines.
    void startSnapshot(AppModel* windowModel);

signals:
    void changed();

private:
    SearchTagMenu() = default;
    void loadFromModel();
    void publish(TypeToPick::List list);
    void runSnapshot(int triesLeft);
    // The run with real keys typed into the field, printing what the card shows after each step.
    void snapshotKeys(SearchTextField& field, const std::string& typed, long moves);

    TypeToPick::List list_;
    bool isOpen_ = false;
    std::optional<TypeToPick::HashWord> word_;
    std::vector<std::string> tags_;
    TypeToPick::Counts counts_;
    std::optional<std::string> chip_;
    bool loaded_ = false;
    std::string text_;
    std::optional<std::string> dismissed_;
    bool snapshotStarted_ = false;
};

} // namespace roza
