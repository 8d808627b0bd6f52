#pragma once

// A store fixture for the journal's tests: the journal's process state and the cached sync identity and
// name ids are forgotten before and after each test, and by `forget` wherever a test stands for a relaunch.

#include "library/JournalReading.h"
#include "library/NameIds.h"
#include "library/SyncIdentity.h"
#include "StoreFixture.h"

struct JournalFixture : StoreFixture {
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    static void forget() {
        roza::Journal::resetState();
        roza::SyncIdentity::forgetCached();
        roza::NameIds::forgetCached();
    }
};
