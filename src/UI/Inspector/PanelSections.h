#pragma once

// Puts the panel's sections in their places of the column: the name, the colours, the facts, the
// board and the tags, each told the shown items and whether the panel is shown. The comments' place
// is left for the comments section. Main thread.

namespace roza {

class AppModel;
class BoardPicker;
class FactsBlock;
class InspectorView;
class NameField;
class PaletteRow;
class TagPicker;
class TagsSection;

struct PanelSections {
    NameField* name = nullptr;
    PaletteRow* palette = nullptr;
    FactsBlock* facts = nullptr;
    BoardPicker* board = nullptr;
    TagsSection* tags = nullptr;
};

PanelSections fillPanelSections(InspectorView& view, AppModel& model, TagPicker& picker);

} // namespace roza
