/*
 * Builds the rows of the Sort and Add cards from the model as it stands at the call, and applies a
 * picked order. A row's action runs later, so those that need the model hold it through a QPointer
 * and do nothing once it is gone. The tick on the current order and the disabled state are fixed
 * while building, so the rows must be built again after the model changes.
 */
#include "UI/Toolbar/ToolbarMenus.h"

#include "kit/menu/MenuEntry.h"
#include "kit/menu/MenuGeometry.h"
#include "model/AppModel.h"
#include "prefs/Command.h"
#include "UI/BoardImport/BoardImportWindow.h"
#include "UI/Drag/WindowDrop.h"

#include <QPointer>

namespace roza {

std::vector<MenuEntry> sortMenuEntries(AppModel& model) {
    std::vector<MenuEntry> entries{MenuEntry::heading(QStringLiteral("Sort by"))};
    QPointer<AppModel> weak(&model);
    for (const LibrarySort sort : kLibrarySorts) {
        const std::string_view title = menuTitle(sort);
        // The size goes along because a string_view need not end in a null.
        MenuItem row(QString::fromUtf8(title.data(), qsizetype(title.size())), [weak, sort] {
            if (weak) pickSort(*weak, sort);
        });
        row.isOn = model.view().sort == sort;
        entries.emplace_back(std::move(row));
    }
    return entries;
}

void pickSort(AppModel& model, LibrarySort sort) {
    // Works on a copy, so the view's other settings pass through unchanged.
    LibraryViewState view = model.view();
    view.sort = sort;
    model.setView(std::move(view));
}

std::vector<MenuEntry> addMenuEntries(AppModel& model) {
    const bool enabled = model.route().kind() != Route::Case::trash;
    QPointer<AppModel> weak(&model);
    MenuItem files(QStringLiteral("Add files"), [] { Command::perform(Command::importMedia); });
    files.icon = IconDrawing::image();
    files.shortcut = MenuGeometry::shortcutText(QStringLiteral("Command+O"));
    MenuItem link(QStringLiteral("Add link"), [] { Command::perform(Command::saveLink); });
    link.icon = IconDrawing::link();
    // The clipboard's files go in as a drop, its links as links, anything else as a paste.
    MenuItem paste(QStringLiteral("Paste"), [weak] {
        if (weak) BoardImportWindow::paste();
    });
    paste.icon = IconDrawing::paste();
    paste.shortcut = MenuGeometry::shortcutText(QStringLiteral("Command+V"));
    std::vector<MenuEntry> entries;
    for (MenuItem* row : {&files, &link, &paste}) {
        row->isEnabled = enabled;
        entries.emplace_back(std::move(*row));
    }
    return entries;
}

} // namespace roza
