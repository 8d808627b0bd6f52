/*
 * Reads the whole file and cuts it at newlines, so text after the last newline never reaches the
 * set and an id appended twice counts once.
 */
#include "intake/ProgressFile.h"

#include "base/Files.h"

#include <optional>

namespace roza {

std::set<std::string> idsInProgressFile(const std::filesystem::path& file) {
    std::set<std::string> ids;
    const std::optional<std::string> text = readFile(file);
    if (!text) return ids;
    std::size_t start = 0;
    for (std::size_t end = text->find('\n'); end != std::string::npos; end = text->find('\n', start)) {
        if (end > start) ids.insert(text->substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

} // namespace roza
