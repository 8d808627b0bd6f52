#pragma once

// The kit's still of the settings window's segmented control ("kit-segmented"): four sample rows,
// each choice picked in turn, and a row with the pointer on a word. Every control is handed its
// choice and its pointer word; a click picks nothing.

#include "UI/Settings/ChoiceControls.h"

#include <QWidget>

#include <string>
#include <vector>

namespace roza {

class SettingsSegmented;

class KitSegmentedStill : public QWidget {
public:
    struct SampleRow {
        std::string name; // the caption, and the control's label
        std::vector<ChoiceOption> options;
    };
    // Made on first use and kept: shake sensitivity, the update track, the backup history, three words.
    static const std::vector<SampleRow>& sampleRows();

    explicit KitSegmentedStill(QWidget* parent = nullptr);
    // The controls, row by row: the four sample rows, then the pointer row.
    const std::vector<std::vector<SettingsSegmented*>>& controls() const { return controls_; }

private:
    std::vector<std::vector<SettingsSegmented*>> controls_;
};

} // namespace roza
