/*
 * Whether a file counts as here is decided by a shared Pretending object first and by the file
 * system second. readWhole() ties the parts together: it asks state(), starts a fetch(), polls
 * state() until the file has landed or time is up, then reads. One lock guards the slot of the
 * shared object, and each Pretending has another for its names, which detached threads erase when
 * a pretend fetch ends. Whether the mode is on and its delay stay fixed after construction, so
 * they are read without a lock.
 */
#include "platform/FileHere.h"

#include "base/Environment.h"
#include "base/Files.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <locale>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace roza::FileHere {

namespace {

// Background passes ask for the shared switch until the process ends, after the statics' destructors
// would have run; so the lock and the slot are never destroyed.
std::mutex& sharedLockOf() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::shared_ptr<Pretending>& sharedSlot() {
    static auto* slot = new std::shared_ptr<Pretending>;
    return *slot;
}

// The whole text as a number in the C locale; nothing when anything else is in it.
std::optional<double> wholeNumber(const std::string& text) {
    // The stream would skip leading white space by itself, so it is refused here, and the peek
    // below refuses anything after the number. "1.5" gives 1.5, while " 2" and "2s" give nothing.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0;
    stream >> value;
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return value;
}

} // namespace

Pretending::Pretending(bool on, std::set<std::string> names, double delay)
    : names_(std::move(names)), delay_(delay), on_(on) {}

std::shared_ptr<Pretending> Pretending::shared() {
    std::lock_guard guard(sharedLockOf());
    auto& slot = sharedSlot();
    if (!slot) slot = fromEnvironment();
    return slot;
}

// The result is null when shared() has not made an object yet. Putting null in place makes the
// next shared() read the environment again.
std::shared_ptr<Pretending> Pretending::replaceShared(std::shared_ptr<Pretending> pretending) {
    std::lock_guard guard(sharedLockOf());
    auto& slot = sharedSlot();
    std::swap(slot, pretending);
    return pretending;
}

std::shared_ptr<Pretending> Pretending::fromEnvironment() {
    auto file = Environment::value("ROZA_PRETEND_IN_CLOUD");
    if (!file) return std::make_shared<Pretending>(false, std::set<std::string>{}, 0);
    auto text = readFile(*file);
    if (!text) return std::make_shared<Pretending>(false, std::set<std::string>{}, 0);
    std::set<std::string> names;
    std::size_t start = 0;
    // Empty lines are skipped, as end equals start there: "a.mkv", an empty line and "b.mkv" give
    // two names. The last line needs no line end.
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        if (end > start) names.insert(text->substr(start, end - start));
        start = end + 1;
    }
    // Two seconds also hold when the variable is set but is not wholly a number.
    double delay = 2;
    if (auto seconds = Environment::value("ROZA_PRETEND_FETCH_SECONDS"))
        if (auto value = wholeNumber(*seconds)) delay = *value;
    return std::make_shared<Pretending>(true, std::move(names), delay);
}

bool Pretending::isPretended(std::string_view path) const {
    if (!on_) return false;
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A thumbnail is held back together with its film: "/x/a.mkv.thumb.v2.jpg" is looked up as
    // "a.mkv".
    if (name.ends_with(".thumb.v2.jpg")) name.remove_suffix(std::string_view(".thumb.v2.jpg").size());
    if (name.ends_with(".grid.v1.jpg")) name.remove_suffix(std::string_view(".grid.v1.jpg").size());
    std::lock_guard guard(lock_);
    return names_.count(std::string(name)) > 0;
}

bool Pretending::fetch(std::string_view path) {
    if (!on_) return false;
    const std::size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // The request is accepted but nothing is scheduled, so the name stays held back until land()
    // is called for it.
    if (delay_ < 0) return true;
    std::shared_ptr<Pretending> self = weak_from_this().lock();
    if (!self) {
        // Not shared, so nothing may outlive the call: the file arrives at once.
        land(name);
        return true;
    }
    // The thread owns a reference, so the object lives until the name has landed even if
    // replaceShared() swaps it out meanwhile. Repeated fetches each start a thread, which does no
    // harm, as erasing a missing name does nothing.
    std::thread([self = std::move(self), name = std::move(name), delay = delay_] {
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        self->land(name);
    }).detach();
    return true;
}

void Pretending::land(const std::string& name) {
    std::lock_guard guard(lock_);
    names_.erase(name);
}

bool fetch(const std::string& path) {
    auto pretending = Pretending::shared();
    if (pretending->on()) return pretending->fetch(path);
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char byte = 0;
    const ssize_t read = ::read(file, &byte, 1);
    ::close(file);
    // An empty file reads 0 bytes and still counts as success; only an error gives false.
    return read >= 0;
}

std::function<void(const std::string& path)> download = [](const std::string&) {};

namespace {
thread_local bool mayFetchHere = true;
} // namespace

bool mayFetchCloudFiles() { return mayFetchHere; }
void setMayFetchCloudFiles(bool may) { mayFetchHere = may; }

std::optional<std::string> readWhole(const std::string& path, double wait) {
    if (state(path) == State::inCloud) {
        if (!mayFetchHere) return std::nullopt;
        // The answer of fetch() is not used, because the loop below judges by state() alone.
        fetch(path);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
        // Each pass asks the shared object again, so a landed name or a replaced object ends the
        // wait within about 10 ms. The deadline is what ends it when the name never lands.
        while (state(path) == State::inCloud) {
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return readFile(path);
}

State state(const std::string& path) {
    // The pretend mode is asked first, so a held-back name counts as in the cloud even if no such
    // file exists on disk.
    if (Pretending::shared()->isPretended(path)) return State::inCloud;
    struct stat status {};
    // lstat() does not follow links, so a link whose target is gone is still here. Any failure
    // counts as absent, including a folder on the way that may not be searched.
    if (::lstat(path.c_str(), &status) != 0) return State::absent;
    return State::here;
}

std::string noteText(State state, const std::optional<std::string>& cloud, bool failed) {
    // A failure outranks the state, so an absent file gets this line too once failed is set.
    if (failed) return "It didn't download. Check you're online.";
    if (state == State::absent) return "It hasn't reached this folder yet.";
    return "Downloading from " + cloud.value_or("the cloud") + "\u2026";
}

} // namespace roza::FileHere
