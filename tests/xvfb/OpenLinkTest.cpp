// A link opened on an X11 desktop, through its opener (xdg-open, first on the path: one of the test's
// own): nothing took it when the opener ends with another status than 0, and the person is then told
// so with the address to copy and what the opener said; an opener that ends with 0 leaves nothing to
// say. The toolkit's own way of opening links takes the opener's start for its success.

#include "kit/OpenLink.h"
#include "base/Environment.h"
#include "base/Files.h"
#include "kit/dialogs/Dialogs.h"

#include "support/ChildProcesses.h"
#include "support/QtApp.h"
#include "support/ShortFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace roza;

namespace {

// An opener named xdg-open in a folder put first on the path, which says `said` on its errors and
// ends with `status`.
struct FakeOpener {
    ShortFolder folder;
    Environment::Override path;
    FakeOpener(int status, const std::string& said)
        : path("PATH", folder.path().string() + ":" + Environment::value("PATH").value_or("/usr/bin:/bin")) {
        const std::filesystem::path program = folder / "xdg-open";
        writeReplacing(program, "#!/bin/sh\necho \"" + said + "\" >&2\n: >\"" + ran().string() + "\"\nexit " +
                                    std::to_string(status) + "\n");
        ::chmod(program.c_str(), 0755);
    }
    std::filesystem::path ran() const { return folder / "ran"; }
};

} // namespace

TEST(OpenLinkOnTheDesktop, aLinkNoProgramTookGivesItsAddressAndWhatTheOpenerSaid) {
    qtApp();
    std::vector<Dialogs::AlertText> asked;
    Dialogs::alertInterceptor = [&](const Dialogs::AlertText& alert) {
        asked.push_back(alert);
        return false; // Close
    };
    {
        const FakeOpener opener(3, "xdg-open: no method available for opening 'https://example.com/poster'");
        OpenLink::open("https://example.com/poster", nullptr);
        ASSERT_TRUE(spinUntil([&] { return !asked.empty(); })) << "the link ended in nothing";
        EXPECT_EQ(asked[0].message.toStdString(), "Couldn't open that link");
        const std::string said = asked[0].informative.toStdString();
        EXPECT_NE(said.find("https://example.com/poster"), std::string::npos) << said;
        EXPECT_NE(said.find("no method available"), std::string::npos) << said;
    }
    {
        const FakeOpener opener(0, "");
        OpenLink::open("https://example.com/taken", nullptr);
        // Once the opener has run and been reaped (its end told in the same turn of the loop), and the
        // loop has settled after it, still nothing was asked.
        ASSERT_TRUE(spinUntil([&] { return std::filesystem::exists(opener.ran()) && !hasChildNamed("xdg-open"); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(asked.size(), 1u) << "a program took the link, yet the person was told none did";
    }
    Dialogs::alertInterceptor = nullptr;
}
