#pragma once

// The quick-open palette: the one shared object behind the small search card over the main window.
// It holds whether the palette is up, the typed text and the lit position; the card draws that state
// and calls the operations below. The find command (Ctrl+F, Ctrl+K, the global search key) toggles
// it; the toolbar's Search button calls `toggle` and `show`.

#include "prefs/Command.h"
#include "UI/Palette/plain/PaletteRules.h"

#include <QObject>

#include <string>

namespace roza {

class AppModel;

class CommandPalette : public QObject {
    Q_OBJECT
public:
    enum class Field { open, text, lit };
    Q_ENUM(Field)

    // The one palette, made on first use; the shell makes it when it builds the main window.
    static CommandPalette& shared();

    bool isOpen() const { return open_; }
    const std::string& text() const { return text_; }
    int lit() const { return lit_; }

    // Sets the typed text; a text that differs from the last puts the lit position back to 0.
    void setText(std::string text);
    void setLit(int lit);

    // Closes when open, else shows.
    void toggle();
    // Shows afresh: an empty text and the first position lit.
    void show();
    // Closes, and takes the keyboard from the field: the main window is left with no focus. The
    // text and lit position stay until the next `show`.
    void close();
    // Moves the lit position by `step` over `count` positions, never wrapping.
    void move(int step, int count);

    // The card's rows for a text: the recent items for blank text, else the closest matches and the
    // count of all of them from one run of the window's cached query (filled when empty).
    static PaletteRows rows(AppModel& model, std::string_view text);
    // Return over the rows the card shows: the All row, the lit item, or nothing.
    void choose(AppModel& model, const PaletteRows& rows);
    // The All row: closes and routes the window to All with the trimmed text as its search.
    void showAll(AppModel& model);
    // A result row: closes and opens the item in the full viewer, the grid's own road for Return.
    void openItem(const LibraryItem& item);

signals:
    void changed(roza::CommandPalette::Field field);

private:
    CommandPalette();

    bool open_ = false;
    std::string text_;
    int lit_ = 0;
    CommandObserver commands_;
};

} // namespace roza
