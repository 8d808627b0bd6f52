// Every kind of write of a file that someone reads later by its name, cut short: each runs in a child
// process that may write files of no more than a limit its new bytes pass, once refused at the limit
// (as a full disk refuses a write) and once killed at its very byte. The reader's name must then hold
// the old file (or nothing, where there was none): a whole new one cannot stand within the limit, and
// a part of one never may. Nor may a part appear under a new name in a folder someone lists.

#include "base/Digest.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "boards/BoardCanvas.h"
#include "boards/BoardLibrary.h"
#include "desktop/PictureFile.h"
#include "intake/Importer.h"
#include "library/BetaMerge.h"
#include "library/ChildProcess.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/ManifestText.h"
#include "library/SharedLibrary.h"
#include "library/SyncIdentity.h"
#include "prefs/Channel.h"
#include "selftest/probes/MotionMeasure.h"
#include "selftest/probes/ShelfMotion.h"
#include "shell/Snapshot.h"
#include "sync/SyncFolderFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace roza;

namespace {

// Every row writes more than this under the name it is read by.
constexpr std::size_t kCutLimit = 64 << 10;

std::string noiseBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = char(random() % 256);
    return bytes;
}

QImage noisePicture(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), 0));
    return picture;
}

std::string pngOfNoise(int side, unsigned seed) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noisePicture(side, side, seed).save(&buffer, "PNG");
    return bytes.toStdString();
}

// An empty library at `root`, written as a list is, with its files folder.
void makeLibrary(const fs::path& root) {
    fs::create_directories(root / "files");
    fs::create_directories(root / "thumbs");
    writeReplacing(root / "library.json", manifestText(Manifest::empty(), true));
}

// The shared library folder of the join's row.
fs::path sharedFolder(const fs::path& root) { return root / "shared" / "Team Library"; }

class NoBridge : public SharedCopyBridge {
public:
    void startSharedCopy(const fs::path&, const fs::path&) override {}
    void turnSharedCopy(const fs::path&, const fs::path&) override {}
};

std::vector<FrameRecorder::Frame> noiseFrames() {
    std::vector<FrameRecorder::Frame> frames;
    for (int k = 0; k < 13; ++k) {
        const std::string grey = noiseBytes(320 * 200, unsigned(k + 1));
        frames.push_back({0.98 + 0.02 * k, std::vector<std::uint8_t>(grey.begin(), grey.end())});
    }
    return frames;
}

struct CutKind {
    std::string name;
    std::function<void(const fs::path&)> before;          // parent: what stands there first
    std::function<void(const fs::path&)> write;           // child: the write, under the limit
    std::function<fs::path(const fs::path&)> reader;      // the name a reader opens
    std::function<fs::path(const fs::path&)> listed = {}; // a folder where no new visible name may appear
    std::size_t limit = kCutLimit;
    // Parent, afterwards: what else the cut write must have left as it was, or brings once there is room.
    std::function<void(const fs::path&, const std::string& how)> then = {};
};

