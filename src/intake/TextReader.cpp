#include "intake/TextReader.h"

#include "base/Files.h"
#include "base/ThreadPool.h"
#include "intake/LooksReader.h"
#include "intake/ProgressFile.h"
#include "library/LibraryLine.h"
#include "library/LibraryReading.h"
#include "library/LibraryStore.h"
#include "library/LibraryWriteError.h"
#include "library/SharedLibrary.h"
#include "platform/CloudPlace.h"
#include "platform/Picture.h"
#include "platform/TextRecognizer.h"
#include "prefs/LaunchClock.h"

#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

namespace roza {

namespace fs = std::filesystem;

namespace {

// Pictures are decoded at most this large for reading: screen text stays legible, photos stay cheap.
constexpr int kReadSide = 2600;

// The file an item's words are read from, when it is here: its links resolved, and only inside the
// library's files or thumbs folder (a thumbnail planted as a link in a shared folder would have the
// words of a picture elsewhere written into the list).
std::optional<fs::path> pictureOf(const LibraryItem& item, const LibraryReading& reading) {
    if (item.fileLeavesLibrary(reading.root())) return std::nullopt;
    std::optional<std::string> path;
    if (item.kind == "image" && !item.file.empty())
        path = item.filePath(reading.root());
    else if (item.kind == "video")
        path = reading.thumbPath(item);
    else if (item.kind == "link" && item.rare().previewImage)
        path = reading.thumbFilePath(*item.rare().previewImage);
    if (!path || !LooksReader::isHere(*path)) return std::nullopt;
    return pictureInsideLibrary(*path, reading.root());
}

// One recognizer for the process: its models are large, and readings take turns on it.
std::mutex recognizerLock;

} // namespace

TextReader& TextReader::shared() {
    static TextReader* reader = new TextReader;
    return *reader;
}

std::optional<std::string> TextReader::wordsOf(const fs::path& picture) {
    Picture::DecodeOptions options;
    options.maxSide = kReadSide;
    const std::optional<Picture::Pixels> pixels = Picture::decode(picture, options);
    if (!pixels) return std::nullopt;
    std::lock_guard guard(recognizerLock);
    static TextRecognizer* recognizer = new TextRecognizer;
    return recognizer->read(pixels->data.data(), pixels->width, pixels->height, pixels->bands,
                            static_cast<std::size_t>(pixels->width) * static_cast<std::size_t>(pixels->bands));
}

std::vector<TextReader::Waiting> TextReader::wordsWaiting(const fs::path& root, std::size_t limit) {
    const LibraryReading reading(root);
    if (reading.manifest().fileUnreadable) throw LibraryWriteError::unreadable();
    std::vector<Waiting> waiting;
    for (const LibraryItem* item : reading.liveItems()) {
        if (waiting.size() >= limit) return waiting;
        if (!reading.waitsForWords(*item)) continue;
        if (auto picture = pictureOf(*item, reading)) waiting.push_back({item->id, std::move(*picture), false});
    }
    if (fs::exists(root / kMarkerName)) return waiting;
    const std::set<std::string> done = idsInProgressFile(root / TextReader::kProgressName);
    for (const LibraryItem* item : reading.liveItems()) {
        if (waiting.size() >= limit) break;
        if (!item->ocr || done.count(item->id)) continue;
        if (auto picture = pictureOf(*item, reading)) waiting.push_back({item->id, std::move(*picture), true});
    }
    return waiting;
}

TextReader::Batch TextReader::readWordsBatch(const fs::path& root) {
    const std::vector<Waiting> batch = wordsWaiting(root, kBatchSize);
    Batch result;
    std::map<std::string, std::string> found; // id to words; "" for a new picture that holds none
    std::vector<std::string> readAgain;
    for (const Waiting& entry : batch) {
        // Looked at again as it is read, as the batch's readings take their time: what stands at its
        // place now may lead out of the library.
        const std::optional<fs::path> picture = pictureInsideLibrary(entry.picture, root);
        if (!picture) continue;
        const std::optional<std::string> words = wordsOf(*picture);
        // A picture that does not decode counts as read with no words, so it does not wait forever;
        // an engine that did not load reads nothing at all.
        if (!words && Picture::decode(*picture, {.maxSide = 64})) continue;
        ++result.read;
        result.ids.push_back(entry.id);
        if (entry.readAgain) readAgain.push_back(entry.id);
        if (words && !words->empty())
            found[entry.id] = *words;
        else if (!entry.readAgain)
            found[entry.id] = "";
    }
    if (!found.empty()) {
        LibraryLine::Guard line(root);
        const LibraryStore store(root);
        Manifest manifest = store.readManifest();
        bool changed = false;
        for (std::size_t at = 0; at < manifest.items.size(); ++at) {
            const LibraryItem& item = std::as_const(manifest.items)[at];
            const auto words = found.find(item.id);
            if (words == found.end() || item.deleted) continue;
            if (item.ocr && (words->second.empty() || *item.ocr == words->second)) continue;
            manifest.items.changing(at).ocr = words->second;
            changed = true;
        }
        if (changed) store.save(std::move(manifest));
        result.wrote = changed;
    }
    // Pictures read now were read with every language: note them until the marker is written.
    if (!fs::exists(root / kMarkerName)) {
        std::string lines;
        for (const std::string& id : result.ids) lines += id + "\n";
        if (!lines.empty()) appendToFile(root / kProgressName, lines);
        bool oldLeft = false;
        for (const Waiting& entry : wordsWaiting(root, kBatchSize))
            if (entry.readAgain) oldLeft = true;
        if (!oldLeft) {
            writeReplacing(root / kMarkerName, "");
            std::error_code ignored;
            fs::remove(root / kProgressName, ignored);
        }
    }
    return result;
}

void TextReader::recognise(const fs::path& root, std::function<void()> afterBatch) {
    const std::string key = CloudPlace::standardizedPath(fs::absolute(root));
    {
        std::lock_guard guard(lock_);
        if (!running_.insert(key).second) {
            again_.insert(key);
            return;
        }
    }
    ThreadPool::utility().async(
        [this, key, root, afterBatch = std::move(afterBatch)] { runPass(key, root, afterBatch); });
}

void TextReader::runPass(const std::string& key, const fs::path& root, const std::function<void()>& afterBatch) {
    for (;;) {
        try {
            // Bounded, so a picture that never settles cannot keep the pass going.
            for (int batches = 0; batches < 10000; ++batches) {
                if (wordsWaiting(root, 1).empty() && fs::exists(root / kMarkerName)) break;
                const Batch batch = readWordsBatch(root);
                if (batch.read == 0) break;
                if (batch.wrote && afterBatch) afterBatch();
            }
        } catch (const std::exception&) {
            // The library cannot be read or written now; the next reading starts a new pass.
        }
        std::lock_guard guard(lock_);
        if (again_.erase(key) == 0) {
            running_.erase(key);
            break;
        }
    }
    LaunchClock::shared().mark("words-done");
}

} // namespace roza
