/*
 * Builds small PDF files in memory and reads them through Picture and PageReader, which draw a
 * page in a child process. The tests cover sizes and colours of an ordinary page, the memory and
 * time spent on a page that claims an enormous picture, and input that is not a page. Files go
 * into a folder of their own for each test.
 */
#include "platform/PageReader.h"

#include "base/Digest.h"
#include "base/Files.h"
#include "support/MemoryLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace roza {
namespace {

namespace fs = std::filesystem;

// A one-page PDF of `mediaBox` drawing `content`, with `extra` objects from number 5 on, and its
// cross-reference table.
std::string pdf(const std::string& mediaBox, const std::string& content, const std::string& resources = "<< >>",
                const std::vector<std::string>& extra = {}) {
    // An object's number is its place in this list plus one: catalog 1, page tree 2, page 3,
    // content 4. The references such as "3 0 R" rely on that order, and extra objects start at 5.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents 4 0 R /Resources " + resources + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, since the cross-reference table must
        // point at the first byte of "N 0 obj".
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The count is one more than the objects because entry 0, the head of the free list, is part
    // of the table.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[24];
        // A table entry is exactly 20 bytes: ten digits, a space, five digits, a space, "n", a
        // space and a newline. The buffer of 24 leaves room for the terminating null.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A page of a few hundred bytes whose one picture claims 32000 × 32000 pixels: drawn in this process,
// the page loader allocates some 4 GB for it before it draws.
std::string pageWithAHugePicture() {
    // Only 64 bytes of samples back a claim of 32000 × 32000 × 3, about 3 billion bytes, so the
    // file stays tiny while its decoding does not.
    const std::string few(64, '\0');
    return pdf("0 0 100 100", "q 100 0 0 100 0 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
               {"<< /Type /XObject /Subtype /Image /Width 32000 /Height 32000 /ColorSpace /DeviceRGB "
                "/BitsPerComponent 8 /Length " +
                std::to_string(few.size()) + " >>\nstream\n" + few + "\nendstream"});
}

// The random part of the folder name keeps tests that run at the same time out of each other's
// files.
class PageReaderTest : public ::testing::Test {
protected:
    fs::path folder = fs::temp_directory_path() / ("roza-pages-" + uuidString());
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    fs::path write(const std::string& name, const std::string& bytes) {
        writeReplacing(folder / name, bytes);
        return folder / name;
    }
};

TEST_F(PageReaderTest, APageIsReadInAChildAsTheReadersOfPicturesAskIt) {
    const std::string page = pdf("0 0 200 100", "1 0 0 rg 0 0 200 100 re f");
    const fs::path file = write("red.pdf", page);
    EXPECT_EQ(Picture::typeOf(file), "pdf");
    EXPECT_EQ(Picture::typeOfData(page), "pdf");
    EXPECT_EQ(Picture::pixelSize(file), (Picture::Size{200, 100}));
    EXPECT_EQ(Picture::pixelSizeOfData(page), (Picture::Size{200, 100}));

    // pagesLarger lets a page grow past its own size: 200 × 100 becomes 800 × 400, four times
    // larger.
    const auto large = Picture::decode(file, {.maxSide = 800, .pagesLarger = true});
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 800);
    EXPECT_EQ(large->height, 400);
    ASSERT_EQ(large->bands, 3);
    const std::uint8_t* middle = large->pixel(400, 200);
    EXPECT_GT(middle[0], 240);
    EXPECT_LT(middle[1], 20);

    // The box limits both sides, and the width decides: 50 / 200 is a quarter, which gives 50 ×
    // 25.
    const auto fromBytes = Picture::decodeData(page, {.maxWidth = 50, .maxHeight = 50});
    ASSERT_TRUE(fromBytes);
    EXPECT_EQ(fromBytes->width, 50);
    EXPECT_EQ(fromBytes->height, 25);
    EXPECT_TRUE(Picture::thumbnailJPEG(file, 64, 64, 80));
    EXPECT_TRUE(Picture::thumbnailJPEGOfData(page, 64, 64, 80));
    EXPECT_FALSE(PageReader::isReader());
}

long mostResidentKilobytes(int who) {
    rusage usage{};
    getrusage(who, &usage);
    // On Linux this is a peak in kilobytes that never falls. For RUSAGE_CHILDREN it is the peak of
    // the largest child already waited for, not a sum.
    return usage.ru_maxrss;
}

TEST_F(PageReaderTest, AHostilePageCostsThisProcessNothingAndTheChildIsHeld) {
    const std::string page = pageWithAHugePicture();
    const fs::path file = write("huge.pdf", page);
    const long before = mostResidentKilobytes(RUSAGE_SELF);
    const auto started = std::chrono::steady_clock::now();
    // The child cannot hold the picture, so it draws the page without it (or gives nothing).
    const auto drawn = Picture::decode(file, {.maxSide = 3200, .pagesLarger = true, .keepAlpha = true});
    // Both outcomes are accepted, a page drawn without its picture or nothing at all; only a drawn
    // page has a size to check.
    if (drawn) {
        EXPECT_EQ(std::max(drawn->width, drawn->height), 3200);
    }
    const auto thumbnail = Picture::thumbnailJPEGOfData(page, 512, 512, 80);
    if (thumbnail) {
        // The thumbnail keeps the page's 100 × 100, as it does not enlarge to fill the box of 512.
        EXPECT_EQ(Picture::pixelSizeOfData(*thumbnail), (Picture::Size{100, 100}));
    }
    // Two drawings ran, so up to two full time limits may pass, with 5 seconds to spare.
    EXPECT_LT(std::chrono::steady_clock::now() - started,
              std::chrono::duration<double>(2 * PageReader::kTimeLimitSeconds + 5));
    // The unit is kilobytes, so growth must stay under 512 MB, far less than decoding the picture
    // here would take.
    EXPECT_LT(mostResidentKilobytes(RUSAGE_SELF) - before, 512 * 1024);
    // Under a sanitizer the child is given no limit (its shadow memory would break it).
    if (test::kMemoryLimitsHold) {
        // kMostAddressSpace is in bytes and is divided by 1024 to match the kilobytes of the peak.
        EXPECT_LT(mostResidentKilobytes(RUSAGE_CHILDREN), long(PageReader::kMostAddressSpace / 1024));
    }
    // The page's own size still reads: only drawing it costs.
    EXPECT_EQ(Picture::pixelSize(file), (Picture::Size{100, 100}));
}

TEST_F(PageReaderTest, WhatIsNoPageNeverStartsAChild) {
    // The name ends in .pdf but the content does not begin like one, so the content must decide.
    // The bare "%PDF" below is refused as well.
    const fs::path file = write("notes.pdf", "plain words, not a page");
    EXPECT_FALSE(PageReader::looksLikePage(file));
    EXPECT_FALSE(PageReader::read(file, {}));
    EXPECT_FALSE(PageReader::readData("%PDF", {}));
    EXPECT_FALSE(PageReader::looksLikePage(folder / "missing.pdf"));
    EXPECT_EQ(Picture::typeOf(file), "");
}

} // namespace
} // namespace roza
