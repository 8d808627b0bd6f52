#pragma once

// A library folder with a store over it, and small makers of items and manifests.

#include "base/Environment.h"
#include "base/Files.h"
#include "library/LibraryLine.h"
#include "library/LibraryStore.h"
#include "library/ManifestText.h"
#include "library/TempLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

struct StoreFixture : ::testing::Test {
    TempLibrary library;
    TempLibrary support; // stands in for the user's data folder
    roza::Environment::StandIn data{"XDG_DATA_HOME", support.root.string()};
    roza::Environment::StandIn state{"XDG_STATE_HOME", (support.root / "state").string()};
    roza::LibraryStore store{library.root};

    static roza::LibraryItem item(std::string id, std::string kind = "image", std::string file = "") {
        roza::LibraryItem made;
        made.id = std::move(id);
        made.kind = std::move(kind);
        made.title = "Item " + made.id;
        made.file = file.empty() && made.kind != "link" ? made.id + ".jpg" : std::move(file);
        made.size = "1 KB";
        made.bytes = 1000;
        made.format = "JPG";
        made.date = "Jan 5, 2025";
        made.addedAt = 1736035200000ULL;
        return made;
    }

    void writeList(const roza::Manifest& manifest) const {
        library.write("library.json", roza::manifestText(manifest, true));
    }

    std::string listText() const {
        auto text = roza::readFile(library.root / "library.json");
        return text ? *text : std::string();
    }

    // The manifest as a fresh parse of the file (no cache).
    roza::Manifest onDisk() const { return roza::Manifest::parse(listText()); }

    // A read for change, an edit and a save, under the folder's line.
    void edit(const std::function<void(roza::Manifest&)>& change) const {
        roza::LibraryLine::Guard line(library.root);
        roza::Manifest manifest = store.readManifest();
        change(manifest);
        store.save(manifest);
    }
};
