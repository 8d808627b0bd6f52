#pragma once

// The pages of the comments' link cards, one shared store for the run: each address is fetched at
// most once, the first time a card for it comes on screen, off the main thread through
// `fetchLinkPage` (the guarded fetcher only), and what it gave is kept in memory, never on disk.
// A failed fetch is kept too, without title or picture, and is not asked again. Main thread only.

#include "base/WebAddress.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace roza {

class CommentLinks : public QObject {
    Q_OBJECT
public:
    struct Page {
        std::optional<QString> title;
        QImage picture; // null when none was found
    };

    // Made on first use; lives for the whole run.
    static CommentLinks& shared();

    // Starts the fetch of the address unless it was asked for before, whatever came of it.
    void request(const WebAddress& address);
    // What was fetched for the address (keyed by its whole text), once its fetch has ended.
    const Page* page(const WebAddress& address) const;
    bool asked(const WebAddress& address) const { return asked_.count(address.text()) != 0; }
    // Fetches started and not yet stored.
    std::size_t outstanding() const { return outstanding_; }

signals:
    // A page was stored.
    void found();

private:
    CommentLinks() = default;
    void store(const std::string& key, Page page);

    std::map<std::string, Page> found_;
    std::set<std::string> asked_;
    std::size_t outstanding_ = 0;
};

} // namespace roza
