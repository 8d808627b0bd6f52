#pragma once

// The progress line of fetching the cover pictures of saved links, one shared object for the
// process that the library settings and the backup card show. Main thread only.

#include <QObject>

#include <cstddef>
#include <optional>
#include <string>

namespace roza {

class LinkCoverProgress : public QObject {
    Q_OBJECT
public:
    static LinkCoverProgress& shared();

    const std::optional<std::string>& line() const { return line_; }
    // Counts `done` of `total` links; the line goes away once they are all done.
    void report(std::size_t done, std::size_t total);
    // "Getting link previews 3 of 1,500", numbers grouped for `locale` (the user's when empty).
    static std::optional<std::string> lineFor(std::size_t done, std::size_t total, const std::string& locale = "");

signals:
    void lineChanged();

private:
    std::optional<std::string> line_;
};

} // namespace roza
