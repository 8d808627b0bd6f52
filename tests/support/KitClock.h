#pragma once

// Kit tests run on one offscreen application, with the delayed work of toasts, thumbs and cues on the virtual frame
// clock.

#include "kit/design/Illustration.h"
#include "kit/design/Spring.h"
#include "kit/KitTimers.h"
#include "kit/menu/MenuController.h"
#include "kit/Sounds.h"
#include "support/QtApp.h"

#include <gtest/gtest.h>

namespace roza {

class KitClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrameClock::useVirtual(100);
        KitTimers::clear();
        // Every test's clock starts at the same time, so what an earlier test's menu typed or the
        // click that closed it would seem just now.
        MenuController::shared().startAfresh();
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

// A kit clock test of views that move: the application is up, and Reduce Motion, which a test may
// turn on, goes off again after it.
class KitMotionTest : public KitClockTest {
protected:
    void SetUp() override {
        KitClockTest::SetUp();
        qtApp();
    }
    void TearDown() override {
        IllustrationView::setReduceMotion(false);
        KitClockTest::TearDown();
    }
};

} // namespace roza
