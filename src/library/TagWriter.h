#pragma once

// The tag writer: adds one tag to items of a library through the store's one write path. Its work
// runs one request at a time, in the order of the calls, on the serial queue "roza.tag-writer", each
// holding the library's line from its read to its write; the answer comes back on the main thread.
// It sets no journal author, so its changes are journalled as the program's ("app").

#include "base/JSONValue.h"
#include "library/LibraryItem.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace roza {

struct LibraryStore;
class SerialQueue;

class TagWriter {
public:
    // Called on the main thread: no error on success, else the store's (or the file's) error.
    using Completion = std::function<void(std::exception_ptr)>;

    // The one writer, made on first use and never released.
    static TagWriter& shared();

    // Adds the tag, exactly as given (the caller has tidied it), to the items of the library folder;
    // an id that names no item is ignored and nothing is read for no ids. Returns at once; the
    // completions run in the order of the calls.
    void add(std::string tag, std::vector<std::string> ids, std::filesystem::path root, Completion completion);

    // The same work on the calling thread; the number of items whose tags changed.
    static int addNow(const std::string& tag, const std::vector<std::string>& ids, const LibraryStore& store);

    // The item's patch: {"tags": its tags, then the tag}; nothing when it holds the tag already
    // (canonically equal, capitals counting).
    static std::optional<JSONValue> patchAddingTag(const LibraryItem& item, const std::string& tag);

private:
    TagWriter();
    SerialQueue& queue_;
};

} // namespace roza
