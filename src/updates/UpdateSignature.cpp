/*
 * Turns Minisign key and signature texts into fixed-size values and checks bytes against them with
 * libsodium. A key text goes through keyFromBase64 to PublicKey::parse, a signature text through
 * Signature::parse to parseFile, and the two results meet in verify. Parsing judges form alone, so
 * a parsed signature proves nothing until verify has returned true. The same holds for the trusted
 * comment that namesVersion reads: it is plain text until the global signature over it has been
 * checked.
 */
#include "updates/UpdateSignature.h"

#include "base/Digest.h"
#include "base/Text.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace roza {

#ifndef ROZA_UPDATE_PUBKEY
#define ROZA_UPDATE_PUBKEY ""
#endif

Blake2b512 blake2b512(std::string_view bytes) {
    Blake2b512 digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    return digest;
}

namespace Minisign {

namespace {

// The views point into `text`, which must outlive them. With keepEmpty a closing LF yields one
// last empty line: "a\n" gives "a" and "". A CR stays part of its line.
std::vector<std::string_view> splitLines(std::string_view text, bool keepEmpty) {
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto end = text.find('\n', at);
        const auto line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (keepEmpty || !line.empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    return lines;
}

std::string_view trimmedSpacesAndTabs(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// No bounds check: `from` must hold at least `at` + N bytes, so callers compare the exact decoded
// size first.
template <std::size_t N> void copyInto(std::array<std::uint8_t, N>& into, const std::string& from, std::size_t at) {
    std::memcpy(into.data(), from.data() + at, N);
}

bool ed25519Verifies(const std::uint8_t* signature, std::string_view message, const std::uint8_t* key) {
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key) == 0;
}

constexpr std::string_view kTrusted = "trusted comment: ";

} // namespace

std::optional<PublicKey> PublicKey::parse(std::string_view text) {
    for (const std::string_view line : splitLines(text, false)) {
        if (line.starts_with("untrusted comment:")) continue;
        const auto bytes = base64Decode(trimmedSpacesAndTabs(line));
        // 42 bytes are the 2-byte tag, the 8-byte key id and the 32-byte key. The first line that
        // is neither empty nor a comment decides: when it does not fit, later lines are not tried.
        if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0) return std::nullopt;
        PublicKey key;
        copyInto(key.keyID, *bytes, 2);
        copyInto(key.key, *bytes, 10);
        return key;
    }
    return std::nullopt;
}

std::optional<Signature> Signature::parse(std::string_view base64Text) {
    // The decoded file is read as text: bytes that are not UTF-8 are no signature file.
    const auto file = base64Decode(base64Text);
    if (!file || !isValidUtf8(*file)) return std::nullopt;
    return parseFile(*file);
}

std::optional<Signature> Signature::parseFile(std::string_view fileText) {
    const auto lines = splitLines(fileText, true);
    if (lines.size() <= 3 || !lines[2].starts_with(kTrusted)) return std::nullopt;
    const auto signatureLine = base64Decode(lines[1]);
    const auto globalLine = base64Decode(lines[3]);
    if (!signatureLine || signatureLine->size() != 74 || !globalLine || globalLine->size() != 64) return std::nullopt;
    Signature signature;
    // The tags differ only in case, and the choice decides what verify feeds to Ed25519: "ED" the
    // 64-byte digest, "Ed" the bytes themselves.
    if (signatureLine->compare(0, 2, "ED") == 0)
        signature.prehashed = true;
    else if (signatureLine->compare(0, 2, "Ed") != 0)
        return std::nullopt;
    copyInto(signature.keyID, *signatureLine, 2);
    copyInto(signature.signature, *signatureLine, 10);
    signature.trustedComment = std::string(lines[2].substr(kTrusted.size()));
    copyInto(signature.globalSignature, *globalLine, 0);
    return signature;
}

bool verify(std::string_view bytes, const Signature& signature, const PublicKey& key) {
    if (signature.keyID != key.keyID) return false;
    if (signature.prehashed) {
        const Blake2b512 digest = blake2b512(bytes);
        const std::string_view message(reinterpret_cast<const char*>(digest.data()), digest.size());
        if (!ed25519Verifies(signature.signature.data(), message, key.key.data())) return false;
    } else if (!ed25519Verifies(signature.signature.data(), bytes, key.key.data())) {
        return false;
    }
    // The global signature covers the 64 raw signature bytes followed by the comment without its
    // "trusted comment: " prefix, which is why parseFile cuts exactly that prefix off.
    std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
    global += signature.trustedComment;
    return ed25519Verifies(signature.globalSignature.data(), global, key.key.data());
}

bool namesVersion(std::string_view version, std::string_view trustedComment) {
    std::size_t at = 0;
    while (at <= trustedComment.size()) {
        const auto tab = trustedComment.find('\t', at);
        const auto part = trimmedSpacesAndTabs(
            trustedComment.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (part.starts_with("file:")) {
            // The leading dash keeps a longer number from matching: version "1.2.0" accepts
            // "App-1.2.0.app.tar.gz" but not "App-11.2.0.app.tar.gz". The first "file:" part
            // settles the answer, even when a later one would match.
            const std::string wanted = "-" + std::string(version) + ".app.tar.gz";
            return part.substr(5).ends_with(wanted);
        }
        if (tab == std::string_view::npos) break;
        at = tab + 1;
    }
    return false;
}

const std::string& builtInKeyText() {
    static const std::string text = ROZA_UPDATE_PUBKEY;
    return text;
}

std::optional<PublicKey> keyFromBase64(std::string_view base64Text) {
    const auto file = base64Decode(trimmedSpacesAndTabs(base64Text));
    if (!file || !isValidUtf8(*file)) return std::nullopt;
    return PublicKey::parse(*file);
}

} // namespace Minisign

} // namespace roza
