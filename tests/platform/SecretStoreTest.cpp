#include "platform/SecretStore.h"

#include "base/Files.h"

#include <gtest/gtest.h>

#include "support/ShortFolder.h"
#include "support/SilentKeyringBus.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

using namespace roza;

// The store decides once a run where secrets go, so each case runs this program again in a session
// of its own: one with a session bus and a keyring daemon started for it, one with no bus at all.
// The halves that run inside those sessions are disabled in the normal run.

namespace {

constexpr const char* kService = "co.pembrosk.roza.test";

class SecretStoreSession : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
    }
    // The run's keyring daemon may still be taking its own files away as it ends, which fails a
    // removal that meets one of them gone: the removal is tried again until nothing is left.
    void TearDown() override {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::error_code error;
        while (fs::remove_all(home, error), error && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(error) << "the test's home stays: " << error.message();
        fs::remove(log, error);
    }

    // Runs `test` of this program under `prefix` (a command that ends by running what follows it) in
    // a fresh home, away from the user's own keyring and display; gives its exit status.
    int runChild(const std::string& prefix, const std::string& test) const {
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::string command = "env -u ROZA_SECRETS_FILE -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS"
                                    " HOME='" +
                                    home.string() + "' XDG_DATA_HOME='" + (home / "data").string() +
                                    "' XDG_RUNTIME_DIR='" + (home / "run").string() + "' " + prefix + " '" + self +
                                    "' --gtest_also_run_disabled_tests --gtest_brief=1 --gtest_filter='" + test +
                                    "' >'" + log.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code != 0) ADD_FAILURE() << readFile(log).value_or("(no output)");
        return code;
    }

    // Short enough a path for the sockets of the child's session bus and keyring, whatever the
    // temporary folder.
    ShortFolder place;
    fs::path home = place / "home";
    fs::path log = place / "child.log"; // what the child said, outside its home
};

} // namespace

TEST_F(SecretStoreSession, keepsSecretsInARealSecretService) {
    // The daemon unlocks (making it) a login keyring of this throw-away home with a password from
    // its input, then the test runs on the same bus.
    const std::string session = "dbus-run-session -- sh -c 'printf roza-test | gnome-keyring-daemon --unlock "
                                "--components=secrets >/dev/null 2>&1; exec \"$0\" \"$@\"'";
    EXPECT_EQ(runChild(session, "SecretStoreOnBus.DISABLED_keyring"), 0);
}

TEST_F(SecretStoreSession, keepsSecretsOnlyInMemoryWhenNoServiceAnswers) {
    const std::string noBus = "DBUS_SESSION_BUS_ADDRESS='unix:path=" + (home / "run" / "no-bus").string() + "'";
    EXPECT_EQ(runChild(noBus, "SecretStoreOnBus.DISABLED_memory"), 0);
    bool wrote = false;
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file()) wrote = true;
    EXPECT_FALSE(wrote) << "nothing is written when no keyring answers";
}

// A keyring that hangs or one still starting: its name is never taken on the bus.
TEST_F(SecretStoreSession, aKeyringThatNeverAnswersIsNeitherReplacedNorWrittenAsSaved) {
    const test::SilentKeyringBus bus;
    EXPECT_EQ(runChild("dbus-run-session --config-file='" + bus.configFile().string() + "' --",
                       "SecretStoreOnBus.DISABLED_silent"),
              0);
}

TEST(SecretStoreOnBus, DISABLED_keyring) {
    ASSERT_FALSE(SecretStore::memoryOnly());
    EXPECT_EQ(SecretStore::write(kService, "api-key-a", "first"), std::nullopt);
    EXPECT_EQ(SecretStore::read(kService, "api-key-a"), "first");
    EXPECT_EQ(SecretStore::write(kService, "api-key-a", "second"), std::nullopt) << "an update of the same item";
    EXPECT_EQ(SecretStore::read(kService, "api-key-a"), "second");
    EXPECT_EQ(SecretStore::write(kService, "api-key-b", std::string("\xFF\0b", 3)), std::nullopt);
    EXPECT_EQ(SecretStore::read(kService, "api-key-b"), std::string("\xFF\0b", 3)) << "bytes come back as stored";
    EXPECT_EQ(SecretStore::read("co.pembrosk.roza.other", "api-key-a"), std::nullopt) << "services are apart";
    SecretStore::erase(kService, "api-key-a");
    SecretStore::erase(kService, "api-key-a");
    EXPECT_EQ(SecretStore::read(kService, "api-key-a"), std::nullopt);
    EXPECT_EQ(SecretStore::read(kService, "api-key-b"), std::string("\xFF\0b", 3));
}

TEST(SecretStoreOnBus, DISABLED_silent) {
    const SecretStore::Lookup first = SecretStore::lookup(kService, "api-key-a");
    EXPECT_FALSE(first.answered) << "D-Bus gave up waiting: nothing is known of the key";
    EXPECT_EQ(first.secret, std::nullopt);
    EXPECT_FALSE(SecretStore::memoryOnly()) << "a silent keyring is not taken for none";
    // Silent now: what follows is not asked of it again, so it comes at once, far within D-Bus's 25 s.
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(SecretStore::write(kService, "api-key-a", "first"), std::string(SecretStore::kNoAnswer))
        << "a write the keyring never took is said so";
    EXPECT_FALSE(SecretStore::lookup(kService, "api-key-a").answered) << "nor kept anywhere else";
    SecretStore::erase(kService, "api-key-a");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
}

TEST(SecretStoreOnBus, DISABLED_memory) {
    ASSERT_TRUE(SecretStore::memoryOnly());
    EXPECT_EQ(SecretStore::read(kService, "api-key-a"), std::nullopt);
    EXPECT_EQ(SecretStore::write(kService, "api-key-a", "first"), std::nullopt);
    EXPECT_EQ(SecretStore::read(kService, "api-key-a"), "first");
    SecretStore::erase(kService, "api-key-a");
    EXPECT_EQ(SecretStore::read(kService, "api-key-a"), std::nullopt);
}
