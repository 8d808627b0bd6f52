#pragma once

// The library search behind questions: it reads a question as search words and an optional item
// kind, asks the library's search index to rank the items, falls back to the newest items of a kind
// when the question names a kind and nothing else matches, and writes the one-line description of
// an item that the chat model reads. The index of the library searched last is kept, with the labels
// of its pictures, while the library's item list and its labels file stay the same.
//
// Everything here only reads; nothing throws.

#include "library/LibraryQuery.h"
#include "library/LibraryReading.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roza {

class AskSearch {
public:
    struct Matcher {
        LibraryQuery query;
        // Item id to its label words, separated by single blanks; shared, never copied.
        std::shared_ptr<const ItemLabels> labels = std::make_shared<const ItemLabels>();
    };

    static AskSearch& shared();

    // The items the question is about, best first, at most `limit`.
    std::vector<LibraryItem> find(std::string_view question, std::size_t limit, const LibraryReading& reading);
    // The same as places in the matcher's items, nothing copied; best first, or in any order for a
    // caller that takes them as a set.
    static std::vector<std::size_t> findPlaces(std::string_view question, std::size_t limit, const Matcher& matcher,
                                               LibraryQuery::Placed placed = LibraryQuery::Placed::bestFirst);
    // The kept matcher of the reading's library, or a new one when its items or labels changed.
    Matcher matcher(const LibraryReading& reading);
    // Keeps a matcher built elsewhere over the reading's items (the window builds one with every
    // reading), so questions use it while the library and its labels file stay the same.
    void keep(const LibraryReading& reading, std::string stamp, Matcher matcher);
    // The matcher kept of the reading's library when its labels file has this stamp, whatever items
    // it was built over: its labels, and its index to build the next one over.
    std::optional<Matcher> kept(const LibraryReading& reading, const std::string& stamp);

    // The line of an item for the chat model. Without labels, the matcher's of the reading.
    std::string itemLine(const LibraryItem& item, const ItemLabels* labels, const LibraryReading& reading);
    static std::string itemLine(const LibraryItem& item, const ItemLabels& labels);
    // "- " and the item line of each item found.
    std::vector<std::string> foundLines(std::string_view question, std::size_t limit, const LibraryReading& reading);

    // The words of a question: lower-cased runs of letters and digits of at least 3 bytes, less the
    // stop words, a last "s" taken off where 3 bytes remain.
    static std::vector<std::string> questionWords(std::string_view question);
    // The kind the first kind word of the words names ("font", "icon", "image", "video", "link").
    static std::optional<std::string> questionKind(const std::vector<std::string>& words);

    // The signature of a labels file: its modification time in seconds and its size ("0 0" when
    // it is missing).
    static std::string labelsStamp(const std::filesystem::path& file);
    // The labels of a labels file by item id (none when it is missing).
    static ItemLabels labelsIn(const std::filesystem::path& file);

private:
    struct Kept {
        std::string root;
        std::string stamp;
        std::shared_ptr<const Manifest> items; // the very list the matcher was built from
        Matcher matcher;
    };

    std::mutex lock_;
    std::optional<Kept> kept_;
};

} // namespace roza
