#pragma once

// A real WebDAV server for tests: Apache httpd with mod_dav and mod_dav_fs behind basic auth, on a
// free port of 127.0.0.1, serving the collection "store/" of a throw-away folder. Its one user has a
// random password made for this server. Run as root, httpd serves as "nobody", and the folder is given
// to it. Stopped by its PID; `stop` and `start` again keep the port and the files.

#include "base/Digest.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace roza::test {

class WebDavServer {
public:
    static constexpr const char* kHttpd = "/usr/sbin/apache2";
    static constexpr const char* kModules = "/usr/lib/apache2/modules";

    explicit WebDavServer(std::string userName = "roza") : user(std::move(userName)) {
        password = uuidString();
        std::filesystem::create_directories(folder / "data" / "store");
        std::filesystem::create_directories(folder / "run");
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
        if (!writeUsers()) return;
        for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
            port = freePort();
            writeConfig();
            start();
        }
    }
    ~WebDavServer() {
        stop();
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    WebDavServer(const WebDavServer&) = delete;
    WebDavServer& operator=(const WebDavServer&) = delete;

    // The collection's address, ending in "/".
    std::string address() const { return "http://127.0.0.1:" + std::to_string(port) + "/store/"; }
    // Where the collection's files are on disk.
    std::filesystem::path files() const { return folder / "data" / "store"; }
    bool running() const { return pid > 0 && ::kill(pid, 0) == 0; }

    // Starts httpd and waits until it answers; false when it did not.
    bool start() {
        if (running()) return true;
        const std::string command = std::string(kHttpd) + " -f '" + (folder / "httpd.conf").string() + "' -k start";
        if (std::system(command.c_str()) != 0) return false;
        for (int i = 0; i < 2400; ++i) {
            if (answers() && readPid()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    // Stops httpd by its PID and waits until it is gone.
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 400 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        pid = 0;
        std::error_code error;
        std::filesystem::remove(folder / "run" / "httpd.pid", error);
    }

    std::string user;
    std::string password;
    int port = 0;

private:
    static int freePort() {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return ntohs(address.sin_port);
    }

    bool answers() const {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(probe);
        return connected;
    }

    bool readPid() {
        std::ifstream in(folder / "run" / "httpd.pid");
        long value = 0;
        if (!(in >> value) || value <= 0) return false;
        pid = static_cast<pid_t>(value);
        return true;
    }

    // The password goes to htpasswd on its standard input, never on a command line.
    bool writeUsers() const {
        const std::string command = "htpasswd -i -c '" + (folder / "users").string() + "' '" + user + "' 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "w");
        if (!pipe) return false;
        std::fputs(password.c_str(), pipe);
        return ::pclose(pipe) == 0;
    }

    void writeConfig() const {
        const std::string root = folder.string();
        std::string serveAs;
        if (::geteuid() == 0) {
            // httpd refuses to serve as root: the folders it writes go to "nobody".
            if (const passwd* nobody = ::getpwnam("nobody")) {
                serveAs =
                    "User #" + std::to_string(nobody->pw_uid) + "\nGroup #" + std::to_string(nobody->pw_gid) + "\n";
                for (const auto& path : {folder / "data", folder / "data" / "store", folder / "run"})
                    if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return;
            }
        }
        const std::string modules = kModules;
        std::ofstream out(folder / "httpd.conf");
        out << "ServerRoot \"" << root << "\"\n"
            << "Listen 127.0.0.1:" << port << "\n"
            << "ServerName 127.0.0.1\n"
            << "PidFile \"" << root << "/run/httpd.pid\"\n"
            << "ErrorLog \"" << root << "/run/error.log\"\n"
            << "LogLevel warn\n"
            << serveAs;
        for (const char* module :
             {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic", "dav", "dav_fs"})
            out << "LoadModule " << module << "_module " << modules << "/mod_" << module << ".so\n";
        out << "StartServers 1\nServerLimit 1\nThreadsPerChild 16\nMaxRequestWorkers 16\n"
            << "DavLockDB \"" << root << "/run/DavLock\"\n"
            << "DocumentRoot \"" << root << "/data\"\n"
            << "<Directory \"" << root << "/data\">\n"
            << "  Dav On\n  AuthType Basic\n  AuthName \"roza test store\"\n"
            << "  AuthUserFile \"" << root << "/users\"\n  Require valid-user\n</Directory>\n";
    }

    // Run as root, in /tmp, where "nobody" reaches it whatever the temporary folder is (one inside a
    // home it cannot).
    std::filesystem::path folder =
        (::geteuid() == 0 ? std::filesystem::path("/tmp") : std::filesystem::temp_directory_path()) /
        ("roza-webdav-" + uuidString());
    pid_t pid = 0;
};

} // namespace roza::test
