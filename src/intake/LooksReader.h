#pragma once

// The looks of a library's pictures: a feature print per picture (our own small layout of the
// picture's grey and colour, see PictureLook) and the labels of what a picture shows. Both are kept
// outside the library, in the looks cache of the support folder: "<sha256 of the library path>.v1"
// holds the prints, "<same>.labels.v1" beside it the labels.
//
// No image classifier ships with the program, so the labels file is read and written as its format
// says but stays empty for new saves.

#include "library/LibraryItem.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace roza {

class LibraryReading;

class LooksReader {
public:
    using Print = std::vector<float>;
    using PrintTable = std::map<std::string, Print>;
    using LabelTable = std::map<std::string, std::string>;

    // What one reading of a picture gives: each part only when it was asked for and worked out.
    struct Analysis {
        std::optional<Print> print;
        std::optional<std::vector<std::string>> labels;
    };

    // The one reader whose passes run in the background.
    static LooksReader& shared();

    // The looks file of a folder (or file): the support folder's "looks", then the lower-case hex
    // SHA-256 of the folder's standardised path and ".v1".
    static std::filesystem::path cacheURL(const std::filesystem::path& folder);
    // The labels file of a library: its looks file with the extension "labels.v1".
    static std::filesystem::path labelsURL(const std::filesystem::path& folder);

    // Each record: a 2-byte little-endian name length, the name's UTF-8 bytes, a 2-byte count, then
    // that many little-endian 32-bit floats. Appends, making the file when there is none; an empty
    // list writes nothing; failures are ignored. A name or print too long for its 2-byte length is left out.
    // A record cut short at the file's end is cut off before the append, and an append the disk cannot
    // take whole is cut back to where it began, so that every record stays readable.
    static void writePrintFile(const std::vector<std::pair<std::string, Print>>& records,
                               const std::filesystem::path& file);
    static void appendPrints(const std::vector<std::pair<std::string, Print>>& records,
                             const std::filesystem::path& file) {
        writePrintFile(records, file);
    }
    // Every whole record; reading stops at the first record cut short. Missing file: empty table.
    static PrintTable readPrintFile(const std::filesystem::path& file);

    // One line per record: id, a tab, the labels joined by single blanks, a line feed. A line cut
    // short at the end of the file is dropped before the new lines are added.
    static void writeLabelFile(const std::vector<std::pair<std::string, std::vector<std::string>>>& records,
                               const std::filesystem::path& file);
    // Only lines ended by a line feed, each with exactly two tab-separated fields and an id.
    static LabelTable readLabelFile(const std::filesystem::path& file);

    // At most n other keys whose prints have as many numbers as the key's, nearest first by the sum
    // of squared differences, equal sums by key; empty when the table lacks the key.
    static std::vector<std::string> nearestIds(const std::string& key, const PrintTable& table, std::size_t n);
    static std::vector<std::string> idsForKey(const std::string& key, const PrintTable& table, std::size_t n) {
        return nearestIds(key, table, n);
    }

    // Whether a file is on this machine to be read: a regular file that the pretend mode of the
    // checks does not hold back as lying in the cloud.
    static bool isHere(const std::filesystem::path& file);

    // The picture an item's looks are read from: a picture's own file (by its extension, when it is
    // here), a video's big thumbnail (when the reading lists it and it is here); none otherwise.
    static std::optional<std::filesystem::path> source(const LibraryItem& item, const LibraryReading& reading);
    static std::optional<std::filesystem::path> pictureFile(const LibraryItem& item, const LibraryReading& reading) {
        return source(item, reading);
    }

    // Reads a picture (decoded by its content, not its name) and works out what is asked: the
    // print (none when the picture cannot be decoded) and the labels, which are an empty list
    // since no classifier ships with the program. Neither when neither is asked for.
    static Analysis analyse(const std::filesystem::path& picture, bool wantPrint, bool wantLabels);

    // The library pass on a utility thread: reads the prints of the reading's pictures that have
    // none in the looks file and adds them to it; a request while a pass for the same library runs
    // is dropped. Marks "looks-done" on the launch clock and, when the pass added a print, calls
    // `added` (on any thread). A pass that finds nothing new calls nothing, so a caller that reloads
    // on it does not start the same pass over again.
    void readLibrary(const LibraryReading& reading, std::function<void()> added = {});
    // Works out the labels of the library's pictures that have none and writes the labels file, at
    // most once at a time per library path.
    void ensureLabels(const LibraryReading& reading);

    // The passes' work on the calling thread; each gives the number of records it added.
    static std::size_t readLooksNow(const LibraryReading& reading);
    static std::size_t writeLabelsNow(const LibraryReading& reading);

private:
    // Starts `work` for the library unless one of that set runs, then, when the work says it added
    // something, `completion` once the library may start again; false when it was dropped.
    bool startOnce(std::set<std::string>& running, const std::string& root, std::function<bool()> work,
                   std::function<void()> completion);

    std::mutex lock_;
    std::set<std::string> readingLooks_;
    std::set<std::string> labelling_;
};

} // namespace roza
