#pragma once

// A folder of the test's own whose path leaves room for the local sockets made in it (the kernel takes
// a socket's path to 107 bytes; a session bus or a local server adds a name of its own): in the
// temporary folder when its path is short, else in /tmp, so a test passes whatever TMPDIR the machine
// gives. Made this user's alone; removed with all it holds when it goes.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace roza {

class ShortFolder {
public:
    // The longest temporary folder taken as it is.
    static constexpr std::size_t kLongestBase = 32;

    ShortFolder() : ShortFolder(shortTemporaryFolder()) {}
    // In `base` (/tmp, where another user of the computer reaches it whatever TMPDIR is).
    explicit ShortFolder(const std::filesystem::path& base) {
        std::string pattern = (base / "roza-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ShortFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    ShortFolder(const ShortFolder&) = delete;
    ShortFolder& operator=(const ShortFolder&) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    static std::filesystem::path shortTemporaryFolder() {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        return error || base.string().size() > kLongestBase ? "/tmp" : base;
    }

    std::filesystem::path path_;
};

} // namespace roza
