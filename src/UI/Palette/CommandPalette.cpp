#include "UI/Palette/CommandPalette.h"

#include "base/Clock.h"
#include "kit/MainWindowSlot.h"
#include "model/AppModel.h"
#include "UI/Grid/GridController.h"

#include <QPointer>
#include <QWidget>

namespace roza {

CommandPalette& CommandPalette::shared() {
    static CommandPalette* palette = new CommandPalette(); // lives for the whole run
    return *palette;
}

CommandPalette::CommandPalette() {
    // The observer holds the palette weakly and stays for the palette's life.
    commands_ = Command::observe([self = QPointer<CommandPalette>(this)](Command command) {
        if (self && command.value() == Command::find) self->toggle();
    });
}

void CommandPalette::setText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    emit changed(Field::text);
    setLit(0);
}

void CommandPalette::setLit(int lit) {
    if (lit == lit_) return;
    lit_ = lit;
    emit changed(Field::lit);
}

void CommandPalette::toggle() {
    if (open_)
        close();
    else
        show();
}

void CommandPalette::show() {
    setText("");
    setLit(0);
    if (open_) return;
    open_ = true;
    emit changed(Field::open);
}

void CommandPalette::close() {
    if (open_) {
        open_ = false;
        emit changed(Field::open);
    }
    if (QWidget* window = MainWindowSlot::window())
        if (QWidget* focused = window->focusWidget()) focused->clearFocus();
}

void CommandPalette::move(int step, int count) { setLit(paletteMoved(lit_, step, count)); }

PaletteRows CommandPalette::rows(AppModel& model, std::string_view text) {
    const std::string trimmed = paletteTrimmed(text);
    // The recent items need no words; typed words are looked up in the index the window's own search
    // reads, never in a reading's index of orders that cannot find them.
    if (trimmed.empty()) return {paletteRecent(*model.searchIndex(false), model.recentIds()), 0};
    return paletteSearch(*model.searchIndex(true), trimmed, wallSeconds(), Calendar::current());
}

void CommandPalette::choose(AppModel& model, const PaletteRows& rows) {
    const PaletteChoice choice = paletteChoice(lit_, rows.results.size(), rows.total);
    switch (choice.kind) {
    case PaletteChoice::Kind::all:
        showAll(model);
        break;
    case PaletteChoice::Kind::item:
        openItem(rows.results[choice.index]);
        break;
    case PaletteChoice::Kind::nothing:
        break; // the palette stays open
    }
}

void CommandPalette::showAll(AppModel& model) {
    const std::string trimmed = paletteTrimmed(text_);
    close();
    model.setRoute(Route());
    model.setQuery(trimmed); // tells the window's search-settled cue too
}

void CommandPalette::openItem(const LibraryItem& item) {
    close();
    // The viewer turns fonts away itself, so a font row only closes the palette.
    if (GridController::openFullHook) GridController::openFullHook(item.id);
}

} // namespace roza
