/*
 * Checks that words drawn into a picture come back as text from the reader. A helper hands each
 * decoded pixel buffer over with its row length, and the tests call qtApp() before they make a
 * reader. A returned empty string means the picture was read and held no words, while no value
 * means the pixels were refused.
 */
#include "platform/TextRecognizer.h"

#include "base/Text.h"
#include "enrichment/DrawnPictures.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

using namespace roza;

namespace {

std::optional<std::string> readPicture(TextRecognizer& reader, const Picture::Pixels& pixels) {
    // Rows lie packed without padding, so a row of 40 pixels with 3 bands is 120 bytes long.
    return reader.read(pixels.data.data(), pixels.width, pixels.height, pixels.bands,
                       static_cast<std::size_t>(pixels.width * pixels.bands));
}

} // namespace

TEST(TextRecognizer, readsEnglishAndJapaneseLines) {
    qtApp();
    TextRecognizer reader;
    ASSERT_TRUE(reader.ready());
    const auto text = readPicture(reader, pixelsOf(textPicture({"Invoice 2048", "デザイン", "Pricing page"})));
    ASSERT_TRUE(text);
    EXPECT_NE(asciiLowercased(*text).find("invoice 2048"), std::string::npos) << *text;
    // Japanese comes back whole, with no blanks between its letters.
    EXPECT_NE(text->find("デザイン"), std::string::npos) << *text;
    EXPECT_NE(asciiLowercased(*text).find("pricing page"), std::string::npos) << *text;
    // One line each, in reading order.
    EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 2) << *text;
}

TEST(TextRecognizer, aPictureWithoutWordsGivesAnEmptyText) {
    qtApp();
    TextRecognizer reader;
    Picture::Pixels grey;
    grey.width = grey.height = 40;
    grey.data.assign(40 * 40 * 3, 128);
    EXPECT_EQ(readPicture(reader, grey), std::string());
    EXPECT_EQ(readPicture(reader, pixelsOf(checkerPicture(256))), std::string());
    // Pixels it cannot take give nothing.
    EXPECT_FALSE(reader.read(grey.data.data(), 40, 40, 2, 80));
    // Size, bands and row length agree here (40 * 3 = 120), so it is the null buffer alone that is
    // refused.
    EXPECT_FALSE(reader.read(nullptr, 40, 40, 3, 120));
}

TEST(TextRecognizer, oneReaderReadsOnePictureAfterAnother) {
    qtApp();
    TextRecognizer reader;
    for (const char* word : {"Receipt 314", "Poster 59", "Ticket 26"}) {
        const auto text = readPicture(reader, pixelsOf(textPicture({word})));
        ASSERT_TRUE(text);
        // The whole text is compared, so words left over from the picture before would fail here.
        EXPECT_EQ(asciiLowercased(*text), asciiLowercased(word));
    }
}
