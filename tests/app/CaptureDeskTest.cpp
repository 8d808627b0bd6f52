#include "app/CaptureDesk.h"

#include "base/MainActor.h"
#include "bridge/CaptureCommands.h"
#include "kit/Toasts.h"
#include "library/LibraryItem.h"

#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace roza;

// The notice installed before the window: a save from outside it reads "Saved to Roza" and its title
// in one default toast with "Got it"; a notice without detail is its title alone.
TEST(CaptureDesk, theSavedNoticeIsOneToastOfTheTitleAndTheDetail) {
    qtApp();
    MainLoop loop;
    Toasts& toasts = Toasts::shared();
    while (!toasts.stack().empty()) toasts.dismiss(toasts.stack().front().id);
    const CaptureNotice previous = setCaptureNotice({});
    installCaptureNotice();
    LibraryItem item;
    item.title = "From Chrome";
    CaptureCommands::announceSaved(item, "/saved/into");
    loop.drain();
    ASSERT_TRUE(toasts.latest());
    EXPECT_EQ(toasts.latest()->text, "Saved to Roza From Chrome");
    EXPECT_EQ(toasts.latest()->tone, Toasts::Tone::defaultTone);
    EXPECT_EQ(toasts.latest()->actionTitle, std::optional<std::string>("Got it"));
    captureNotice("Nothing to paste");
    EXPECT_EQ(toasts.latest()->text, "Nothing to paste");
    while (!toasts.stack().empty()) toasts.dismiss(toasts.stack().front().id);
    setCaptureNotice(previous);
}
