#pragma once

// The words in a library's pictures, read with the text recognizer (English and Japanese) and kept
// in each item's "ocr" text. A picture waits for its words while its "ocr" is absent; a video is
// read through its big thumbnail, a link through its cover. The words of pictures read before every
// language was read are read once more, after the new ones, until the marker
// ".words-every-language.v1" says all were; a reading that finds nothing keeps the old words.
//
// The work goes in small batches, each written to the library under its line as it ends.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class TextReader {
public:
    static constexpr std::string_view kMarkerName = ".words-every-language.v1";
    // The ids already read with every language while the marker is still to come.
    static constexpr std::string_view kProgressName = ".words-every-language.v1.partial";
    // The pictures one batch reads.
    static constexpr std::size_t kBatchSize = 4;

    struct Waiting {
        std::string id;
        std::filesystem::path picture; // the file its words are read from
        bool readAgain = false;        // an old picture read once more
    };
    struct Batch {
        std::size_t read = 0;
        std::vector<std::string> ids;
        bool wrote = false; // words were written into the library
    };

    static TextReader& shared();

    // The items waiting for their words, new ones first, then old pictures to read again; only
    // items whose picture is here. Throws LibraryWriteError when the list cannot be read.
    static std::vector<Waiting> wordsWaiting(const std::filesystem::path& root, std::size_t limit);
    // The pass's work list: the same entries.
    static std::vector<Waiting> wordsToRead(const std::filesystem::path& root, std::size_t limit) {
        return wordsWaiting(root, limit);
    }
    // Reads one batch and writes the words; writes the marker once no old picture is left. Throws
    // what the store throws.
    static Batch readWordsBatch(const std::filesystem::path& root);

    // Starts the library's pass on a utility thread and returns; while one runs for the folder, it
    // runs once more after it ends. Calls `afterBatch` (on that thread) after each batch that wrote
    // words, and marks "words-done" on the launch clock when the pass ends.
    void recognise(const std::filesystem::path& root, std::function<void()> afterBatch = {});

    // The words of one picture file (decoded by its content): lines joined by line feeds; an empty
    // text when it holds none; nothing when it cannot be read.
    static std::optional<std::string> wordsOf(const std::filesystem::path& picture);

private:
    void runPass(const std::string& key, const std::filesystem::path& root, const std::function<void()>& afterBatch);

    std::mutex lock_;
    std::set<std::string> running_;
    std::set<std::string> again_;
};

} // namespace roza
