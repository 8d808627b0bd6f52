#pragma once

// A throw-away library with a sync identity and board ids, its canvas journal read back line by line,
// and a relaunch that forgets everything the process knew of it. The bases live in a folder of this
// test program, as a self-test run keeps them.

#include "base/Environment.h"
#include "base/Files.h"
#include "base/JSONParser.h"
#include "boards/BoardCanvas.h"
#include "boards/CanvasJournal.h"
#include "library/JournalBook.h"
#include "library/JournalCheck.h"
#include "library/JournalFixture.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "records/SyncCoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

struct CanvasJournalFixture : JournalFixture {
    // One line of a canvas segment, by its kind.
    struct Line {
        enum class Kind { head, change, held, canvas } kind = Kind::head;
        roza::JSONValue json;
        std::optional<roza::SyncChange> change;
        std::string text(std::string_view key) const {
            const roza::JSONValue* value = json.valueForKey(key);
            return value && value->stringValue() ? *value->stringValue() : std::string();
        }
        std::vector<std::string> texts(std::string_view key) const {
            std::vector<std::string> out;
            const roza::JSONValue* value = json.valueForKey(key);
            if (value && value->arrayValue())
                for (const auto& element : *value->arrayValue()) out.push_back(*element.stringValue());
            return out;
        }
        // "create b1/t1", "set b1/t1 x", "remove …", "restore …", "set b1 canvasOrder".
        std::string described() const {
            std::string line = std::string(change->op.caseName()) + " " + change->target.id;
            if (const auto* set = std::get_if<roza::SyncOp::Set>(&change->op.value)) line += " " + set->field;
            return line;
        }
    };

    void SetUp() override {
        JournalFixture::SetUp();
        roza::BoardCanvas::installStoreHooks();
        roza::Manifest manifest;
        manifest.folders = {"Posters", "Prints"};
        writeList(manifest);
        roza::Journal::prepareLibrary(library.root);
    }

    std::string mac() const { return roza::SyncIdentity::cached(library.root)->mac; }
    std::string boardID(const std::string& board = "Posters") const {
        return roza::NameIds::read(library.root)->boards.at(board);
    }
    std::filesystem::path canvasFile(const std::string& board = "Posters") const {
        return roza::BoardCanvas::fileURL(library.root, board);
    }

    // The program restarting: nothing of the library stays in memory.
    void relaunch() {
        forget();
        roza::Journal::prepareLibrary(library.root);
    }

    // A canvas file written by someone else.
    void writeOutside(const std::vector<roza::BoardCanvas::Thing>& things, const std::string& board = "Posters") {
        std::filesystem::create_directories(canvasFile(board).parent_path());
        roza::writeReplacing(canvasFile(board), roza::BoardCanvas::jsonObject(board, things, {}));
    }

    std::optional<std::string> save(const std::vector<roza::BoardCanvas::Thing>& things,
                                    const std::set<std::string>& dropped = {},
                                    const std::optional<std::set<std::string>>& had = std::nullopt,
                                    const std::string& board = "Posters") {
        return roza::BoardCanvas::save(library.root, board, things, {}, dropped, had);
    }

    // Every line of this library's canvas segments, oldest segment first.
    std::vector<Line> lines() const {
        namespace fs = std::filesystem;
        std::vector<fs::path> files;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(roza::Journal::journalFolder(library.root), error))
            if (entry.path().parent_path().filename() == "canvas" && entry.path().extension() == ".jsonl")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
        std::vector<Line> out;
        for (const fs::path& file : files) {
            std::string text = *roza::readFile(file);
            std::size_t start = 0;
            for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
                std::string raw = text.substr(start, end - start);
                Line line;
                line.json = *roza::JSONValue::decode(raw);
                if (line.json.valueForKey("journal")) {
                    line.kind = Line::Kind::head;
                } else if (line.json.valueForKey("held")) {
                    line.kind = Line::Kind::held;
                } else if (line.json.valueForKey("canvasSaved")) {
                    line.kind = Line::Kind::canvas;
                } else {
                    line.kind = Line::Kind::change;
                    roza::JSONParser parser;
                    auto root = parser.parse(raw);
                    auto decoded = roza::readSyncChange(*root);
                    EXPECT_TRUE(std::holds_alternative<roza::SyncChange>(decoded)) << raw;
                    if (auto* change = std::get_if<roza::SyncChange>(&decoded)) line.change = *change;
                }
                out.push_back(std::move(line));
            }
        }
        return out;
    }

    // The lines after the head lines, each as a short text: "create b/t", "held absent b/t", "canvas outside".
    std::vector<std::string> described() const {
        std::vector<std::string> out;
        for (const Line& line : lines()) {
            switch (line.kind) {
            case Line::Kind::head:
                break;
            case Line::Kind::change:
                out.push_back(line.described());
                break;
            case Line::Kind::held: {
                std::string text = "held " + line.text("held");
                for (const auto& id : line.texts("ids")) text += " " + id;
                out.push_back(text);
                break;
            }
            case Line::Kind::canvas:
                out.push_back("canvas " + line.text("by"));
                break;
            }
        }
        return out;
    }
};
