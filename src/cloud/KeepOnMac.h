#pragma once

// Bringing a whole library folder down from its cloud service: the regular files under a folder, the
// counts the keep-on-this-computer card shows, and one run that fetches every file held only in the
// cloud, at most eight at a time, with progress, a stop and a count of those that did not come down.
// This desktop keeps no files of its own only in the cloud, so here the run brings down what the
// pretend mode (ROZA_PRETEND_IN_CLOUD) holds back; a real dataless file would be read to fetch it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace roza {

// The paths of the regular files under a folder at any depth, in enumeration order; hidden files,
// the contents of hidden folders and of packages (bundle folders) are left out. Empty when the folder
// cannot be read.
std::vector<std::string> regularFilesUnder(const std::filesystem::path& folder);

namespace KeepOnMac {

struct Count {
    std::int64_t inCloud = 0; // files only in the cloud
    std::int64_t all = 0;     // every file that could be examined
    std::int64_t bytes = 0;   // the size of those only in the cloud
    bool operator==(const Count&) const = default;
};

// Whether a file's data lies only in the cloud: its status (not following links) can be read and
// marks it dataless, or the pretend mode holds it back. `size` gets the status's size when given.
bool isOnlyInCloud(const std::string& path, std::int64_t* size = nullptr);
// Counts the files of a folder (one status call per file).
Count count(const std::filesystem::path& folder);

// The shared function that brings one file down; true when the file is here now. Checks replace it
// and put the one before back.
using Fetch = std::function<bool(const std::string& path)>;
Fetch currentFetch();
// Puts `next` in the shared place; gives the one it replaced.
Fetch replaceFetch(Fetch next);
// The default fetch: with the pretend mode on, asks it for the file and waits up to 60 s until it is
// no longer held back; otherwise reads one byte of the file.
bool fetchOne(const std::string& path);

// One run. The owner stops it by setting `stopped` under `lock`.
class Download {
public:
    std::mutex lock;
    bool stopped = false; // set by the owner
    int done = 0;         // files finished: brought down, failed, or passed over after a stop
    int failed = 0;       // files that did not come down

    using Progress = std::function<void(int done, int total)>;
    using Finished = std::function<void(int failed, bool stopped)>;
};

// Starts a run over `folder` and returns at once. Progress comes first with 0 and the total, then
// once after each file; finished comes exactly once at the end. Both are called on the main thread.
void fetchAll(const std::filesystem::path& folder, const std::shared_ptr<Download>& download,
              Download::Progress progress, Download::Finished finished);

} // namespace KeepOnMac

} // namespace roza
