#pragma once

// The shelf group's card, staging and sending scenarios (ShelfCardChecks.cpp); the group runs them
// after its shake and drag-watch checks, on the main thread.

namespace roza::SelfTest {

// False when the edge fixture could not be copied (its check failed and the rest did not run).
bool shelfCardChecks();

} // namespace roza::SelfTest
