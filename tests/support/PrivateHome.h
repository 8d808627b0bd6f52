#pragma once

// A home of the run's own under the temporary folder: while it stands, the four XDG folders point
// into it, so what the code under test keeps beside the user's libraries (journal bases, logs, caches,
// settings) never lands in the real home's; it is removed with all it holds when it goes.
//
// The run's temporary folder (TMPDIR) lies in it too. The folders the tests make there go with it,
// and so does what outlives a test's own clean-up: a write that background work or a process-wide
// place computed once (the journal's bases root) makes after a test removed its folder, and the
// runtime folder the sound server's client makes in the temporary folder when the session gives none.
//
// A program a run starts again as a child of its own (a death test's run, a role a test acts out in a
// process it may kill) finds the run's home named in its environment and keeps to it: a home of its
// own would be left behind by an exit that never reaches its removal.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace roza {

class PrivateHome {
public:
    PrivateHome() {
        if (const char* inherited = std::getenv(kNamed); inherited && *inherited) return;
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "roza-test-home-XXXXXX").string();
        if (error || !::mkdtemp(pattern.data())) return;
        root_ = pattern;
        for (const auto& [name, folder] :
             {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_STATE_HOME", "state"},
              std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_CONFIG_HOME", "config"}}) {
            std::filesystem::create_directories(root_ / folder, error);
            ::setenv(name, (root_ / folder).c_str(), 1);
        }
        std::filesystem::create_directories(root_ / "tmp", error);
        if (!error) ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        ::setenv(kNamed, root_.c_str(), 1);
    }
    ~PrivateHome() { remove(); }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    // Empty when no folder could be made (the run then keeps the real home) or when the run's home
    // was inherited.
    const std::filesystem::path& root() const { return root_; }

    void remove() {
        std::error_code ignored;
        if (!root_.empty()) {
            std::filesystem::remove_all(root_, ignored);
            ::unsetenv(kNamed);
        }
        root_.clear();
    }

private:
    static constexpr const char* kNamed = "ROZA_TEST_PRIVATE_HOME";
    std::filesystem::path root_;
};

} // namespace roza
