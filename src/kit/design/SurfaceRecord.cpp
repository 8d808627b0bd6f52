/*
 * Keeps a per-thread pointer to the record being written: a Scope sets it and later restores the
 * previous one, and notes are dropped while it is null.
 */
#include "kit/design/SurfaceRecord.h"

namespace roza {

namespace {

thread_local SurfaceRecord* open = nullptr;

} // namespace

SurfaceRecord::Scope::Scope(SurfaceRecord& record) : previous_(open) { open = &record; }

SurfaceRecord::Scope::~Scope() { open = previous_; }

void SurfaceRecord::noteBackdrop(const QSizeF& size, double cornerRadius, bool sampled) {
    if (open) open->backdrops.push_back({size, cornerRadius, sampled});
}

void SurfaceRecord::notePlain() {
    if (open) ++open->plain;
}

} // namespace roza
