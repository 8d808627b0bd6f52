#pragma once

// Whether the process's one backup state has nothing under way that ends with a post to the main
// actor: its look at the places and its restore search. The first window model to open a library
// starts both. A test whose own MainLoop is about to go waits for this first, since the posts still
// in that loop go with it and the state would then wait for them through every later test.

#include "model/CloudBackupState.h"

namespace roza::test {

inline bool sharedBackupSettled() {
    const CloudBackupState& state = CloudBackupState::shared();
    return !state.isRefreshingPlaces() && !state.isLooking();
}

} // namespace roza::test
