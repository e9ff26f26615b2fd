// SPDX-License-Identifier: Apache-2.0
#include "tools/block_cipher.h"

// AES through libcrypto's block functions: a run of the tool on the simulated product then
// maps none of the provider machinery that the EVP interface initialises (about 2 MB of
// resident memory for a cipher the simulated product uses on a few hundred kilobytes).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

namespace sim {

namespace {

std::optional<std::vector<std::uint8_t>> run(const SlotKey& key,
                                             std::span<const std::uint8_t> input, bool encrypt) {
    if (input.size() % kCipherBlock != 0) return std::nullopt;
    std::vector<std::uint8_t> output(input.size());
    if (input.empty()) return output;
    AES_KEY schedule;
    int made = encrypt ? AES_set_encrypt_key(key.key.data(), 128, &schedule)
                       : AES_set_decrypt_key(key.key.data(), 128, &schedule);
    if (made != 0) return std::nullopt;
    auto iv = key.iv;  // the chaining value is updated in place
    AES_cbc_encrypt(input.data(), output.data(), input.size(), &schedule, iv.data(),
                    encrypt ? AES_ENCRYPT : AES_DECRYPT);
    return output;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encipher(const SlotKey& key,
                                                  std::span<const std::uint8_t> plain) {
    return run(key, plain, true);
}

std::optional<std::vector<std::uint8_t>> decipher(const SlotKey& key,
                                                  std::span<const std::uint8_t> stored) {
    return run(key, stored, false);
}

}  // namespace sim
