/*
 * Puts one tag on a set of items, either as a queued request or straight on the calling thread.
 * Both ways meet in addNow, which takes the library's line and gives the store a function that
 * builds an item's patch or declines. Errors travel as exceptions up to the queued task, which
 * hands them to the completion.
 */
#include "library/TagWriter.h"

#include "base/MainActor.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"

#include <algorithm>
#include <set>

namespace roza {

TagWriter::TagWriter() : queue_(*new SerialQueue("roza.tag-writer")) {}

TagWriter& TagWriter::shared() {
    static TagWriter* writer = new TagWriter;
    return *writer;
}

void TagWriter::add(std::string tag, std::vector<std::string> ids, std::filesystem::path root, Completion completion) {
    queue_.async([tag = std::move(tag), ids = std::move(ids), root = std::move(root),
                  completion = std::move(completion)]() mutable {
        std::exception_ptr error;
        try {
            // The store is built inside the try, so an exception from its constructor reaches the
            // completion too.
            addNow(tag, ids, LibraryStore(root));
        } catch (...) {
            error = std::current_exception();
        }
        // Posted once addNow has returned, so the library's line is already free when the
        // completion runs.
        if (completion) MainActor::post([completion = std::move(completion), error] { completion(error); });
    });
}

int TagWriter::addNow(const std::string& tag, const std::vector<std::string>& ids, const LibraryStore& store) {
    if (ids.empty()) return 0;
    // Repeated ids fall together here.
    const std::set<std::string> wanted(ids.begin(), ids.end());
    LibraryLine::Guard line(store.root); // released on every path, a throw included
    return store.updateItemsEach(wanted, [&](const LibraryItem& item) { return patchAddingTag(item, tag); });
}

std::optional<JSONValue> TagWriter::patchAddingTag(const LibraryItem& item, const std::string& tag) {
    if (std::any_of(item.tags.begin(), item.tags.end(),
                    [&](std::string_view held) { return canonicallyEqual(held, tag); }))
        return std::nullopt;
    // The patch carries the whole list, not the addition alone: held tags a and b with c added
    // give ["a", "b", "c"].
    JSONValue::Array tags;
    tags.reserve(item.tags.size() + 1);
    for (std::string_view held : item.tags) tags.push_back(JSONValue::string(std::string(held)));
    tags.push_back(JSONValue::string(tag));
    JSONObject patch;
    patch.set("tags", JSONValue::array(std::move(tags)));
    return JSONValue::object(std::move(patch));
}

} // namespace roza
