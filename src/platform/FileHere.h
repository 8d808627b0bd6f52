#pragma once

// Whether a file is on this machine. The pretend mode (ROZA_PRETEND_IN_CLOUD names a text file with
// one file name a line) makes chosen files count as lying only in the cloud, for the checks.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace roza::FileHere {

class Pretending : public std::enable_shared_from_this<Pretending> {
public:
    Pretending(bool on, std::set<std::string> names, double delay);

    // The shared object, made from the environment on first use.
    static std::shared_ptr<Pretending> shared();
    // Puts another object in the shared place (checks); gives the one it replaced.
    static std::shared_ptr<Pretending> replaceShared(std::shared_ptr<Pretending> pretending);
    static std::shared_ptr<Pretending> fromEnvironment();

    // Whether the pretend mode holds that file back: its name, without a thumbnail ending, is one of
    // the names. Always false while the mode is off.
    bool isPretended(std::string_view path) const;
    // Asks for the file to be brought down: with the mode on, its name (as written, no thumbnail
    // ending taken off) stops being held back after the delay (never, for a negative delay), and the
    // answer is true; with the mode off nothing happens and the answer is false.
    bool fetch(std::string_view path);
    // The name stops being held back now.
    void land(const std::string& name);

    bool on() const { return on_; }
    double delay() const { return delay_; }

private:
    mutable std::mutex lock_;
    std::set<std::string> names_;
    double delay_;
    bool on_;
};

enum class State { here, inCloud, absent };

// Whether a file's data is on this machine: in the cloud when the pretend mode holds it back (no
// Linux file system keeps files whose data lies only in the cloud), absent when it cannot be
// found, else here. Reads metadata only; never fails.
State state(const std::string& path);

// Starts bringing a file down: in the pretend mode its pretend fetch (the answer is whether the mode
// took the request); otherwise a one-byte read, which makes a cloud mount (FUSE) fetch the file (the
// answer is whether the read worked).
bool fetch(const std::string& path);

// Asks for a file whose data lies only in the cloud to be brought down. No Linux file system keeps
// such files, so by default it does nothing; checks put their own in its place. It may throw, and
// callers ignore what it throws.
extern std::function<void(const std::string& path)> download;

// Whether this thread may bring down a file whose data lies only in the cloud when it reads one. On
// for every thread, until the thread turns it off: the program does that for the main thread at
// start, so that the window never waits for a download.
bool mayFetchCloudFiles();
void setMayFetchCloudFiles(bool may);

// The whole content of a file. One only in the cloud is brought down first, and waited for at most
// `wait` seconds, on a thread that may fetch; on one that may not, the read fails at once (nothing)
// and nothing is asked for. Nothing as well when the file cannot be read.
std::optional<std::string> readWhole(const std::string& path, double wait = 30);

// The line of the full viewer's note for a file that is not here: "It didn't download. Check you're
// online." once the viewer gave up, "It hasn't reached this folder yet." for an absent file, else
// "Downloading from " and the cloud's name ("the cloud" without one) and an ellipsis.
std::string noteText(State state, const std::optional<std::string>& cloud, bool failed);

} // namespace roza::FileHere
