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
// enter it. Every function may be called from any thread; each call blocks its thread.

#include <optional>
#include <string>
#include <string_view>

namespace roza::SecretStore {

// Who must reach a secret when no Secret Service answers.
enum class Reach { thisProcess, thisUser };

// The secret's bytes, or nothing when there is none or it cannot be read.
std::optional<std::string> read(std::string_view service, std::string_view account, Reach reach = Reach::thisProcess);
// Stores the bytes under the service and account; the keyring's message when it refused.
std::optional<std::string> write(std::string_view service, std::string_view account, std::string_view secret,
                                 Reach reach = Reach::thisProcess);
// Removes the secret, if there is one.
void erase(std::string_view service, std::string_view account, Reach reach = Reach::thisProcess);

// The file that keeps Reach::thisUser secrets when no Secret Service answers, or none when
// $XDG_RUNTIME_DIR is unset, is no folder of this user's or others may enter it.
std::optional<std::string> runtimeFile();

// True when secrets are kept only in memory for this run (no Secret Service answered).
bool memoryOnly();

} // namespace roza::SecretStore