const std::vector<CutKind>& cutKinds() {
    static const std::vector<CutKind> kinds = {
        {"list save",
         [](const fs::path& root) {
             Manifest manifest;
             LibraryItem item;
             item.id = "one";
             item.kind = "image";
             item.title = "One";
             item.file = "one.png";
             manifest.items.push_back(item);
             fs::create_directories(root / "library");
             writeReplacing(root / "library" / "library.json", manifestText(manifest, true));
         },
         [](const fs::path& root) {
             LibraryStore store(root / "library");
             LibraryLine::Guard line(store.root);
             Manifest manifest = store.readManifest();
             LibraryItem longer = *manifest.items.begin();
             longer.id = "long";
             longer.title = std::string(4 * kCutLimit, 'x');
             manifest.items.push_back(longer);
             store.save(manifest, true);
         },
         [](const fs::path& root) { return root / "library" / "library.json"; },
         {},
         kCutLimit,
         [](const fs::path& root, const std::string& how) {
             // A refused save holds none of the disk's room in a temporary either.
             if (how == "refused") {
                 EXPECT_FALSE(fs::exists(root / "library" / std::string(LibraryStore::kTemporaryName)));
             }
         }},
        {"mailbox note",
         {},
         [](const fs::path& root) { writeFileInPieces(noiseBytes(3 * kCutLimit, 1), root / "1-1-2-x.note"); },
         [](const fs::path& root) { return root / "1-1-2-x.note"; },
         {},
         kCutLimit,
         [](const fs::path& root, const std::string& how) {
             if (how == "refused") {
                 EXPECT_FALSE(fs::exists(partFileOf(root / "1-1-2-x.note")));
             }
         }},
        {"file written whole", [](const fs::path& root) { writeReplacing(root / "prefs.json", "{}"); },
         [](const fs::path& root) { writeReplacing(root / "prefs.json", noiseBytes(2 * kCutLimit, 2)); },
         [](const fs::path& root) { return root / "prefs.json"; }, [](const fs::path& root) { return root; }},
        {"import copy",
         [](const fs::path& root) {
             makeLibrary(root / "library");
             fs::create_directories(root / "elsewhere");
             writeReplacing(root / "elsewhere" / "big.png", pngOfNoise(300, 3));
         },
         [](const fs::path& root) {
             Importer(root / "library").importFiles({(root / "elsewhere" / "big.png").string()});
         },
         [](const fs::path& root) { return root / "library" / "library.json"; },
         [](const fs::path& root) { return root / "library" / "files"; }},
        {"import bytes", [](const fs::path& root) { makeLibrary(root / "library"); },
         [](const fs::path& root) {
             const std::string bytes = pngOfNoise(300, 4);
             LibraryLine::Guard line(root / "library");
             Importer(root / "library").saveData(bytes, sha256Hex(bytes), "shot", "test", ".png", std::nullopt);
         },
         [](const fs::path& root) { return root / "library" / "library.json"; },
         [](const fs::path& root) { return root / "library" / "files"; }},
        {"board-import picture", [](const fs::path& root) { makeLibrary(root / "library"); },
         [](const fs::path& root) {
             BoardImportImage image;
             image.id = 7;
             BoardLibrary{root / "library"}.saveImage("pinterest", image, pngOfNoise(300, 5), ".png");
         },
         [](const fs::path& root) { return root / "library" / "library.json"; },
         [](const fs::path& root) { return root / "library" / "files"; }},
        {"quarantine copy",
         [](const fs::path& root) {
             fs::create_directories(root / "library");
             writeReplacing(root / "library" / "library.json", "{\"items\":[" + noiseBytes(2 * kCutLimit, 6));
         },
         [](const fs::path& root) {
             // Reading the list that does not read sets a copy of it aside.
             const LibraryStore store(root / "library");
             LibraryLine::Guard line(store.root);
             store.readManifest();
         },
         [](const fs::path& root) { return root / "library" / "library.json"; },
         [](const fs::path& root) { return root / "library"; }},
        {"shared join canvas",
         [](const fs::path& root) {
             // Its board's canvas is longer than the limit.
             const fs::path shared = sharedFolder(root);
             makeLibrary(shared);
             ASSERT_TRUE(SyncIdentity::ofLibrary(shared, true));
             const std::string text(2 * kCutLimit, 'w');
             BoardCanvas::writeFile(shared, "Posters", {BoardCanvas::noteThing("gold", text, {0, 0, 10, 10})}, {});
         },
         [](const fs::path& root) {
             setSharedCopiesFolder(root / "copies");
             NoBridge bridge;
             joinSharedLibrary(sharedFolder(root), bridge);
         },
         [](const fs::path& root) {
             const fs::path shared = sharedFolder(root);
             const auto id = SyncIdentity::libraryId(shared);
             return root / "copies" / id.value_or("none") / shared.filename() / "canvas" /
                    BoardCanvas::fileURL(shared, "Posters").filename();
         }},
        {"beta chats",
         [](const fs::path& root) {
             fs::create_directories(root / "beta");
             writeReplacing(root / "beta" / "prefs.json", "{}");
             writeReplacing(root / "beta" / "chats.json", "[\"" + std::string(2 * kCutLimit, 'c') + "\"]");
         },
         [](const fs::path& root) { betaMerge(root / "release", root / "beta", Channel::stable()); },
         [](const fs::path& root) { return root / "release" / "chats.json"; },
         {},
         kCutLimit,
         [](const fs::path& root, const std::string&) {
             // The merge was not marked done without its chats: with room on the disk they come.
             betaMerge(root / "release", root / "beta", Channel::stable());
             EXPECT_EQ(readFile(root / "release" / "chats.json"), readFile(root / "beta" / "chats.json"));
         }},
        {"picture",
         [](const fs::path& root) {
             writePicture(noisePicture(8, 8, 7), QString::fromStdString((root / "out.png").string()));
         },
         [](const fs::path& root) {
             writePicture(noisePicture(300, 300, 8), QString::fromStdString((root / "out.png").string()));
         },
         [](const fs::path& root) { return root / "out.png"; }, [](const fs::path& root) { return root; }},
        {"motion strip",
         {},
         [](const fs::path& root) { MotionCheck::writeStrip(noiseFrames(), (root / "strip").string(), 1.0); },
         [](const fs::path& root) { return root / "strip.png"; },
         [](const fs::path& root) { return root; }},
        {"shelf photos",
         {},
         [](const fs::path&) { (void)ShelfMotion::photos(); },
         [](const fs::path& root) { return root / "tmp" / "roza-shelf-photos" / "photo-1.jpg"; },
         [](const fs::path& root) { return root / "tmp" / "roza-shelf-photos"; }},
        {"glyph text", [](const fs::path& root) { writeReplacing(root / "glyphs.json", "{}"); },
         [](const fs::path& root) {
             Snapshot::writeGlyphPixels(QString::fromStdString((root / "glyphs.json").string()));
         },
         [](const fs::path& root) { return root / "glyphs.json"; }, [](const fs::path& root) { return root; },
         16 << 10},
    };
    return kinds;
}

