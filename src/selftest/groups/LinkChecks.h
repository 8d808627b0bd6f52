#pragma once

// The link checks of the intake group: names out of addresses, the address guard and link saves
// through a fake web; the text side of link saves; the media size limit.

#include <filesystem>
#include <functional>
#include <memory>

namespace roza::SelfTest {

// Replaces the web fetcher and the resolver from its address-guard checks on, and puts them back
// when asked (restoreWeb) or when it goes.
class LinkChecks {
public:
    LinkChecks();
    ~LinkChecks();
    // Runs the checks; `makeIntakeLibrary` makes the group's library "intake", which is returned
    // holding the one link saved here.
    std::filesystem::path run(const std::function<std::filesystem::path()>& makeIntakeLibrary);
    void restoreWeb();
    // Lets go of the fetched link material kept since the link saves.
    void releaseMaterial();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// "numbered entities are read, in one pass" and the Figma link checks.
void entityChecks();
// "a film past 60 MB at an address is refused, never kept cut short".
void mediaLimitCheck();

} // namespace roza::SelfTest
