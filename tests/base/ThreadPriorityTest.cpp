#include "base/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace roza {
namespace {

// What a thread sees of its own scheduling: its niceness and its turn, and those of a thread it
// starts after asking for short turns.
struct TurnsSeen {
    int ordinaryTurn = 0;
    int niceness = 0;
    int turn = 0;
    int childNiceness = 0;
    int childTurn = 0;
};

// On a thread of its own, niced to `niceness` first (as a person may start the program), so the test
// program's own thread keeps its scheduling.
TurnsSeen shortTurnsSeenAt(int niceness) {
    TurnsSeen seen;
    std::thread([&] {
        (void)::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), niceness);
        seen.ordinaryTurn = ThreadPriority::thisThreadTurnMicroseconds();
        ThreadPriority::takeShortTurnsOnThisThread();
        seen.niceness = ThreadPriority::thisThreadNiceness();
        seen.turn = ThreadPriority::thisThreadTurnMicroseconds();
        std::thread([&] {
            seen.childNiceness = ThreadPriority::thisThreadNiceness();
            seen.childTurn = ThreadPriority::thisThreadTurnMicroseconds();
        }).join();
    }).join();
    return seen;
}

TEST(ThreadPriority, shortTurnsKeepTheNicenessAndStayWithTheThreadThatAsked) {
    const int base = ThreadPriority::thisThreadNiceness();
    for (int niceness : {base, base + 3}) {
        SCOPED_TRACE(niceness);
        const TurnsSeen seen = shortTurnsSeenAt(niceness);
        // A kernel without turns of a thread's own (before Linux 6.12) says none and keeps none.
        if (seen.turn == seen.ordinaryTurn) GTEST_SKIP() << "this kernel gives no thread a turn of its own";
        EXPECT_EQ(seen.turn, 500);
        // Asking for short turns neither raises nor lowers the thread.
        EXPECT_EQ(seen.niceness, niceness);
        // A thread it starts takes the ordinary turn, at the niceness it inherits.
        EXPECT_EQ(seen.childTurn, seen.ordinaryTurn);
        EXPECT_EQ(seen.childNiceness, niceness);
    }
}

} // namespace
} // namespace roza
