/*
 * Checks how a refused folder listing is told apart from other failures, and which paths yield an
 * account name. Refusals are made real by a system-call filter in a forked child, since such a
 * filter cannot be taken off again and would hinder the tests that follow. The child reports
 * through its exit status, which the parent compares.
 */
#include "platform/GoogleDrive.h"
#include "library/MacPrivacy.h"

#include <gtest/gtest.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>

using namespace roza;

namespace {

// Runs `body` in a child process in which opening any folder fails with `error`, the way a system
// guard refuses it, and gives the child's exit status.
template <class Body> int withFoldersRefused(int error, Body body) {
    pid_t child = fork();
    if (child == 0) {
        // Loads the call number, then the flags of openat. A call other than openat jumps 3 ahead
        // to the last statement and is allowed; an openat without O_DIRECTORY jumps 1 ahead to the
        // same place. Only an openat with that flag falls through to the error, so plain files
        // still open.
        struct sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_DIRECTORY, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
        // Without this promise the kernel lets only a privileged process install a filter.
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(100);
        if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) _exit(101);
        // _exit skips the exit handlers and buffered output inherited from the parent. The body's
        // result must stay clear of 100 and 101.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(GoogleDrive, ListingAccessIsRefusedOnlyForOperationNotPermitted) {
    auto folder = std::filesystem::temp_directory_path();
    EXPECT_EQ(GoogleDrive::listingAccess(folder), GoogleDrive::Access::allowed);
    EXPECT_EQ(GoogleDrive::listingAccess(folder / "no such folder here"), GoogleDrive::Access::allowed);

    struct Case {
        int error;
        GoogleDrive::Access access;
        bool refused;
    } cases[] = {
        {EPERM, GoogleDrive::Access::refused, true},
        {EACCES, GoogleDrive::Access::allowed, false},
        {EIO, GoogleDrive::Access::allowed, false},
    };
    for (const Case& c : cases) {
        int status = withFoldersRefused(c.error, [&] {
            // A failed expectation in the child would not reach the parent's test result, so each
            // check sets its own bit: a status of 5 means the first and third failed.
            int code = 0;
            if (GoogleDrive::listingAccess(folder) != c.access) code |= 1;
            if (MacPrivacy::isFolderRefused(folder) != c.refused) code |= 2;
            // A file or a missing folder is never refused.
            if (MacPrivacy::isFolderRefused(folder / "no such folder here")) code |= 4;
            return code;
        });
        // 100 and 101: the kernel offers no system-call filter here, so no guard can be stood in for.
        if (status == 100 || status == 101) GTEST_SKIP() << "no seccomp filters on this machine";
        EXPECT_EQ(status, 0) << "errno " << c.error;
    }
}

TEST(GoogleDriveAccount, OnlyTheMyDriveFolderOfAnAccount) {
    const std::filesystem::path home = "/home/u";
    const std::filesystem::path storage = home / "Library/CloudStorage";
    EXPECT_EQ(GoogleDrive::account(storage / "GoogleDrive-studio/My Drive", home), "studio");
    EXPECT_EQ(GoogleDrive::account(storage / "GoogleDrive-studio/My Drive/Work", home), std::nullopt);
    EXPECT_EQ(GoogleDrive::account(storage / "GoogleDrive-studio", home), std::nullopt);
    // An empty name after the dash is no account.
    EXPECT_EQ(GoogleDrive::account(storage / "GoogleDrive-/My Drive", home), std::nullopt);
    EXPECT_EQ(GoogleDrive::account(home / "Documents", home), std::nullopt);
    EXPECT_FALSE(GoogleDrive::installedCheck()());
}
