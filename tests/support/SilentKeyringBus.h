#pragma once

// A session bus that starts a Secret Service which never takes its name (it only waits for the bus to
// end), as a keyring that hangs or one still starting leaves it. Its files lie in a short folder of
// its own in /tmp, so that the bus's socket path stays within its limit wherever the temporary folder
// is. The bus is run by dbus-run-session around a command (session(), or configFile() for a shell
// line of the test's), which tells the bus to end as the command ends and does not wait for it: the
// folder goes once the bus has taken its socket away, so that no removal meets the bus still at it.

#include "base/Files.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace roza::test {

class SilentKeyringBus {
public:
    SilentKeyringBus() {
        char name[] = "/tmp/roza-keyring-XXXXXX";
        if (!::mkdtemp(name)) return;
        folder_ = name;
        std::filesystem::create_directories(folder_ / "services");
        writeReplacing(folder_ / "services" / "org.freedesktop.secrets.service",
                       "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sh -c 'while dbus-send "
                       "--bus=\"$DBUS_STARTER_ADDRESS\" --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                       "org.freedesktop.DBus.GetId >/dev/null 2>&1; do sleep 0.2; done'\n");
        writeReplacing(configFile(), "<busconfig><type>session</type><listen>unix:tmpdir=" + folder_.string() +
                                         "</listen><auth>EXTERNAL</auth><servicedir>" +
                                         (folder_ / "services").string() +
                                         "</servicedir><limit name=\"service_start_timeout\">300000</limit>"
                                         "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                         "<allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                         "</policy></busconfig>\n");
    }
    ~SilentKeyringBus() {
        if (folder_.empty()) return;
        // A bus that never ends (killed outright) leaves its socket: it goes with the folder after a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (busSocketLeft() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    SilentKeyringBus(const SilentKeyringBus&) = delete;
    SilentKeyringBus& operator=(const SilentKeyringBus&) = delete;

    // The bus's settings, for dbus-run-session's --config-file.
    std::filesystem::path configFile() const { return folder_ / "bus.conf"; }
    // The session a test runs again in: the bus, and the keyring's store, not a file of the test's.
    std::vector<std::string> session() const {
        return {"dbus-run-session", "--config-file=" + configFile().string(), "--", "env", "-u", "ROZA_SECRETS_FILE"};
    }

private:
    // Whether the bus's socket ("dbus-" and a name of the bus's) is still in the folder.
    bool busSocketLeft() const {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end;
             entry.increment(error))
            if (entry->path().filename().string().starts_with("dbus-")) return true;
        return false;
    }

    std::filesystem::path folder_;
};

} // namespace roza::test
