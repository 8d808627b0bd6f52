#pragma once

// The sidebar's shared hover highlight (RowGlide over its row ids) and the gaps between rows, which
// a click gives to the lit row. An open name field (`field`) never lights up.

#include "kit/RowGlide.h"
#include "UI/Sidebar/plain/SidebarRules.h"

namespace roza {

class GlideList : public RowGlide<SidebarRowID> {
public:
    void setFrames(std::map<SidebarRowID, QRectF> frames) {
        std::erase_if(frames, [](const auto& entry) { return entry.first.kind == SidebarRowID::Case::field; });
        RowGlide::setFrames(std::move(frames));
    }
};

} // namespace roza
