/*
 * Fills a Manifest in memory from nothing but each item's index, through remainders with different
 * periods, so two calls with the same count give equal fields and no file is read or written.
 */
#pragma once

// A generated library for the benchmarks: boards, tags and items of every kind, with the fields a
// real library fills.

#include "library/Manifest.h"

#include <string>

namespace roza::bench {

inline Manifest generatedLibrary(int count) {
    Manifest manifest;
    const char* kinds[] = {"image", "video", "link", "font", "icon"};
    for (int b = 0; b < 40; ++b) manifest.folders.push_back("Board " + std::to_string(b));
    for (int t = 0; t < 200; ++t) manifest.tags.push_back("tag-" + std::to_string(t));
    manifest.items.reserve(count);
    for (int i = 0; i < count; ++i) {
        LibraryItem item;
        item.id = "item-" + std::to_string(1700000000000LL + i);
        item.kind = kinds[i % 5];
        item.title = "Generated picture number " + std::to_string(i) + " — café";
        item.file = "item-" + std::to_string(i) + ".jpg";
        item.size = std::to_string(100 + i % 900) + " KB";
        item.bytes = 100000 + static_cast<std::uint64_t>(i) * 37;
        item.format = "JPG";
        item.source = "Pasted";
        item.date = "Jan 5, 2025";
        // Successive items are 1000 apart, so addedAt rises strictly with the index and no two
        // items tie when sorted by it.
        item.addedAt = 1736035200000ULL + static_cast<std::uint64_t>(i) * 1000;
        // The two names coincide whenever i is a multiple of 100: item 100 gets tag-100 twice,
        // because 700 % 200 is 100 again.
        item.tags = {"tag-" + std::to_string(i % 200), "tag-" + std::to_string((i * 7) % 200)};
        // 3 and 40 share no factor, so the filed items still reach all 40 boards once count is 120
        // or more: item 39 goes to Board 39 and item 42 to Board 2.
        if (i % 3 == 0) item.folder = "Board " + std::to_string(i % 40);
        item.starred = i % 11 == 0;
        item.width = 1200 + i % 800;
        item.height = 800 + i % 600;
        item.palette = {"#1a2b3c", "#ffeedd", "#808080", "#c0ffee", "#102030"};
        if (i % 4 == 0) item.ocr = "words read from the picture number " + std::to_string(i);
        // Reads the kind set above, so it must come after it; items 2, 7, 12 and so on are the
        // links.
        if (item.kind == "link") item.url = "https://example.com/page/" + std::to_string(i);
        item.hash = "3f786850e387550fdab836ed7e6dc881de23001b" + std::to_string(i % 10);
        manifest.items.push_back(std::move(item));
    }
    return manifest;
}

} // namespace roza::bench
