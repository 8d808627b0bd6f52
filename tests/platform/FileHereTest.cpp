/*
 * Checks the wording shown for a file that has not arrived and the rule that decides which threads
 * may fetch one. PretendedFile swaps in a shared Pretending that treats a real local file as still
 * in the cloud and lets it land shortly after it is asked for. The reading tests do their work on
 * a thread of their own, since the permission to fetch belongs to the thread, and look at the
 * results after join.
 */
#include "platform/FileHere.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace roza;

TEST(FileHere, NoteLineSaysWhereTheFileStands) {
    using State = FileHere::State;
    struct Case {
        State state;
        std::optional<std::string> cloud;
        bool failed;
        const char* line;
    };
    const Case cases[] = {
        {State::inCloud, std::nullopt, true, "It didn't download. Check you're online."},
        {State::absent, "iCloud Drive", true, "It didn't download. Check you're online."},
        {State::absent, "iCloud Drive", false, "It hasn't reached this folder yet."},
        {State::inCloud, "iCloud Drive", false, "Downloading from iCloud Drive\u2026"},
        {State::inCloud, std::nullopt, false, "Downloading from the cloud\u2026"},
        {State::here, std::nullopt, false, "Downloading from the cloud\u2026"},
    };
    // A failure outranks the state and the cloud's name. Next, an absent file is said not to have
    // reached the folder, and the remaining states use the downloading text, with "the cloud"
    // where no name is given.
    for (const Case& c : cases) EXPECT_EQ(FileHere::noteText(c.state, c.cloud, c.failed), c.line);
}

namespace {

// A file on disk whose name the pretend mode holds back, landing 50 ms after it is asked for.
struct PretendedFile {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("roza-filehere-" + std::to_string(::getpid()) + "-cloud.png");
    std::shared_ptr<FileHere::Pretending> before;
    PretendedFile() {
        // The unnamed stream closes at the end of this statement, so the bytes are on disk before
        // the pretending starts.
        std::ofstream(path) << "bytes";
        before = FileHere::Pretending::replaceShared(
            std::make_shared<FileHere::Pretending>(true, std::set<std::string>{path.filename().string()}, 0.05));
    }
    ~PretendedFile() {
        // Puts back what was shared before, so the next test does not inherit the pretended name.
        FileHere::Pretending::replaceShared(before);
        std::filesystem::remove(path);
    }
};

} // namespace

TEST(FileHere, aThreadThatMayNotFetchFailsAtOnceAndTheFileStaysInTheCloud) {
    PretendedFile file;
    // Starts with a value so that an empty result can only have come from readWhole.
    std::optional<std::string> read = "not read";
    std::chrono::steady_clock::duration took{};
    std::thread([&] {
        FileHere::setMayFetchCloudFiles(false);
        const auto start = std::chrono::steady_clock::now();
        read = FileHere::readWhole(file.path.string());
        took = std::chrono::steady_clock::now() - start;
    }).join();
    EXPECT_FALSE(read);
    // readWhole's own wait is 30 s: a thread that waited for the file took that long.
    EXPECT_LT(took, std::chrono::seconds(15));
    // Twice the 50 ms landing time: had the read asked for the file, it would be here by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(FileHere::state(file.path.string()), FileHere::State::inCloud) << "nothing was asked for";
}

TEST(FileHere, aWorkerThreadFetchesWhatItReads) {
    PretendedFile file;
    std::optional<std::string> read;
    bool mayFetch = false;
    std::thread([&] {
        mayFetch = FileHere::mayFetchCloudFiles();
        // The read has to wait until the file lands, about 50 ms after it is asked for.
        read = FileHere::readWhole(file.path.string());
    }).join();
    EXPECT_TRUE(mayFetch) << "a new thread may fetch";
    EXPECT_EQ(read, std::string("bytes"));
    EXPECT_EQ(FileHere::state(file.path.string()), FileHere::State::here);
}
