/*
 * Checks the wording, buttons and layout of sample dialogs about folder access and the library
 * folder. The dialogs are built directly, without being raised over a window, and two small
 * helpers read their texts and button titles back as lists. Comparing whole lists catches an extra
 * or missing entry as well as a wrong one. The last test measures how the two stills arrange four
 * cards each.
 */
#include "kit/dialogs/KitFolderStills.h"

#include "kit/dialogs/DialogText.h"
#include "kit/dialogs/FillButton.h"
#include "kit/dialogs/RozaDialog.h"
#include "support/KitClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace roza {
namespace {

// Lists the texts in the order findChildren() meets them in the widget tree, so the comparisons
// below depend on the title, message and detail being created in that order.
std::vector<QString> textsOf(const RozaDialog& dialog) {
    std::vector<QString> texts;
    for (auto* text : dialog.findChildren<DialogText*>()) texts.push_back(text->text());
    return texts;
}

// Titles come in row order, with the cancelling button first where there is one.
std::vector<QString> buttonsOf(const RozaDialog& dialog) {
    std::vector<QString> titles;
    for (auto* button : dialog.buttonRow()->buttons()) titles.push_back(button->text());
    return titles;
}

// Each sample is a place, and the refused flag picks between asking for access and reporting that
// it was denied. Sample 0 is used both ways to show the two wordings for one folder; samples 1 and
// 2 check a named disk and a folder without a name.
TEST(KitFolderStills, TheAccessDialogsNameTheFolderAndWhatToTurnOn) {
    qtApp();
    const auto& samples = KitFolderDialogs::accessSamples();
    ASSERT_EQ(samples.size(), 3u);
    struct Case {
        std::size_t sample;
        bool refused;
        std::vector<QString> texts;   // title, message, the line under it
        std::vector<QString> buttons; // a refused folder only tells: one button dismisses it
    } cases[] = {
        {0,
         false,
         {"Allow Roza to use Google Drive", "The desktop asks before Roza can use your Google Drive folder.",
          "Click Allow, then choose Allow when the desktop asks."},
         {"Cancel", "Allow"}},
        {0,
         true,
         {"Roza can't use Google Drive", "The desktop is keeping Roza out of your Google Drive folder.",
          "Give your user read and write access to it in its Properties in the file manager."},
         {"Got it"}},
        // The title and the message name the folder; the line under them is the same for every place.
        {1,
         true,
         {"Roza can't use the disk \u201cPhotos\u201d",
          "The desktop is keeping Roza out of the disk \u201cPhotos\u201d.",
          "Give your user read and write access to it in its Properties in the file manager."},
         {"Got it"}},
        {2,
         true,
         {"Roza can't use that folder", "The desktop is keeping Roza out of that folder.",
          "Give your user read and write access to it in its Properties in the file manager."},
         {"Got it"}},
    };
    for (const auto& c : cases) {
        // The test owns the returned dialog, and the smart pointer deletes it at the end of each
        // round.
        std::unique_ptr<RozaDialog> dialog(KitFolderDialogs::accessDialog(samples[c.sample], c.refused));
        EXPECT_EQ(dialog->title(), c.texts[0]);
        EXPECT_EQ(textsOf(*dialog), c.texts) << c.texts[0].toStdString();
        EXPECT_EQ(buttonsOf(*dialog), c.buttons) << c.texts[0].toStdString();
        // There is no close mark, so the buttons checked above are the visible way out.
        EXPECT_EQ(dialog->closeMark(), nullptr);
    }
}

// Exactly two texts means title and message, with no extra line under them as in the access
// dialogs.
TEST(KitFolderStills, TheLibraryFolderDialogsAreTitleMessageAndButtonsOnly) {
    qtApp();
    const auto dialogs = KitFolderDialogs::libraryFolderDialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    // In the same order as the returned dialogs, since they are matched by index.
    const QString seconds[] = {"Open it", "Delete forever", "Start a new library", "Open library"};
    for (std::size_t i = 0; i < dialogs.size(); ++i) {
        // The list holds bare pointers; each is taken over as its turn comes.
        std::unique_ptr<RozaDialog> dialog(dialogs[i]);
        EXPECT_EQ(textsOf(*dialog).size(), 2u) << dialog->title().toStdString();
        EXPECT_EQ(buttonsOf(*dialog), (std::vector<QString>{"Cancel", seconds[i]}));
    }
}

// Both stills go through the same measurements, which use each still's own width and height, so
// only the final size checks differ between them.
TEST(KitFolderStills, BothStillsCentreTwoRowsOfTwoOnTheWash) {
    qtApp();
    KitCloudStill cloud;
    KitDriveStill drive;
    for (KitDialogRows* rows : {cloud.rows(), drive.rows()}) {
        ASSERT_EQ(rows->rows().size(), 2u);
        const auto& first = rows->rows()[0];
        const auto& second = rows->rows()[1];
        ASSERT_EQ(first.size(), 2u);
        ASSERT_EQ(second.size(), 2u);
        // Side by side 16 apart, tops aligned, each 360 wide, and the pair centred.
        EXPECT_EQ(first[0]->y(), first[1]->y());
        // The -1 makes up for QRect::right(), which names the last column inside the card and not
        // the edge after it.
        EXPECT_EQ(first[1]->x() - first[0]->geometry().right() - 1, 16);
        // Equal margins make the left position and the right edge add up to the full width. Here
        // 360 + 16 + 360 = 736 leaves 82 on each side of 900, and 82 + 818 = 900.
        EXPECT_EQ(first[0]->x() + first[1]->geometry().right() + 1, rows->width());
        // Cards in one row may differ in height, so the taller one decides where the row ends and
        // the next begins.
        const int firstBottom = std::max(first[0]->geometry().bottom(), first[1]->geometry().bottom()) + 1;
        EXPECT_EQ(second[0]->y() - firstBottom, 16);
        const int bottom = std::max(second[0]->geometry().bottom(), second[1]->geometry().bottom()) + 1;
        // Space above the first row against space below the second; a difference of 1 is allowed
        // for an odd remainder that cannot be halved.
        EXPECT_NEAR(first[0]->y(), rows->height() - bottom, 1);
    }
    EXPECT_EQ(cloud.rows()->size(), QSize(900, 520));
    EXPECT_EQ(drive.rows()->size(), QSize(900, 560));
}

} // namespace
} // namespace roza
