#pragma once

// Why the sync bridge could not take a library: it has no sync identity, or no library.

#include <stdexcept>

namespace roza {

class SyncBridgeProblem : public std::runtime_error {
public:
    enum class Case { noIdentity, noLibrary };

    explicit SyncBridgeProblem(Case which);
    Case which() const { return which_; }
    bool operator==(const SyncBridgeProblem& other) const { return which_ == other.which_; }

private:
    Case which_;
};

} // namespace roza
