#pragma once

// Kit tests run on one offscreen application, with the delayed work of toasts, thumbs and cues on the virtual frame clock.

#include "UI/Kit/KitTimers.h"
#include "UI/Kit/Sounds.h"
#include "design/Spring.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace roza {

// The one application of the kit tests (offscreen).
inline QApplication& kitApp() {
    static int argc = 1;
    static char name[] = "kit";
    static char* argv[] = {name};
    static QApplication* instance = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
    return *instance;
}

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
