#pragma once

// Whether the library folders the program lists are there, without ever waiting for a disk. A
// folder on a network or FUSE mount that stalls can block a look at it for minutes, so the lists (the
// library menu, the settings' library list) read their answers here and never look themselves. One
// background prober asks the disk: at most one question per folder at a time and at most one blocked
// thread per mount, so a stalled mount holds one thread and the others are answered. A folder not
// asked about yet counts as there. A changed answer is told to the observers on the main actor.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace roza {

class FolderPresence {
public:
    // The blocking question: whether an item is at the path and it is a folder.
    using Probe = std::function<bool(const std::filesystem::path&)>;
    // Which mount a path is on (a path prefix); the standard one reads /proc/self/mountinfo.
    using MountOf = std::function<std::string(const std::filesystem::path&)>;

    FolderPresence(Probe probe, MountOf mountOf);
    ~FolderPresence();
    FolderPresence(const FolderPresence&) = delete;
    FolderPresence& operator=(const FolderPresence&) = delete;

    // The process's one cache, with the standard probe (stat: a directory) and mount table.
    static FolderPresence& shared();
    static bool isFolder(const std::filesystem::path& path);
    // The mount point the path lies under, by the longest matching mount of /proc/self/mountinfo.
    static std::string mountPointOf(const std::filesystem::path& path);

    // The last answer for the folder (true when it has none yet), and a fresh question about it
    // unless one is already asked. Never touches the disk.
    bool exists(const std::filesystem::path& folder);
    // The last answer only; no question.
    bool known(const std::filesystem::path& folder, bool& answer) const;
    // Told on the main actor after an answer changed (the first answer counts as a change only when
    // it says the folder is missing). Returns a token for `unobserve`.
    int observe(std::function<void()> changed);
    void unobserve(int token);
    // How many questions wait or run now.
    std::size_t pending() const;

private:
    struct Mount {
        std::vector<std::filesystem::path> queue;
        bool running = false;
    };
    struct Shared;
    void ask(const std::filesystem::path& folder);
    static void run(const std::shared_ptr<Shared>& shared, const std::string& mount);

    std::shared_ptr<Shared> shared_;
};

} // namespace roza
