/*
 * Creates the five section views and hands each to its slot of the inspector view together with
 * its callbacks. Through the first callback a section gets the shown items, and the facts also get
 * the library reading; through the second, the name, board and tags learn whether the panel is
 * shown. The name, colours and facts take an update only when exactly one item is shown, while the
 * board and tags take the whole list.
 */
#include "UI/Inspector/PanelSections.h"

#include "UI/Inspector/BoardPicker.h"
#include "UI/Inspector/FactsBlock.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Inspector/NameField.h"
#include "UI/Inspector/PaletteRow.h"
#include "UI/Inspector/TagsSection.h"

#include <QPointer>

namespace roza {

PanelSections fillPanelSections(InspectorView& view, AppModel& model, TagPicker& picker) {
    // The name of the one shown item.
    auto* name = new NameField(model);
    // The callbacks hold this guarded pointer instead of the raw one: it turns null when the
    // widget is destroyed, so a later call does nothing.
    QPointer<NameField> nameView(name);
    view.fillSlot(PanelSlot::name, {name,
                                    [nameView](const PanelItems& items, const LibraryReading&) {
                                        // With no item or several, the field is not called and
                                        // keeps the item it was last given. The size check also
                                        // keeps `front()` off an empty list.
                                        if (nameView && items.size() == 1) nameView->setItem(*items.front());
                                    },
                                    [nameView](bool shown) {
                                        if (nameView) nameView->setPanelShown(shown);
                                    }});

    // The colours of a shown picture.
    auto* palette = new PaletteRow;
    QPointer<PaletteRow> paletteView(palette);
    view.fillSlot(PanelSlot::palette, {palette,
                                       [paletteView](const PanelItems& items, const LibraryReading&) {
                                           // The empty braces after this callback leave the
                                           // shown-state callback unset: this section is not told
                                           // when the panel shows or hides.
                                           if (paletteView && items.size() == 1) paletteView->setItem(*items.front());
                                       },
                                       {}});

    // Where the shown item came from and where its file lies.
    auto* facts = new FactsBlock;
    QPointer<FactsBlock> factsView(facts);
    view.fillSlot(PanelSlot::facts, {facts,
                                     [factsView](const PanelItems& items, const LibraryReading& reading) {
                                         if (factsView && items.size() == 1)
                                             factsView->setItem(*items.front(), reading);
                                     },
                                     {}});

    // The board of the shown items.
    auto* board = new BoardPicker(model);
    QPointer<BoardPicker> boardView(board);
    view.fillSlot(PanelSlot::board, {board,
                                     [boardView](const PanelItems& items, const LibraryReading&) {
                                         // There is no size check here: one item, several or an
                                         // empty list are all passed on.
                                         if (boardView) boardView->setItems(itemsOf(items));
                                     },
                                     [boardView](bool shown) {
                                         if (boardView) boardView->setPanelShown(shown);
                                     }});

    // The tags of the shown items, in their place of the column.
    auto* tags = new TagsSection(model, picker);
    QPointer<TagsSection> tagsView(tags);
    view.fillSlot(PanelSlot::tags, {tags,
                                    [tagsView](const PanelItems& items, const LibraryReading&) {
                                        if (tagsView) tagsView->setItems(itemsOf(items));
                                    },
                                    [tagsView](bool shown) {
                                        if (tagsView) tagsView->setPanelShown(shown);
                                    }});
    // Plain pointers for the caller, in the order of the struct's fields. Unlike the guarded ones
    // above, they do not turn null when a widget is destroyed.
    return {name, palette, facts, board, tags};
}

} // namespace roza
