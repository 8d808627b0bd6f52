#pragma once

// The progress line of fetching the cover pictures of saved links, one shared object for the
// process that the library settings and the backup card show, kept per library: a pass of a library
// switched away from goes on, and its count is that library's, never the one shown. Main thread only.

#include "library/PerLibrary.h"

#include <QObject>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace roza {

class LinkCoverProgress : public QObject {
    Q_OBJECT
public:
    static LinkCoverProgress& shared();

    // The line of the pass over the library at `folder`, if one is under way.
    std::optional<std::string> line(const std::filesystem::path& folder) const;
    // Counts `done` of `total` links of the library at `folder`; its line goes away once they are all
    // done.
    void report(const std::filesystem::path& folder, std::size_t done, std::size_t total);
    // "Getting link previews 3 of 1,500", numbers grouped for `locale` (the user's when empty).
    static std::optional<std::string> lineFor(std::size_t done, std::size_t total, const std::string& locale = "");

signals:
    void lineChanged();

private:
    PerLibrary<std::string> lines_;
};

} // namespace roza
