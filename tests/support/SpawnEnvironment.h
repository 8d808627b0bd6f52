#pragma once

// A child's whole environment in the form posix_spawn takes: the NAME=value texts of a table, by
// default this process's as its own code reads it (the stand-ins in place), so a test's stand-ins
// reach the children it starts.

#include "base/Environment.h"

#include <string>
#include <vector>

namespace roza::test {

class SpawnEnvironment {
public:
    explicit SpawnEnvironment(const EnvironmentTable& table = Environment::snapshot()) {
        for (const auto& [name, value] : table) entries_.push_back(name + "=" + value);
        for (std::string& entry : entries_) pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    SpawnEnvironment(const SpawnEnvironment&) = delete;
    SpawnEnvironment& operator=(const SpawnEnvironment&) = delete;

    char** envp() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_; // into entries_, then the closing null
};

} // namespace roza::test
