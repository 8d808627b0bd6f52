#pragma once

// Secrets kept for the user (access keys of services), each under a service name and an account
// name, in the desktop's keyring: an item of the Secret Service (libsecret) with the attributes
// "service" and "account". Writing updates the item or adds it; erasing ignores its outcome.
//
// When ROZA_SECRETS_FILE names a file, that file is the store instead (mode 0600, written whole),
// for checks. When no Secret Service answers, secrets live in this process's memory for the run and
// `memoryOnly` says so, so the settings can tell the user the key will not be kept; nothing is ever
// written in the clear. A secret that this user's other processes must reach too (Reach::thisUser)
// goes instead in the mode-0600 file "roza-secrets.json" in $XDG_RUNTIME_DIR (the user's own
// memory-backed folder, mode 0700, gone at logout), when that folder is there and only the user can
// enter it. Every function but `aside` may be called from any thread; each call blocks its thread
// (for kProbePatience when the keyring does not answer, or as long as the person takes over the
// keyring's own prompt), so the main thread calls none of them: it hands its keyring work to `aside`.
//
// A keyring that lets a question go unanswered (a Secret Service that hangs, or one the bus is still
// starting) is silent: no store is chosen instead, and for the next kSilentSeconds every keyring call
// answers at once that the keyring did not answer, so work queued behind it does not wait again.

#include "base/MainActor.h"
#include "base/MainTimer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace roza::SecretStore {

// Who must reach a secret when no Secret Service answers.
enum class Reach { thisProcess, thisUser };

// What a read found: the secret's bytes, or none; `answered` is false when the keyring said nothing
// in time (or refused to read), so the secret's absence is not known.
struct Lookup {
    std::optional<std::string> secret;
    bool answered = true;
};
Lookup lookup(std::string_view service, std::string_view account, Reach reach = Reach::thisProcess);

// The secret's bytes, or nothing when there is none or it cannot be read.
std::optional<std::string> read(std::string_view service, std::string_view account, Reach reach = Reach::thisProcess);
// Stores the bytes under the service and account; the keyring's message when it refused or did not
// answer (kNoAnswer).
std::optional<std::string> write(std::string_view service, std::string_view account, std::string_view secret,
                                 Reach reach = Reach::thisProcess);
// Removes the secret, if there is one.
void erase(std::string_view service, std::string_view account, Reach reach = Reach::thisProcess);

// The file that keeps Reach::thisUser secrets when no Secret Service answers, or none when
// $XDG_RUNTIME_DIR is unset, is no folder of this user's or others may enter it.
std::optional<std::string> runtimeFile();

// True when secrets are kept only in memory for this run (no Secret Service answered).
bool memoryOnly();

// A write's message when the keyring did not answer.
inline constexpr std::string_view kNoAnswer = "The keyring didn't answer, so nothing was saved.";
// How long a keyring that left a question unanswered is taken for silent.
inline constexpr std::chrono::seconds kSilentSeconds{30};
// How long a call waits for a keyring to show it is there (a question it answers at once) before the
// keyring is taken for silent: no call waits D-Bus's 25 s on a keyring that hangs or is still starting.
inline constexpr std::chrono::seconds kProbePatience{3};
// How long the window waits for a keyring answer before it says it has none yet.
inline constexpr std::chrono::milliseconds kPatience{1500};

// Runs `work` on the keyring's own worker thread (one, so a silent keyring holds no pool's workers
// and the window's calls keep their order).
void runAside(std::function<void()> work);

// The main thread's way to the keyring: `work` (calls of this store, or of what reads and writes
// through it) runs aside and `answered` hears its result on the main actor. When no result has come
// within kPatience, `late` runs first, on the main actor, so the window can say so; `answered` still
// comes once the keyring answers.
template <class Result>
void aside(std::function<Result()> work, std::function<void(Result)> answered, std::function<void()> late = {}) {
    auto done = std::make_shared<bool>(false); // main actor's
    if (late)
        MainTimer::after(kPatience, [done, late = std::move(late)] {
            if (!*done) late();
        });
    runAside([work = std::move(work), answered = std::move(answered), done]() mutable {
        auto result = std::make_shared<Result>(work());
        MainActor::post([result, answered = std::move(answered), done] {
            *done = true;
            answered(std::move(*result));
        });
    });
}

} // namespace roza::SecretStore
