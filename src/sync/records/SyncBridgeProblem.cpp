/*
 * Picks the exception's message from the case, and keeps the case for callers to compare.
 */
#include "sync/records/SyncBridgeProblem.h"

namespace roza {

SyncBridgeProblem::SyncBridgeProblem(Case which)
    : std::runtime_error(which == Case::noIdentity ? "This library has no sync identity."
                                                   : "This library has no list."),
      which_(which) {}

} // namespace roza
