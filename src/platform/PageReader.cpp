/*
 * Reads PDF pages by running this same program again as a child, so that the decoding happens in a
 * process with its own limits on memory and time. The parent checks the opening bytes, puts
 * in-memory data into a temporary file, and starts the child with a marker argument. A constructor
 * function sees that marker before main and turns the process into the reader, which writes a text
 * header, and for a drawing the raw pixels, to standard output. The parent accepts the output only
 * when header and length agree. argumentsFor and readAndExit must keep the same order and count of
 * arguments.
 */
#include "platform/PageReader.h"

#include "base/Sanitizer.h"
#include "platform/ChildTool.h"
#include "platform/Places.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace roza::PageReader {

namespace {

constexpr const char* kReaderArgument = "--roza-read-page";
constexpr std::string_view kPageStart = "%PDF";

// A local static with a constant start value, so it can be used before main, when the constructor
// function below sets it.
bool& readerFlag() {
    static bool reader = false;
    return reader;
}

// The child's arguments: the mode ("pixels" or "size"), the file, then the decode options.
std::vector<std::string> argumentsFor(std::string_view mode, const fs::path& file,
                                      const Picture::DecodeOptions& options) {
    return {kReaderArgument,
            std::string(mode),
            file.string(),
            std::to_string(options.maxSide),
            std::to_string(options.maxWidth),
            std::to_string(options.maxHeight),
            options.pagesLarger ? "1" : "0",
            options.keepAlpha ? "1" : "0",
            std::to_string(options.background)};
}

// The child's whole life: the page's size written as "<width> <height>\n", or the page drawn and written
// as "<width> <height> <bands>\n" and the pixels.
[[noreturn]] void readAndExit(int argc, char** argv) {
    // Set before any picture call, so that isReader already answers true while this process
    // decodes.
    readerFlag() = true;
    // The program's name and the nine arguments from argumentsFor. Another count ends the child
    // with 2, while a page that cannot be read ends it with 1.
    if (argc != 10) std::_Exit(2);
    if (!ROZA_UNDER_SANITIZER) {
        // A sanitizer reserves terabytes of address space for itself, so a limit would stop it at once.
        const rlimit space{kMostAddressSpace, kMostAddressSpace};
        ::setrlimit(RLIMIT_AS, &space);
    }
    // This limit counts processor time and lies five seconds above the limit the parent passes to
    // runToolCapped.
    const rlimit cpu{rlim_t(kTimeLimitSeconds) + 5, rlim_t(kTimeLimitSeconds) + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const fs::path file = argv[3];
    if (std::strcmp(argv[2], "size") == 0) {
        const auto size = Picture::pixelSize(file);
        if (!size) std::_Exit(1);
        std::printf("%u %u\n", size->width, size->height);
        // _Exit does not flush stdio buffers, so the flush is done by hand, and its failure
        // becomes the exit code.
        std::_Exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    Picture::DecodeOptions options;
    options.maxSide = std::atoi(argv[4]);
    options.maxWidth = std::atoi(argv[5]);
    options.maxHeight = std::atoi(argv[6]);
    options.pagesLarger = std::strcmp(argv[7], "1") == 0;
    options.keepAlpha = std::strcmp(argv[8], "1") == 0;
    options.background = std::atoi(argv[9]);
    const auto pixels = Picture::decode(file, options);
    if (!pixels) std::_Exit(1);
    std::printf("%d %d %d\n", pixels->width, pixels->height, pixels->bands);
    // The header already gives the length, so a short write must end in failure too.
    const bool written = std::fwrite(pixels->data.data(), 1, pixels->data.size(), stdout) == pixels->data.size();
    std::_Exit(std::fflush(stdout) == 0 && written ? 0 : 1);
}

// Run before main() in every program that holds the page reader; glibc hands such functions the
// program's arguments. Only the child's arguments stop the program here.
__attribute__((constructor)) void catchReaderArguments(int argc, char** argv, char**) {
    if (argc > 1 && argv && argv[1] && std::strcmp(argv[1], kReaderArgument) == 0) readAndExit(argc, argv);
}

const std::string& thisProgram() {
    // Looked up once. An empty string means the link could not be read, and then no child is
    // started.
    static const std::string program = [] {
        std::error_code error;
        const fs::path self = fs::read_symlink("/proc/self/exe", error);
        return error ? std::string() : self.string();
    }();
    return program;
}

// What the child wrote before its first line break, and where the rest begins.
std::optional<std::string> firstLine(const std::string& output, std::size_t& rest) {
    const std::size_t end = output.find('\n');
    // A header is three short numbers at most, so a line break that comes later than this means
    // the output is something else.
    if (end == std::string::npos || end > 40) return std::nullopt;
    rest = end + 1;
    return output.substr(0, end);
}

std::optional<Picture::Pixels> readChild(const fs::path& file, const Picture::DecodeOptions& options) {
    if (thisProgram().empty()) return std::nullopt;
    // Four bytes for each pixel at the most bands allowed, and some room for the header line.
    constexpr std::size_t kMostBytes = std::size_t(Picture::kMaxPixels) * 4 + 64;
    const auto output =
        runToolCapped(thisProgram(), argumentsFor("pixels", file, options), kMostBytes, kTimeLimitSeconds);
    if (!output) return std::nullopt;
    std::size_t rest = 0;
    const auto line = firstLine(*output, rest);
    Picture::Pixels pixels;
    // The product is taken in 64 bits, where two positive ints cannot overflow, and is bounded
    // before it sizes any memory.
    if (!line || std::sscanf(line->c_str(), "%d %d %d", &pixels.width, &pixels.height, &pixels.bands) != 3 ||
        pixels.width < 1 || pixels.height < 1 || (pixels.bands != 3 && pixels.bands != 4) ||
        std::uint64_t(pixels.width) * std::uint64_t(pixels.height) > Picture::kMaxPixels)
        return std::nullopt;
    const std::size_t size = std::size_t(pixels.width) * std::size_t(pixels.height) * std::size_t(pixels.bands);
    // Exactly the promised pixels must follow. A header of "2 3 4" and its line break take 6
    // bytes, so the whole output must be 2 * 3 * 4 + 6 = 30 bytes; one more or one fewer is
    // refused.
    if (output->size() - rest != size) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(output->data()) + rest;
    pixels.data.assign(bytes, bytes + size);
    return pixels;
}

std::optional<Picture::Size> sizeChild(const fs::path& file) {
    if (thisProgram().empty()) return std::nullopt;
    // The decode options are only placeholders here, since the child answers "size" before it
    // reads them.
    const auto output = runToolCapped(thisProgram(), argumentsFor("size", file, {}), 64, kTimeLimitSeconds);
    if (!output) return std::nullopt;
    std::size_t rest = 0;
    const auto line = firstLine(*output, rest);
    Picture::Size size;
    // Nothing may follow the line break in a size answer.
    if (!line || rest != output->size() || std::sscanf(line->c_str(), "%u %u", &size.width, &size.height) != 2 ||
        size.width < 1 || size.height < 1)
        return std::nullopt;
    return size;
}

// The bytes in a private file of their own for the child to read, removed when done.
class BytesFile {
public:
    explicit BytesFile(std::string_view bytes) {
        std::string name = (Places::temporary() / "roza-page-XXXXXX").string();
        // mkstemp writes the name it chose over the X's in place and creates the file readable and
        // writable by its owner only.
        const int fd = ::mkstemp(name.data());
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote <= 0) break;
            done += std::size_t(wrote);
        }
        ::close(fd);
        // Kept even after a short write, so the destructor removes the partial file; whole() then
        // tells callers not to read it.
        path_ = name;
        whole_ = done == bytes.size();
    }
    // A copy would hold the same path, and whichever went first would remove the file under the
    // other.
    BytesFile(const BytesFile&) = delete;
    BytesFile& operator=(const BytesFile&) = delete;
    ~BytesFile() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove(path_, ignored);
    }
    bool whole() const { return whole_; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool whole_ = false;
};

} // namespace

