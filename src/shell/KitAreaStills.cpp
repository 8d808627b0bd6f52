/*
 * Registers five stills with the kit's still table, each as a pair of a name and a factory. No
 * widget is built here: a factory makes a new one, without a parent, whenever it is called.
 */
#include "shell/KitAreaStills.h"

#include "kit/KitStills.h"
#include "shell/KitSyncStill.h"
#include "UI/Canvas/KitCanvasColoursStill.h"
#include "UI/Settings/KitSegmentedStill.h"
#include "UI/Sidebar/KitBackupStill.h"
#include "UI/Toolbar/KitToolbarStill.h"

namespace roza::KitAreaStills {

void install() {
    KitStillTable::add({"kit-segmented", [] { return new KitSegmentedStill; }});
    KitStillTable::add({"kit-toolbar", [] { return new KitToolbarStill; }});
    KitStillTable::add({"kit-canvas-colours", [] { return new KitCanvasColoursStill; }});
    KitStillTable::add({"kit-backup", [] { return new KitBackupStill; }});
    KitStillTable::add({"kit-sync", [] { return new KitSyncStill; }});
}

} // namespace roza::KitAreaStills
