#pragma once

// The item panel's one-line answer to where an item came from: a web site (opened when pressed), a
// folder (its whole path as the tip) or a word ("Dropped in", "Screenshot", "Pasted", "Imported", or
// the item's own source word). A pure function of the item's stored fields; any thread.

#include "library/LibraryItem.h"

#include <string>
#include <string_view>

namespace roza {

struct PanelSource {
    enum class Kind { link, file, text };

    Kind kind = Kind::text;
    std::string label;  // what the line shows
    std::string target; // a link's address, a folder's whole path; empty for a word

    static PanelSource link(std::string label, std::string href) {
        return {Kind::link, std::move(label), std::move(href)};
    }
    static PanelSource file(std::string label, std::string full) {
        return {Kind::file, std::move(label), std::move(full)};
    }
    static PanelSource text(std::string words) { return {Kind::text, std::move(words), {}}; }

    bool operator==(const PanelSource&) const = default;

    // The line of an item: its web address, else a web source, else where its file came from (never a
    // temporary path), else its source word.
    static PanelSource of(const LibraryItem& item);
    // The short site label of a web address or of a text beginning with "www.": `siteHost`.
    static std::string siteLabel(std::string_view address);
};

} // namespace roza
