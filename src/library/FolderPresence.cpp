/*
 * Answers whether folders are present without waiting for the folders themselves. exists returns
 * the last known answer and has ask queue a fresh look; one detached thread per mount point, in
 * run, works through that mount's queue and stores what it finds. When an answer changes, the
 * observers are told through MainActor::post. The answers, queues and observers live in Shared
 * under one lock, held by shared pointer so that a thread can outlast the object.
 */
#include "library/FolderPresence.h"

#include "base/MainActor.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace roza {

namespace fs = std::filesystem;

struct FolderPresence::Shared {
    Probe probe;
    MountOf mountOf;
    mutable std::mutex lock;
    std::map<std::string, bool> answers; // by path text
    std::set<std::string> asked;         // waiting or running
    std::map<std::string, Mount> mounts; // by mount point
    std::map<int, std::function<void()>> observers;
    int nextToken = 1;
    bool gone = false;
};

FolderPresence::FolderPresence(Probe probe, MountOf mountOf) : shared_(std::make_shared<Shared>()) {
    shared_->probe = std::move(probe);
    shared_->mountOf = std::move(mountOf);
}

// Running threads are not waited for; they keep Shared alive, and gone stops them from gathering
// observers. Callbacks already posted are not withdrawn.
FolderPresence::~FolderPresence() {
    std::lock_guard guard(shared_->lock);
    shared_->gone = true;
    shared_->observers.clear();
}

FolderPresence& FolderPresence::shared() {
    // Never destroyed: a prober thread may still be blocked in a look when the program ends.
    static auto* presence = new FolderPresence(isFolder, mountPointOf);
    return *presence;
}

// Follows symbolic links, and any failure of stat, a denied path included, counts as no folder.
// The call can block on a mount that does not respond.
bool FolderPresence::isFolder(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Mount points as /proc/self/mountinfo writes them, with its octal escapes ("\040" for a space) undone.
std::string unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Three characters must follow the backslash: "\040" is octal for 32, a space.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += char(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<std::string> readMountPoints() {
    std::vector<std::string> points;
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point) points.push_back(unescaped(point));
    }
    return points;
}

} // namespace

std::string FolderPresence::mountPointOf(const fs::path& path) {
    // The table is read again at most every ten seconds; mounts come and go rarely.
    static std::mutex lock;
    static std::vector<std::string> points;
    static auto readAt = std::chrono::steady_clock::time_point();
    std::lock_guard guard(lock);
    const auto now = std::chrono::steady_clock::now();
    if (points.empty() || now - readAt > std::chrono::seconds(10)) {
        points = readMountPoints();
        readAt = now;
    }
    const std::string text = fs::absolute(path).lexically_normal().string();
    std::string best = "/";
    for (const std::string& point : points) {
        if (point.size() <= best.size()) continue;
        // The match must end at a slash or at the end of the text, so a mount at "/mnt/a" does not
        // claim "/mnt/ab".
        if (text.compare(0, point.size(), point) == 0 && (text.size() == point.size() || text[point.size()] == '/'))
            best = point;
    }
    return best;
}

bool FolderPresence::exists(const fs::path& folder) {
    // A folder never looked at counts as present until a look says otherwise.
    bool answer = true;
    known(folder, answer);
    ask(folder);
    return answer;
}

bool FolderPresence::known(const fs::path& folder, bool& answer) const {
    std::lock_guard guard(shared_->lock);
    const auto found = shared_->answers.find(folder.string());
    if (found == shared_->answers.end()) return false;
    answer = found->second;
    return true;
}

std::size_t FolderPresence::pending() const {
    std::lock_guard guard(shared_->lock);
    return shared_->asked.size();
}

int FolderPresence::observe(std::function<void()> changed) {
    std::lock_guard guard(shared_->lock);
    const int token = shared_->nextToken++;
    shared_->observers[token] = std::move(changed);
    return token;
}

void FolderPresence::unobserve(int token) {
    std::lock_guard guard(shared_->lock);
    shared_->observers.erase(token);
}

void FolderPresence::ask(const fs::path& folder) {
    const std::string key = folder.string();
    {
        std::lock_guard guard(shared_->lock);
        // A folder already waiting or being probed is not queued twice, however often exists is
        // called.
        if (shared_->asked.count(key)) return;
        shared_->asked.insert(key);
    }
    // The mount table is read outside the lock; it never touches the folder itself.
    const std::string mount = shared_->mountOf(folder);
    bool start = false;
    {
        std::lock_guard guard(shared_->lock);
        Mount& queue = shared_->mounts[mount];
        queue.queue.push_back(folder);
        // Set under the same lock under which run clears it, so a mount has at most one thread,
        // and a blocked mount holds up only its own folders.
        if (!queue.running) queue.running = start = true;
    }
    if (start) std::thread([shared = shared_, mount] { run(shared, mount); }).detach();
}

void FolderPresence::run(const std::shared_ptr<Shared>& shared, const std::string& mount) {
    for (;;) {
        fs::path folder;
        {
            std::lock_guard guard(shared->lock);
            Mount& queue = shared->mounts[mount];
            // The check and the clearing of running are one locked step: a folder queued
            // afterwards sees false and starts a new thread, so none is left behind.
            if (queue.queue.empty()) {
                queue.running = false;
                return;
            }
            folder = queue.queue.front();
            queue.queue.erase(queue.queue.begin());
        }
        // No lock is held here, so a blocked probe does not stop exists from answering.
        const bool here = shared->probe(folder);
        std::vector<std::function<void()>> tell;
        {
            std::lock_guard guard(shared->lock);
            const std::string key = folder.string();
            shared->asked.erase(key);
            const auto found = shared->answers.find(key);
            // A first answer is compared with the "present" that exists assumed: finding the
            // folder is no change, missing it is.
            const bool changed = found == shared->answers.end() ? !here : found->second != here;
            shared->answers[key] = here;
            // Observers are copied so that they run without the lock and may call observe or
            // unobserve themselves; one removed after this point can still be called.
            if (changed && !shared->gone)
                for (const auto& [token, observer] : shared->observers) tell.push_back(observer);
        }
        if (!tell.empty())
            MainActor::post([tell = std::move(tell)] {
                for (const auto& observer : tell) observer();
            });
    }
}

} // namespace roza
