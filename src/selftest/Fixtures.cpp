#include "selftest/Fixtures.h"

#include "base/Digest.h"
#include "platform/Picture.h"
#include "platform/Places.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace roza::SelfTest {

fs::path makeTempLibrary(std::string_view tag) {
    const fs::path folder = Places::temporary() / ("roza-selftest-" + std::string(tag) + "-" + uuidString());
    std::error_code ignored;
    fs::create_directories(folder / "files", ignored);
    fs::create_directories(folder / "thumbs", ignored);
    return folder;
}

fs::path tempPictureFile(std::string_view tag) {
    return Places::temporary() / ("roza-selftest-" + std::string(tag) + "-" + uuidString() + ".png");
}

std::optional<std::string> makePNG(int width, int height, const std::vector<unsigned char>& rgb) {
    Picture::Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    pixels.bands = 3;
    pixels.data.assign(rgb.begin(), rgb.end());
    return Picture::encodePNG(pixels);
}

std::string makeGreyPNG(int width, int height, double grey) {
    const auto level = static_cast<unsigned char>(std::lround(std::clamp(grey, 0.0, 1.0) * 255));
    return makePNG(width, height, std::vector<unsigned char>(std::size_t(width) * height * 3, level)).value_or("");
}

std::optional<std::string> makeTextPicture(const std::vector<std::string>& lines) {
    const int n = int(lines.size());
    QImage image(900, 120 * n + 40, QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font;
        font.setPixelSize(56);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int k = 0; k < n; ++k) painter.drawText(30, 100 + 120 * k, QString::fromStdString(lines[std::size_t(k)]));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return bytes.toStdString();
}

void removeQuietly(const fs::path& url) {
    std::error_code ignored;
    fs::remove_all(url, ignored);
}

fs::path fixtureFolder(std::string_view name) {
    // The source tree's own path: a compiler cache may hand back a file name relative to some build
    // folder, which means nothing in the throw-away home a check runs in.
    return fs::path(ROZA_SOURCE_DIR) / "tests" / "data" / std::string(name);
}

std::optional<fs::path> copyEdgeLibrary(std::string_view name) {
    const fs::path copy = Places::temporary() / ("roza-selftest-" + std::string(name) + "-" + uuidString());
    std::error_code error;
    fs::copy(fixtureFolder("edge-library"), copy, fs::copy_options::recursive, error);
    if (error) {
        removeQuietly(copy);
        return std::nullopt;
    }
    return copy;
}

PrivatePasteboard::PrivatePasteboard() : data_(std::make_unique<QMimeData>()) {}
PrivatePasteboard::~PrivatePasteboard() = default;

void PrivatePasteboard::write(const std::vector<Pasteboard::Written>& items) { data_ = Pasteboard::mimeData(items); }

Pasteboard PrivatePasteboard::read() const { return Pasteboard(data_.get()); }

std::unique_ptr<PrivatePasteboard> makePrivateDragPasteboard() { return std::make_unique<PrivatePasteboard>(); }

std::optional<std::vector<IPAddress>> fixedResolver(const std::string&, int) {
    return std::vector<IPAddress>{*IPAddress::parseV4("93.184.216.34")};
}

} // namespace roza::SelfTest
