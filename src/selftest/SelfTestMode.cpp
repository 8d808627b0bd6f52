#include "selftest/SelfTestMode.h"

#include "base/MainActor.h"
#include "boards/CanvasViews.h"
#include "desktop/QtMainActor.h"
#include "library/JournalBases.h"
#include "selftest/SelfTest.h"
#include "UI/Grid/Thumbnails.h"

#include <QApplication>

#include <thread>

namespace roza::SelfTest {

int runMode(int& argc, char** argv, const std::string& name) {
    QApplication application(argc, argv); // the checks make views and windows
    bindMainActorToQt();
    std::thread runner([name] {
        const bool failed = run(name);
        MainActor::post([failed] { QCoreApplication::exit(failed ? 1 : 0); });
    });
    const int status = QApplication::exec();
    runner.join();
    // As at the application's quit: picture work ends before the application goes, and nothing is
    // being handed to it when it does.
    Thumbnails::shared().finishForQuit();
    // The journal's bases and the boards' views the groups' throw-away libraries left in the
    // temporary folder go with them.
    Journal::removeRunEntries();
    CanvasViews::removeRunFiles();
    MainActor::unbind();
    return status;
}

} // namespace roza::SelfTest
