#pragma once

// A loopback host of update feeds and release archives for tests of the updater and of the views
// over it: a throw-away folder, a signing key the test holds, gzip'd tars made with the system's tar,
// and answers a test sets by path. Header-only: for the programs that link the updater.

#include "base/Digest.h"
#include "base/Files.h"
#include "platform/ChildTool.h"
#include "support/MinisignSigner.h"
#include "support/TestHttpServer.h"
#include "updates/Updater.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace roza::test {

class ReleaseHost {
public:
    ReleaseHost() { std::filesystem::create_directories(folder_ / "make"); }
    ~ReleaseHost() {
        server_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ReleaseHost(const ReleaseHost&) = delete;
    ReleaseHost& operator=(const ReleaseHost&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // The server, started on first use.
    TestHttpServer& server() {
        if (!server_)
            server_ = std::make_unique<TestHttpServer>([this](const HttpExchange& exchange) {
                std::lock_guard guard(lock_);
                const auto found = replies_.find(exchange.target);
                return found == replies_.end() ? HttpReply{404, {}, "no such file"} : found->second;
            });
        return *server_;
    }
    void serve(const std::string& path, HttpReply reply) {
        std::lock_guard guard(lock_);
        replies_[path] = std::move(reply);
    }
    // How many requests reached `path` so far.
    std::size_t requests(const std::string& path) const {
        if (!server_) return 0;
        std::size_t count = 0;
        for (const auto& exchange : server_->received()) count += exchange.target == path;
        return count;
    }

    // A gzip'd tar of the given members (name, content); a name beginning "../" keeps it.
    std::string archive(const std::vector<std::pair<std::string, std::string>>& members) {
        const std::filesystem::path made = folder_ / "make" / (uuidString() + ".tar.gz");
        std::vector<std::string> arguments = {"-czf", made.string(), "-C", (folder_ / "make").string(), "-P"};
        for (const auto& [name, content] : members) {
            std::string plain = name;
            const bool climbs = plain.starts_with("../");
            if (climbs) plain = plain.substr(3);
            writeFresh(folder_ / "make" / plain, content);
            if (climbs) arguments.push_back("--transform=s,^" + plain + "$,../" + plain + ",");
            arguments.push_back(plain);
        }
        EXPECT_TRUE(runQuietTool("/usr/bin/tar", arguments, 30.0));
        return *readFile(made);
    }
    static std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
        return R"({"version":")" + version + R"(","platforms":{")" + UpdateFeed::platformMember() + R"(":{"url":")" +
               url + R"(","signature":")" + signature + R"("}}})";
    }
    // Serves a feed at `feedPath` offering `version`, whose archive (one package) is served at
    // `archivePath` as `reply` says (its body is the archive, signed for that version). Gives the
    // feed's address.
    std::string offer(const std::string& version, const std::string& feedPath = "/stable-tauri.json",
                      const std::string& archivePath = "/Roza.app.tar.gz", HttpReply reply = {}) {
        reply.body = archive({{"roza_" + version + "_amd64.deb", "deb"}});
        const std::string signature = signer.signatureText(reply.body, MinisignSigner::commentFor(version));
        serve(archivePath, std::move(reply));
        serve(feedPath, HttpReply{200, {}, manifest(version, server().url(archivePath), signature)});
        return server().url(feedPath);
    }

    // The updater's setup over this host's key and folder, this version installed, these feeds.
    UpdaterSetup setup(std::string installed, std::vector<std::string> feeds) const {
        UpdaterSetup made;
        made.installedVersion = std::move(installed);
        made.feeds = [feeds](UpdateTrack) { return feeds; };
        made.keyText = signer.publicKeyText();
        made.workRoot = folder_ / "work";
        return made;
    }

    MinisignSigner signer;

private:
    std::filesystem::path folder_ = std::filesystem::temp_directory_path() / ("roza-updater-" + uuidString());
    mutable std::mutex lock_;
    std::map<std::string, HttpReply> replies_; // by path
    std::unique_ptr<TestHttpServer> server_;
};

} // namespace roza::test
