/*
 * Lays out a fixed sheet of segmented controls for a still picture. sampleRows() supplies the
 * words, control() turns one row plus a picked id and an optional hovered id into a control, and
 * the constructor lines these up in captioned rows inside a frame. The same controls are kept row
 * by row in controls_, in the order they are drawn.
 */
#include "UI/Settings/KitSegmentedStill.h"

#include "kit/KitSheet.h"
#include "model/plain/CloudBackupRules.h"
#include "platform/CloudBackup.h"
#include "updates/UpdateFeed.h"

namespace roza {

namespace {

std::string trackTitle(UpdateTrack track) { return track == UpdateTrack::beta ? "Beta" : "Stable"; }

// Latest leaves the switch and shares the final return, so a value outside the enum also reads
// "Latest".
std::string keepTitle(CloudBackup::Keep keep) {
    switch (keep) {
    case CloudBackup::Keep::week:
        return "7 days";
    case CloudBackup::Keep::month:
        return "30 days";
    case CloudBackup::Keep::latest:
        break;
    }
    return "Latest";
}

// The callback is empty, so a pick goes nowhere, and the size is pinned to the hint so that no
// layout stretches the control.
SettingsSegmented* control(const KitSegmentedStill::SampleRow& row, const std::string& selected,
                           std::optional<std::string> hover) {
    auto* segmented =
        new SettingsSegmented(row.options, selected, QString::fromStdString(row.name), [](const std::string&) {});
    segmented->setHover(std::move(hover));
    segmented->setFixedSize(segmented->sizeHint());
    return segmented;
}

} // namespace

const std::vector<KitSegmentedStill::SampleRow>& KitSegmentedStill::sampleRows() {
    // A function-local static: the lambda runs once, on the first call, and the returned reference
    // stays good from then on.
    static const std::vector<SampleRow> rows = [] {
        std::vector<SampleRow> made;
        made.push_back({"Shake sensitivity · General", {{"low", "Low"}, {"high", "High"}}});
        SampleRow track{"Get updates from · Account", {}};
        for (UpdateTrack t : {UpdateTrack::stable, UpdateTrack::beta})
            track.options.push_back({std::string(UpdateFeed::trackName(t)), trackTitle(t)});
        made.push_back(track);
        SampleRow keep{"Keep history · Library", {}};
        for (CloudBackup::Keep k : {CloudBackup::Keep::latest, CloudBackup::Keep::week, CloudBackup::Keep::month})
            keep.options.push_back({CloudBackupRules::keepText(k), keepTitle(k)});
        made.push_back(keep);
        made.push_back({"Three words", {{"low", "Low"}, {"medium", "Medium"}, {"high", "High"}}});
        return made;
    }();
    return rows;
}

// One control for each option, with that option picked: 2, 2, 3 and 3 controls. The pointer row
// adds 4 more, one for each sample row.
KitSegmentedStill::KitSegmentedStill(QWidget* parent) : QWidget(parent) {
    std::vector<QWidget*> rows;
    for (const SampleRow& row : sampleRows()) {
        std::vector<SettingsSegmented*> controls;
        for (const ChoiceOption& option : row.options) controls.push_back(control(row, option.id, std::nullopt));
        controls_.push_back(controls);
        rows.push_back(new KitLabelledRow(QString::fromStdString(row.name), {controls.begin(), controls.end()}));
    }
    std::vector<SettingsSegmented*> pointer;
    // Picks the first word and hovers the last, so the hovered word is never the picked one; this
    // needs at least two options in every sample row.
    for (const SampleRow& row : sampleRows())
        pointer.push_back(control(row, row.options.front().id, row.options.back().id));
    controls_.push_back(pointer);
    rows.push_back(new KitLabelledRow("Pointer on a word", {pointer.begin(), pointer.end()}));
    auto* frame =
        new StillFrame("Segmented controls: each one in every state", {900, 400}, kitColumn(rows, 20, 24), this);
    setFixedSize(frame->size());
}

} // namespace roza
