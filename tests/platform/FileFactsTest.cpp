/*
 * Tests the small file system and machine helpers against real files in temporary folders:
 * renaming without replacing, attributes kept with a file, locks on a folder and on a running
 * copy, and facts about the machine and its volumes. Folder gives a test an empty directory and
 * removes it afterwards. The helpers report failure through return values, such as an errno
 * number, false or an empty optional, and the tests check those along with what is left on disk.
 */
#include "base/Environment.h"
#include "base/Files.h"
#include "platform/ExclusiveRename.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FolderLock.h"
#include "platform/InstanceLock.h"
#include "platform/MachineFacts.h"
#include "platform/VolumeFacts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

using namespace roza;
namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path root;
    Folder() {
        static std::atomic<int> counter{0};
        // The process id keeps test runs side by side apart, and the counter keeps folders within
        // one run apart.
        root = fs::temp_directory_path() /
               ("roza-platform-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~Folder() {
        // The error code form does not throw on a failed removal; an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

} // namespace

TEST(ExclusiveRename, MovesButNeverReplaces) {
    Folder folder;
    writeReplacing(folder.root / "a", "a");
    writeReplacing(folder.root / "b", "b");
    // The result is 0 or the errno value. After EEXIST both files still stand, which is why "a"
    // can be moved to "c" next.
    EXPECT_EQ(renameExclusive(folder.root / "a", folder.root / "b"), EEXIST);
    EXPECT_EQ(readFile(folder.root / "b"), "b");
    EXPECT_EQ(renameExclusive(folder.root / "a", folder.root / "c"), 0);
    EXPECT_EQ(readFile(folder.root / "c"), "a");
    EXPECT_FALSE(fs::exists(folder.root / "a"));
    // A folder moves as a whole, with what is inside it.
    fs::create_directories(folder.root / "dir" / "inner");
    EXPECT_EQ(renameExclusive(folder.root / "dir", folder.root / "moved"), 0);
    EXPECT_TRUE(fs::is_directory(folder.root / "moved" / "inner"));
    EXPECT_EQ(renameExclusive(folder.root / "gone", folder.root / "x"), ENOENT);
}

TEST(ExtendedAttributes, KeepValuesWithTheFileOrInASidecar) {
    Folder folder;
    fs::path file = folder.root / "base.json";
    writeReplacing(file, "{}");
    ASSERT_TRUE(ExtendedAttributes::set(file, "com.gantrelle.roza.stamp", "1/2/3.000000004"));
    EXPECT_EQ(ExtendedAttributes::get(file, "com.gantrelle.roza.stamp"), "1/2/3.000000004");
    EXPECT_EQ(ExtendedAttributes::get(file, "com.gantrelle.roza.ids"), std::nullopt);
    ExtendedAttributes::remove(file, "com.gantrelle.roza.stamp");
    EXPECT_EQ(ExtendedAttributes::get(file, "com.gantrelle.roza.stamp"), std::nullopt);

    // Where the file system keeps no attributes the value stands in a sidecar file, read the same way.
    fs::path sidecar = ExtendedAttributes::sidecarFor(file, "com.gantrelle.roza.ids");
    // The sidecar's name is a dot, the file's name, a dot, the attribute's name and ".xattr", so
    // each attribute has its own hidden file beside the original.
    EXPECT_EQ(sidecar, folder.root / ".base.json.com.gantrelle.roza.ids.xattr");
    // Written by hand, so get has to find the value without an attribute on the file itself.
    writeReplacing(sidecar, "ids");
    EXPECT_EQ(ExtendedAttributes::get(file, "com.gantrelle.roza.ids"), "ids");
    ExtendedAttributes::remove(file, "com.gantrelle.roza.ids");
    EXPECT_FALSE(fs::exists(sidecar));
    // A missing file makes set fail; it does not leave a sidecar for a file that is not there.
    EXPECT_FALSE(ExtendedAttributes::set(folder.root / "missing", "x", "y"));
}

TEST(FolderLock, OneHolderAtATime) {
    Folder folder;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                // The constructor waits for its turn, so every one of the 80 rounds must end up
                // with the lock, which is let go at the end of the loop body.
                FolderLock lock(folder.root);
                EXPECT_TRUE(lock.locked());
                // The count includes this thread, so a second holder would make it 2 and show up
                // in the peak.
                int now = ++inside;
                most = std::max(most.load(), now);
                // Staying inside for a moment gives the other threads time to run into the lock.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --inside;
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_FALSE(FolderLock(folder.root / "missing").locked());
}

TEST(InstanceLock, TellsARunningCopyByItsLock) {
    Folder folder;
    // The locks are kept below this folder, so a copy of the program really running cannot change
    // the outcome.
    Environment::StandIn data("XDG_DATA_HOME", folder.root.string());
    EXPECT_FALSE(InstanceLock::isHeld("com.example.flavour"));
    EXPECT_FALSE(fs::exists(folder.root / "com.example.flavour")); // looking makes nothing
    {
        InstanceLock running("com.example.flavour");
        ASSERT_TRUE(running.locked());
        EXPECT_TRUE(InstanceLock::isHeld("com.example.flavour"));
        EXPECT_FALSE(InstanceLock("com.example.flavour").locked()); // a second copy does not get it
        EXPECT_FALSE(InstanceLock::isHeld("com.example.other"));
    }
    // The lock went with its object at the end of the block.
    EXPECT_FALSE(InstanceLock::isHeld("com.example.flavour"));
}

TEST(MachineFacts, TheHardwareIdIsTheMachineId) {
    auto text = readFile("/etc/machine-id");
    if (!text || text->empty()) GTEST_SKIP() << "no machine id here";
    // The file's text usually ends with a line break, which is no part of the id.
    std::string id = *text;
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    EXPECT_EQ(MachineFacts::hardwareId(), id);
}

TEST(VolumeFacts, TheSameVolumeGivesTheSameFacts) {
    Folder folder;
    fs::create_directories(folder.root / "inner");
    VolumeFacts outer = VolumeFacts::of(folder.root);
    VolumeFacts inner = VolumeFacts::of(folder.root / "inner");
    // Both sides are optionals, so this also holds on a volume that gives neither folder a value.
    EXPECT_EQ(outer.uuid, inner.uuid);
    EXPECT_EQ(outer.persistentIds, inner.persistentIds);
    VolumeFacts missing = VolumeFacts::of(folder.root / "missing");
    EXPECT_FALSE(missing.uuid);
    EXPECT_FALSE(missing.persistentIds);
}

TEST(VolumeFacts, NetworkFuseAndOverlayFileSystemsKeepNoFileNumbers) {
    // The verdict depends on the type number alone, so no such volume has to be mounted. The cast
    // on the last number is needed where long has 32 bits: the value does not fit there, and
    // braces refuse a narrowing constant.
    struct Case {
        long type;
        bool keeps;
    } cases[] = {{0xEF53, true},      {0x9123683E, true}, {0x58465342, true},  {0x01021994, true},
                 {0x65735546, false}, {0x6969, false},    {0x794c7630, false}, {static_cast<long>(0xFF534D42), false}};
    for (const Case& test : cases)
        EXPECT_EQ(VolumeFacts::keepsPersistentIds(test.type), test.keeps) << std::hex << test.type;
}