bool isReader() { return readerFlag(); }

bool looksLikePage(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char start[kPageStart.size()] = {};
    in.read(start, std::streamsize(sizeof start));
    // A file that cannot be opened, or is shorter than the mark, yields too few bytes and is not a
    // page.
    return in.gcount() == std::streamsize(sizeof start) && looksLikePage(std::string_view(start, sizeof start));
}

bool looksLikePage(std::string_view bytes) { return bytes.substr(0, kPageStart.size()) == kPageStart; }

std::optional<Picture::Pixels> read(const fs::path& file, const Picture::DecodeOptions& options) {
    if (!looksLikePage(file)) return std::nullopt;
    return readChild(file, options);
}

std::optional<Picture::Pixels> readData(std::string_view bytes, const Picture::DecodeOptions& options) {
    if (!looksLikePage(bytes)) return std::nullopt;
    const BytesFile file(bytes);
    // The file must outlive the child. It does, because the result is computed before the local is
    // destroyed.
    return file.whole() ? readChild(file.path(), options) : std::nullopt;
}

std::optional<Picture::Size> size(const fs::path& file) {
    if (!looksLikePage(file)) return std::nullopt;
    return sizeChild(file);
}

std::optional<Picture::Size> sizeOfData(std::string_view bytes) {
    if (!looksLikePage(bytes)) return std::nullopt;
    const BytesFile file(bytes);
    return file.whole() ? sizeChild(file.path()) : std::nullopt;
}

} // namespace roza::PageReader
