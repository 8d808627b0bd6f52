#include "desktop/ChildWatch.h"

#include "support/QtApp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/wait.h>

namespace roza {
namespace {

// What the loop heard of one child, in order: "out:…", "err:…", "end:<status>".
struct Heard {
    std::vector<std::string> said;
    std::string output, errors;
    std::optional<int> status;

    ChildWatch::Heard handlers() {
        return {.output = [this](std::string_view bytes) { output.append(bytes); },
                .errors = [this](std::string_view bytes) { errors.append(bytes); },
                .ended =
                    [this](int ended) {
                        said.push_back("end with output " + output + " and errors " + errors);
                        status = ended;
                    }};
    }
};

// Its end is told once, after all it wrote; a program it started that keeps its pipes open holds
// nothing up; and the watch goes by itself once it has told the end.
TEST(ChildWatchTest, TheEndIsToldAfterAllTheChildWroteEvenWhenItsPipesStayOpen) {
    qtApp();
    struct Case {
        const char* script;
        int status;
    };
    for (const Case& one : {
             Case{"echo one; echo two >&2; echo three; exit 0", 0},
             Case{"echo one; echo two >&2; echo three; sleep 600 & exit 5", 5}, // the sleep holds the pipes
         }) {
        SCOPED_TRACE(one.script);
        Heard heard;
        QPointer<ChildWatch> watch =
            new ChildWatch(std::make_unique<RunningChild>("/bin/sh", std::vector<std::string>{"-c", one.script},
                                                          ChildStreams{.output = true, .errors = true}),
                           heard.handlers());
        const pid_t group = watch->child().pid();
        ASSERT_TRUE(spinUntil([&] { return heard.status.has_value(); }));
        EXPECT_EQ(heard.said, std::vector<std::string>{"end with output one\nthree\n and errors two\n"});
        EXPECT_TRUE(WIFEXITED(*heard.status));
        EXPECT_EQ(WEXITSTATUS(*heard.status), one.status);
        ASSERT_TRUE(spinUntil([&] { return watch.isNull(); })) << "the watch stayed after the end";
        ::kill(-group, SIGKILL); // the sleep, if any
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.said.size(), 1u);
    }
}

// A watch that goes with its parent before the child ends stops the child; nothing is told.
TEST(ChildWatchTest, AWatchGoneBeforeTheEndStopsTheChild) {
    qtApp();
    Heard heard;
    pid_t child = -1;
    {
        QObject parent;
        auto* watch = new ChildWatch(std::make_unique<RunningChild>("/bin/sleep", std::vector<std::string>{"600"}),
                                     heard.handlers(), &parent);
        child = watch->child().pid();
    }
    EXPECT_NE(::kill(child, 0), 0) << "the child outlived its watch";
    QCoreApplication::processEvents();
    EXPECT_TRUE(heard.said.empty());
}

} // namespace
} // namespace roza
