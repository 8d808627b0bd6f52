#pragma once

// Kit tests run on one offscreen application, with the delayed work of toasts, thumbs and cues on the virtual frame
// clock.

#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "kit/Sounds.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace roza {

class KitClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameClock::useVirtual(100);
        KitTimers::clear();
        silenceSounds();
    }
    void TearDown() override {
        KitTimers::clear();
        FrameClock::useReal();
        silenceSounds();
    }

    // The shared sounds play into nothing: real players load on a thread of the audio library that
    // can hang the program's exit when a sample is still loading. Tests that listen set their own.
    static void silenceSounds() {
        Sounds::shared().output = [](Sounds::Sound, float) {};
    }
};

} // namespace roza
