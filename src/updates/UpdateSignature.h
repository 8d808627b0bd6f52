#pragma once

// Checking an update archive against its Minisign signature: an Ed25519 signature over the archive
// (or over its BLAKE2b-512 digest when the signature is "prehashed"), plus the global signature
// over that signature and its trusted comment. On top of Minisign, the trusted comment must name the
// archive of exactly the offered version, so an old, correctly signed archive cannot pass for a
// newer release.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roza {

using Blake2b512 = std::array<std::uint8_t, 64>;

// BLAKE2b with a 64-byte digest, no key (RFC 7693), over the bytes in one pass.
Blake2b512 blake2b512(std::string_view bytes);

namespace Minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> keyID{};
    std::array<std::uint8_t, 32> key{};
    bool operator==(const PublicKey&) const = default;

    // The text of a public key file: "untrusted comment:" lines, then the Base64 of "Ed", the key
    // id and the key. None for anything else.
    static std::optional<PublicKey> parse(std::string_view text);
};

struct Signature {
    bool prehashed = false; // "ED": it covers the file's BLAKE2b-512 digest; "Ed": the file itself
    std::array<std::uint8_t, 8> keyID{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;
    std::array<std::uint8_t, 64> globalSignature{};

    // A release's signature text: the Base64 of a whole signature file (four LF-ended lines of UTF-8
    // text).
    static std::optional<Signature> parse(std::string_view base64Text);
    // The text of a signature file itself.
    static std::optional<Signature> parseFile(std::string_view fileText);
};

// True when the signature, made with `key`, covers the bytes and its trusted comment.
bool verify(std::string_view bytes, const Signature& signature, const PublicKey& key);

// True when the first "file:" part of the trusted comment ends with "-<version>.app.tar.gz".
bool namesVersion(std::string_view version, std::string_view trustedComment);

// The built-in update-signing key: the Base64 of its public key file's text.
const std::string& builtInKeyText();
// The key a Base64 key text holds; none when it does not decode to UTF-8 text or does not read.
std::optional<PublicKey> keyFromBase64(std::string_view base64Text);

} // namespace Minisign

} // namespace roza
