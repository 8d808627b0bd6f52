// scripts/two-process-case judged on recorded outputs: a stand-in prints what a side printed in a
// real run and ends as that side did.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one run of the driver left: its exit status, its two output streams merged, and the wall
// time taken. A status of -1 means it did not exit normally.
struct Outcome {
    int status = -1;
    std::string output;
    double seconds = 0;
};

// Makes one shell word of any text. A quote inside closes the quoting, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string recorded(const std::string& name) { return std::string(ROZA_TEST_DATA) + "/two-process/" + name; }

Outcome runDriver(const std::vector<std::string>& arguments) {
    const fs::path data(ROZA_TEST_DATA);
    // The scripts folder is found two levels above the test data. A trailing slash in
    // ROZA_TEST_DATA would use up one of the two steps.
    const fs::path driver = data.parent_path().parent_path() / "scripts" / "two-process-case";
    const fs::path log = fs::temp_directory_path() / ("two-process-case-test-" + std::to_string(::getpid()) + ".log");
    std::string command = quoted(driver.string()) + " " + quoted(recorded("standin")) + " synclive";
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    // The order of the redirections matters: standard error is joined to standard output after
    // that points at the log. Input from /dev/null keeps a side from waiting on the terminal.
    command += " >" + quoted(log.string()) + " 2>&1 </dev/null";
    const auto started = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // system() returns a wait status, not an exit code: exit 1 arrives as 256 and has to be
    // unpacked.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(log);
    outcome.output.assign(std::istreambuf_iterator<char>(in), {});
    // The name is the same for each run in this process, so the log is read in full before it
    // goes.
    fs::remove(log);
    return outcome;
}

// Names the recording each side prints. The driver takes --a and --b repeatedly, so tests append
// further settings for a side after these.
std::vector<std::string> sides(const std::string& a, const std::string& b) {
    return {"--a", "STANDIN_OUTPUT=" + recorded(a), "--b", "STANDIN_OUTPUT=" + recorded(b)};
}

// The left list is taken by value, so the caller's list stays unchanged.
std::vector<std::string> operator+(std::vector<std::string> left, const std::vector<std::string>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

} // namespace

TEST(TwoProcessCase, judgesRecordedRuns) {
    // The STANDIN_ settings decide how a side ends. A death by KILL passes when A first printed
    // the text given to --restart-after-kill, and A is then started again with the STANDIN_AGAIN
    // recording. Where synclive-a.txt lacks that text, the same signal gives status 1. --checks
    // compares the number of ticked lines: A prints 3, so 4 expected is a failure.
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* says;
    } cases[] = {
        {"both pass with the checks A's scenario fixes",
         sides("synclive-a.txt", "synclive-b.txt") + std::vector<std::string>{"--checks", "3"}, 0,
         "A| ✓ synclive: nothing doubled"},
        {"fewer checks than fixed",
         sides("synclive-a.txt", "synclive-b.txt") + std::vector<std::string>{"--checks", "4"}, 1,
         "A printed 3 \"✓\" lines, 4 expected"},
        {"A lost a reply and exits 1",
         sides("synclive-a-lost.txt", "synclive-b.txt") +
             std::vector<std::string>{"--checks", "2", "--a", "STANDIN_EXIT=1"},
         1, "A exited with 1"},
        {"B fails", sides("synclive-a.txt", "synclive-b.txt") + std::vector<std::string>{"--b", "STANDIN_EXIT=1"}, 1,
         "B exited with 1"},
        {"a signal nobody asked for",
         sides("synclive-a.txt", "synclive-b.txt") + std::vector<std::string>{"--b", "STANDIN_SIGNAL=KILL"}, 1,
         "B died of signal 9"},
        {"a kill A asked for: started again",
         sides("synclive-a-killed.txt", "synclive-b.txt") +
             std::vector<std::string>{"--checks", "3", "--a", "STANDIN_SIGNAL=KILL", "--a",
                                      "STANDIN_AGAIN=" + recorded("synclive-a-again.txt"), "--restart-after-kill",
                                      "killing this process half way", "--expect-a", "started again with 8"},
         0, "A killed itself as it said it would; starting it again"},
        {"A killed without saying so",
         sides("synclive-a.txt", "synclive-b.txt") + std::vector<std::string>{"--a", "STANDIN_SIGNAL=KILL",
                                                                              "--restart-after-kill",
                                                                              "killing this process half way"},
         1, "A died of signal 9"},
        {"a line A never printed",
         sides("synclive-a.txt", "synclive-b.txt") + std::vector<std::string>{"--expect-a", "started again"}, 1,
         "A printed no line holding: started again"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = runDriver(c.arguments);
        // The driver's whole output goes into the failure message, since the log file is already
        // gone.
        EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.says), std::string::npos) << c.name << "\n" << outcome.output;
    }
}

