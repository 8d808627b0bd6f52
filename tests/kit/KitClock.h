#pragma once

// Kit tests run on one offscreen application, with the delayed work of toasts, thumbs and cues on the virtual frame clock.

#include "UI/Kit/KitTimers.h"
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
    }
    void TearDown() override {
        KitTimers::clear();
        FrameClock::useReal();
    }
};

} // namespace roza
