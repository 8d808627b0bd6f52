#include "UI/Notch/NotchPill.h"
#include "bridge/Capture.h"
#include "bridge/CaptureCommands.h"
#include "UI/Notch/plain/NotchRules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace roza {
namespace {

// A failed capture's notice is one line in the pill; what the detail says is at its end, so a line
// longer than the pill's room loses exactly the words that tell what happened under the fade.
TEST(NotchPillTest, EveryCaptureRefusalFitsThePillWhole) {
    const std::string_view details[] = {
        Capture::kNoScreenHere,   Capture::kNoCaptureTool,     Capture::kNoScreenshotService,
        Capture::kPortalSilent,   Capture::kDesktopRefused,    Capture::kNoAreaPicker,
        Capture::kNoWindowPicker, Capture::kPictureUnreadable, Capture::kDesktopCancelled,
    };
    for (const NotchShape shape : {NotchShape::notch, NotchShape::glass}) {
        for (const std::string_view detail : details) {
            const NotchMessage notice = NotchMessage::of(
                NotchMessage::Kind::notice, std::string(CaptureCommands::kCannotCapture), std::string(detail));
            const double content = NotchPill::contentWidth(notice);
            const double room = NotchRules::pillSize(shape, content) - 2 * NotchPill::horizontalPadding(shape);
            EXPECT_LE(content, room) << notchShapeName(shape) << ": \"" << detail << "\" needs " << content << " of "
                                     << room;
        }
    }
}

// A save notice's one line says where the item went, or what the desktop gave (the whole screen for an
// area or a window), beside the picture and Undo: whole within the pill.
TEST(NotchPillTest, TheWholeScreensSaveLineFitsThePillWhole) {
    NotchMessage saved = NotchMessage::of(NotchMessage::Kind::saved, "Screenshot 2025-12-31 23:59:59",
                                          std::string(NotchRules::wholeScreenAdded));
    saved.itemID = "i1";
    saved.thumb = std::filesystem::path("/library/thumbs/Screenshot.png.thumb.v2.jpg");
    for (const NotchShape shape : {NotchShape::notch, NotchShape::glass}) {
        const double content = NotchPill::contentWidth(saved);
        const double room = NotchRules::pillSize(shape, content) - 2 * NotchPill::horizontalPadding(shape);
        EXPECT_LE(content, room) << notchShapeName(shape) << " needs " << content << " of " << room;
    }
}

} // namespace
} // namespace roza