// The visible names in a folder (hidden ones are the temporaries of writes under way).
std::set<std::string> visibleNames(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (!entry->path().filename().string().starts_with(".")) names.insert(entry->path().filename().string());
    return names;
}

// A folder of the row's own, with the home folders and the temporary folder its child also uses.
struct CutScratch {
    fs::path root = fs::temp_directory_path() / ("roza-cut-" + uuidString());
    Environment::StandIn data{"XDG_DATA_HOME", (root / "home" / "data").string()};
    Environment::StandIn state{"XDG_STATE_HOME", (root / "home" / "state").string()};
    Environment::StandIn cache{"XDG_CACHE_HOME", (root / "home" / "cache").string()};
    Environment::StandIn config{"XDG_CONFIG_HOME", (root / "home" / "config").string()};
    Environment::StandIn runtime{"XDG_RUNTIME_DIR", (root / "home" / "runtime").string()};
    Environment::StandIn temporary{"TMPDIR", (root / "tmp").string()};
    CutScratch() {
        fs::create_directories(root / "tmp");
        makePrivateFolder(root / "home" / "runtime");
    }
    ~CutScratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

} // namespace

// "cut <refused|killed> <row> <folder>": the row's write under the limit. Refused, the write past it
// fails as on a full disk; killed, the process ends there, as a kill would end it.
TEST(ChildRole, Run) {
    auto role = Environment::value("ROZA_TEST_CHILD_ROLE");
    if (!role) GTEST_SKIP() << "only run as a child";
    std::istringstream words(*role);
    std::string name, how, folder;
    std::size_t row = 0;
    words >> name >> how >> row;
    std::getline(words >> std::ws, folder);
    ASSERT_EQ(name, "cut");
    ASSERT_LT(row, cutKinds().size());
    const CutKind& cut = cutKinds()[row];
    if (how == "refused")
        ::signal(SIGXFSZ, SIG_IGN);
    else
        ::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); }); // killed at the byte, leaving no core
    const rlimit small{cut.limit, cut.limit};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        cut.write(folder);
    } catch (...) {
        // A write refused by the disk throws, each in its own way; what it left is what the parent judges.
    }
}

TEST(CutWrites, aReaderFindsTheOldFileNeverAPartOfTheNewOne) {
    for (std::size_t row = 0; row < cutKinds().size(); ++row)
        for (const std::string how : {"refused", "killed"}) {
            const CutKind& kind = cutKinds()[row];
            SCOPED_TRACE(kind.name + ", " + how);
            CutScratch scratch;
            if (kind.before) kind.before(scratch.root);
            const fs::path reader = kind.reader(scratch.root);
            const std::optional<std::string> old = readFile(reader);
            const std::set<std::string> names =
                kind.listed ? visibleNames(kind.listed(scratch.root)) : std::set<std::string>{};
            const pid_t child = startChildRole("cut " + how + " " + std::to_string(row) + " " + scratch.root.string());
            ASSERT_GT(child, 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            if (how == "killed") {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the write did not reach the limit";
            } else {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            }
            EXPECT_TRUE(readFile(reader) == old) << "a part of the new file stands at " << reader;
            if (kind.listed) {
                EXPECT_EQ(visibleNames(kind.listed(scratch.root)), names);
            }
            if (kind.then) kind.then(scratch.root, how);
        }
}
