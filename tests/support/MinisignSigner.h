#pragma once

// Minisign key pairs and signatures made on the spot with libsodium, for tests and benchmarks that
// need archives signed by a key they hold (the secret never leaves the process).

#include "base/Digest.h"
#include "updates/UpdateSignature.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace roza::test {

class MinisignSigner {
public:
    MinisignSigner() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(publicKey_.data(), secretKey_.data());
        randombytes_buf(keyID_.data(), keyID_.size());
    }

    // The text of the public key file.
    std::string publicKeyFile() const {
        std::string raw = "Ed";
        raw.append(reinterpret_cast<const char*>(keyID_.data()), keyID_.size());
        raw.append(reinterpret_cast<const char*>(publicKey_.data()), publicKey_.size());
        return "untrusted comment: minisign public key\n" + base64Encode(raw) + "\n";
    }
    // The Base64 of that file, as the updater holds its key.
    std::string publicKeyText() const { return base64Encode(publicKeyFile()); }

    // The text of a signature file over `bytes` with the trusted comment; `algorithm` "ED" signs the
    // BLAKE2b-512 digest, "Ed" the bytes.
    std::string signatureFile(std::string_view bytes, std::string_view trustedComment,
                              std::string_view algorithm = "ED") const {
        std::string message(bytes);
        if (algorithm == "ED") {
            const Blake2b512 digest = blake2b512(bytes);
            message.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
        }
        std::array<std::uint8_t, 64> signature{};
        sign(signature, message);
        std::string line(algorithm);
        line.append(reinterpret_cast<const char*>(keyID_.data()), keyID_.size());
        line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
        std::string global(reinterpret_cast<const char*>(signature.data()), signature.size());
        global += trustedComment;
        std::array<std::uint8_t, 64> globalSignature{};
        sign(globalSignature, global);
        return "untrusted comment: signature from a test key\n" + base64Encode(line) +
               "\ntrusted comment: " + std::string(trustedComment) + "\n" +
               base64Encode(std::string_view(reinterpret_cast<const char*>(globalSignature.data()), 64)) + "\n";
    }
    // A release's signature text: the Base64 of the whole file.
    std::string signatureText(std::string_view bytes, std::string_view trustedComment,
                              std::string_view algorithm = "ED") const {
        return base64Encode(signatureFile(bytes, trustedComment, algorithm));
    }
    // The trusted comment a release of `version` is signed with.
    static std::string commentFor(std::string_view version) {
        return "timestamp:1791664334\tfile:Roza-" + std::string(version) + ".app.tar.gz";
    }

private:
    void sign(std::array<std::uint8_t, 64>& into, std::string_view message) const {
        crypto_sign_detached(into.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), secretKey_.data());
    }

    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey_{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secretKey_{};
    std::array<std::uint8_t, 8> keyID_{};
};

} // namespace roza::test
