#pragma once

// The fixed, ordered table of self-test groups. Its order is the order in which "all" runs them.

#include <functional>
#include <string>
#include <vector>

namespace roza::SelfTest {

// How the runner calls an entry. The runner itself runs on a background thread.
enum class Form {
    direct,    // called where the runner runs, off the main thread
    mainActor, // called on the main thread; the runner waits for it
    awaited,   // called where the runner runs; it may move to the main thread itself and returns when
               // all of its work has ended
    special,   // work of the runner's own (it chooses its thread itself)
};

struct Entry {
    Form form;
    std::function<void()> call;
};

struct Group {
    std::string name;
    bool underAll;
    std::vector<Entry> entries;
};

const std::vector<Group>& groupTable();

// Runs the groups of `table` that `name` selects; see SelfTest::run.
bool runTable(const std::string& name, const std::vector<Group>& table);

} // namespace roza::SelfTest
