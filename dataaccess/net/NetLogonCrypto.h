// How the network logon keeps the password off the wire (the scheme is
// written down in docs/net-protocol.md): a key-block key derived from the
// account's verifier, the session key the server sends under it, and the
// password sent under the session key. The primitives are OpenSSL's.
//
// Pure functions, safe from any thread. Failures of the library raise
// EDBError "Net cipher: ..." .
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace calvora {

constexpr int kNetKeyScheme = 1;          // the value before the key block
constexpr size_t kNetKeyBlockSize = 16;   // one AES block
constexpr int kNetVerifierRounds = 4096;  // PBKDF2 rounds

// The first 16 bytes of the account's verifier, PBKDF2-HMAC-SHA256 of the
// password salted with the user name in upper case.
std::string NetKeyBlockKey(std::string_view user, std::string_view password);
// |count| bytes from the system's random source.
std::string NetRandomBytes(size_t count);
// One AES-128 block each way; |sessionKey| and |block| are 16 bytes.
std::string NetSealKeyBlock(std::string_view keyBlockKey, std::string_view sessionKey);
std::string NetOpenKeyBlock(std::string_view keyBlockKey, std::string_view block);
// The password as nonce + AES-128-GCM ciphertext + tag, bound to the user.
std::string NetProtectPassword(std::string_view sessionKey, std::string_view user,
                               std::string_view password);
// The password back; nothing when the tag does not check (another key).
std::optional<std::string> NetUnprotectPassword(std::string_view sessionKey, std::string_view user,
                                                std::string_view protectedPassword);

}  // namespace calvora
