#pragma once

// Motion previews: short silent movies that cards play in place of a large video or a GIF. They
// live in the user's cache folder (never in the library), one folder per library, and are made one
// at a time on the "roza.motion-previews" worker, the most urgent first.
//
// A preview file is named after the item's file (its SHA-256), with ".loops.mov" for one that
// plays without end and ".once.mov" for a GIF that plays a limited number of times.

#include "library/LibraryItem.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

namespace roza {

class LibraryReading;

class MotionPreviews {
public:
    struct Preview {
        std::filesystem::path url;
        bool loops = true;
    };
    enum class Priority { low, normal, high };

    // Videos up to this wide play their own file.
    static constexpr std::uint32_t kPlaysOwnFileWidth = 832;

    static MotionPreviews& shared();

    // Previews are made unless ROZA_MOTION_PREVIEWS is "0".
    static bool switchedOn();
    // Whether the item gets a preview: a live item with a file that is a video (not converting,
    // without a conversion error, not 1 to 832 pixels wide) or an animated picture or GIF.
    static bool wants(const LibraryItem& item);
    static bool wanted(const LibraryItem& item) { return wants(item); }

    // The folder of a library's previews in the cache folder.
    static std::filesystem::path folder(const std::filesystem::path& root);
    // The finished preview of the item, if one was made.
    static std::optional<Preview> readyPreview(const LibraryItem& item, const std::filesystem::path& root);
    static std::optional<Preview> preview(const LibraryItem& item, const LibraryReading& reading);

    // Queues the making of the item's preview from its file (nothing when the file is not here), or
    // raises the priority of the job already waiting for it.
    void request(const LibraryItem& item, const std::filesystem::path& root, const std::filesystem::path& file,
                 Priority priority);
    void make(const LibraryItem& item, const LibraryReading& reading, const std::filesystem::path& file,
              Priority priority);
    // The first time a library is seen (with previews on), queues, 5 s later, the previews of its
    // items that want one and have none.
    void prepareLibrary(const LibraryReading& reading);
    // Deletes the previews of a file of a library (both forms); failures are ignored.
    static void forget(std::string_view fileName, const std::filesystem::path& root);
    // Lets the library store forget the previews of the files it removes; once, at start.
    static void installStoreHooks();

    // Blocks until no job waits or runs, at most `most`; false when one still does then.
    bool waitUntilIdle(std::chrono::milliseconds most);

    // The movies themselves (at most 640 wide, even sides). A GIF's: nothing on failure, else
    // whether it plays a limited number of times. A video's: true when written.
    static std::optional<bool> makeGIFPreview(const std::filesystem::path& gif, const std::filesystem::path& output);
    static bool makeVideoPreview(const std::filesystem::path& video, const std::filesystem::path& output);

    ~MotionPreviews();

private:
    struct Job {
        std::string key; // the preview's path without its form
        std::filesystem::path source;
        std::filesystem::path folder;
        std::string base;
        bool video = false;
        Priority priority = Priority::normal;
        std::uint64_t order = 0;
    };

    void work();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;
    bool running_ = false;
    bool stopping_ = false;
    std::uint64_t nextOrder_ = 0;
    std::set<std::string> preparedLibraries_;
    std::thread worker_;
};

} // namespace roza
