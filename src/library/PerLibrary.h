#pragma once

// What a pass or a job left for one library, kept by the library's folder: a line the settings show
// only while that library is open, so that work of a library switched away from never speaks for the
// one shown. Not locked: its owner keeps it on one thread.

#include <filesystem>
#include <map>
#include <optional>
#include <utility>

namespace roza {

template <typename Value> class PerLibrary {
public:
    // What the library at `folder` holds, if anything.
    std::optional<Value> at(const std::filesystem::path& folder) const {
        const auto found = values_.find(folder);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    // Keeps `value` for the library at `folder` (none: forgets what it held); true when that changed
    // what it holds.
    bool set(const std::filesystem::path& folder, std::optional<Value> value) {
        if (value == at(folder)) return false;
        if (value)
            values_.insert_or_assign(folder, std::move(*value));
        else
            values_.erase(folder);
        return true;
    }

private:
    std::map<std::filesystem::path, Value> values_;
};

} // namespace roza
