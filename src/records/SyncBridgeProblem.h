#pragma once

// Why the sync bridge could not take a library: it has no sync identity, no library, or names of
// boards, tags or groups whose ids cannot be read or made (left out, the first pass would take them
// off every item).

#include <stdexcept>

namespace roza {

class SyncBridgeProblem : public std::runtime_error {
public:
    enum class Case { noIdentity, noLibrary, noNameIds };

    explicit SyncBridgeProblem(Case which);
    Case which() const { return which_; }
    bool operator==(const SyncBridgeProblem& other) const { return which_ == other.which_; }

private:
    Case which_;
};

} // namespace roza
