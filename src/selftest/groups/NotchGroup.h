#pragma once

// The notch group's stretches, run in this order by `notch()` on the main thread: the pill and its
// window, the menu-bar drop, the drop box and its styles, the drag watch on made-up samples, then
// the notices and a save's Undo.

namespace roza::SelfTest::NotchGroup {

// The shared notch centre in the checks' mode while it lives: no window, notices on whatever the
// preference says, the tab style. Put back to its normal mode, with no offer open, however the
// group ends.
struct TestMode {
    TestMode();
    ~TestMode();
    TestMode(const TestMode&) = delete;
    TestMode& operator=(const TestMode&) = delete;
};

void pillChecks();
void menuBarDropChecks();
void dropBoxChecks();
// The drag watch driven by made-up pointer samples; nothing without a main screen.
void simulatedWatchChecks();
void noticeChecks();

} // namespace roza::SelfTest::NotchGroup