TEST(TwoProcessCase, saysNothingOfASideItReapsAfterAKillItAskedFor) {
    // Bash notes a reaped side wherever it notices the end, so a few runs give it the chance.
    for (int run = 0; run < 6; ++run) {
        const Outcome outcome =
            runDriver(sides("synclive-a-killed.txt", "synclive-b.txt") +
                      std::vector<std::string>{"--checks", "3", "--a", "STANDIN_SIGNAL=KILL", "--a",
                                               "STANDIN_AGAIN=" + recorded("synclive-a-again.txt"),
                                               "--restart-after-kill", "killing this process half way"});
        // The run must succeed as well, or the absence of the word below would prove little.
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        // The search is for Bash's own notice, with a capital K. The driver's line "A killed
        // itself" doesn't match it.
        EXPECT_EQ(outcome.output.find("Killed"), std::string::npos) << outcome.output;
    }
}

// B would sleep for 60 seconds against a limit of 2, so a run shorter than 60 proves that B was
// ended and not waited for.
TEST(TwoProcessCase, endsBothAtItsTimeout) {
    const Outcome outcome = runDriver(sides("synclive-a.txt", "synclive-b.txt") +
                                      std::vector<std::string>{"--b", "STANDIN_SLEEP=60", "--timeout", "2"});
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("still running after 2 s"), std::string::npos) << outcome.output;
    EXPECT_LT(outcome.seconds, 60) << "B's minute of waiting was waited out";
}

TEST(TwoProcessCase, stopsTheAnswererWhenTheAskerSaysSoAndContinuesIt) {
    // A's recording holds the text that triggers the stop. B sleeps 3 seconds so that it is still
    // running when the stop comes, and it is continued after 1.
    const Outcome outcome = runDriver(sides("twomac-ask.txt", "synclive-b.txt") +
                                      std::vector<std::string>{"--b", "STANDIN_SLEEP=3", "--stop-b-on",
                                                               "put the other Mac to sleep now", "--stop-for", "1"});
    // Being stopped and continued is not held against B.
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("B stopped for 1 s"), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find("B continued"), std::string::npos) << outcome.output;
}

TEST(TwoProcessCase, endsTheAnswererOnceTheAskerIsDoneAndStillReadsItsLines) {
    // B is still sleeping when A finishes, so the driver ends it. That forced end is no failure in
    // itself; B's printed lines decide. In the second case a recording with a failed check is
    // played as B's, and the status becomes 1.
    const struct {
        const char* name;
        const char* answerer;
        int status;
        const char* says;
    } cases[] = {
        {"an answerer with nothing left to answer", "synclive-b.txt", 0, "A is done; B ended"},
        {"an answerer that printed a failed check", "synclive-a-lost.txt", 1, "B printed a \"✗\" line"},
    };
    for (const auto& c : cases) {
        const Outcome outcome =
            runDriver(sides("synclive-a.txt", c.answerer) +
                      std::vector<std::string>{"--checks", "3", "--b", "STANDIN_SLEEP=60", "--end-b-after-a"});
        EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.output;
        EXPECT_NE(outcome.output.find(c.says), std::string::npos) << c.name << "\n" << outcome.output;
        // Repeated for the second case, whose own expected text is a different line.
        EXPECT_NE(outcome.output.find("A is done; B ended"), std::string::npos) << c.name << "\n" << outcome.output;
        EXPECT_LT(outcome.seconds, 60) << c.name << ": B's minute of waiting was waited out";
    }
}
