/*
 * Turns a logon's password into the keys and bytes it sends. NetKeyBlockKey derives a key by
 * PBKDF2 from the password and the upper-cased user name. NetOpenKeyBlock uses it to open the
 * server's 16-byte session key with one raw AES-128 block. NetProtectPassword then wraps the
 * password with AES-128-GCM under that session key. NetSealKeyBlock and NetUnprotectPassword are
 * the reverse steps, and each call makes and frees its own cipher context.
 */
#include "dataaccess/net/NetLogonCrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <memory>

#include "dataaccess/DAError.h"

namespace calvora {

namespace {

// GCM nonce length; the nonce leads the protected password and is read back from there.
constexpr size_t kNonceSize = 12;
// GCM tag length, stored last, so anything shorter than 12 + 16 = 28 bytes is refused.
constexpr size_t kTagSize = 16;
constexpr const char* kSaltPrefix = "CALVORA-LOGON:";

// Every library failure ends here as EDBError, so no OpenSSL status leaves these functions.
[[noreturn]] void Failed(const char* what) {
  throw EDBError(std::string("Net cipher: ") + what);
}

const unsigned char* Bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

using TCipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

TCipher NewCipher() {
  TCipher cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!cipher) Failed("no cipher context");
  return cipher;
}

// Exactly one AES-128-ECB block with padding off: 16 bytes in, 16 out; |encrypt| chooses seal or
// open.
std::string Block(std::string_view key, std::string_view in, bool encrypt) {
  if (key.size() != 16 || in.size() != kNetKeyBlockSize) Failed("wrong key or block size");
  TCipher cipher = NewCipher();
  // One block of spare room, since a cipher update may write up to a block beyond its input; with
  // padding off n + tail comes to 16 and the string is cut back to that.
  std::string out(kNetKeyBlockSize + 16, '\0');
  int n = 0, tail = 0;
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherInit_ex(cipher.get(), EVP_aes_128_ecb(), nullptr, Bytes(key), nullptr,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(cipher.get(), 0) != 1 ||
      EVP_CipherUpdate(cipher.get(), to, &n, Bytes(in), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(cipher.get(), to + n, &tail) != 1)
    Failed("AES block");
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

}  // namespace

std::string NetKeyBlockKey(std::string_view user, std::string_view password) {
  // Only the user is upper-cased, so "scott" and "SCOTT" give the same key while the password
  // keeps its case.
  const std::string salt = kSaltPrefix + Upper(user);
  unsigned char verifier[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), Bytes(salt),
                        static_cast<int>(salt.size()), kNetVerifierRounds, EVP_sha256(),
                        sizeof verifier, verifier) != 1)
    Failed("PBKDF2");
  // Keeps 16 of the 32 derived bytes, the AES-128 key size that Block demands.
  return std::string(reinterpret_cast<const char*>(verifier), 16);
}

std::string NetRandomBytes(size_t count) {
  std::string bytes(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    Failed("no random bytes");
  return bytes;
}

std::string NetSealKeyBlock(std::string_view keyBlockKey, std::string_view sessionKey) {
  return Block(keyBlockKey, sessionKey, true);
}

std::string NetOpenKeyBlock(std::string_view keyBlockKey, std::string_view block) {
  return Block(keyBlockKey, block, false);
}

std::string NetProtectPassword(std::string_view sessionKey, std::string_view user,
                               std::string_view password) {
  if (sessionKey.size() != 16) Failed("wrong key size");
  // A fresh nonce per call, so the same password protected twice gives different bytes.
  const std::string nonce = NetRandomBytes(kNonceSize);
  const std::string aad = Upper(user);
  TCipher cipher = NewCipher();
  std::string out = nonce;
  // Nonce, ciphertext, tag: a 5-byte password gives 12 + 5 + 16 = 33 bytes, as GCM ciphertext is
  // as long as its plain text.
  out.resize(kNonceSize + password.size() + kTagSize);
  auto* text = reinterpret_cast<unsigned char*>(out.data()) + kNonceSize;
  int n = 0, tail = 0;
  // Cipher, then the 12-byte IV length, then key and nonce, then the upper-cased user as
  // additional data before any password byte, then final and the tag written right after the
  // ciphertext.
  if (EVP_EncryptInit_ex(cipher.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_EncryptInit_ex(cipher.get(), nullptr, nullptr, Bytes(sessionKey), Bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(cipher.get(), nullptr, &n, Bytes(aad), static_cast<int>(aad.size())) != 1 ||
      EVP_EncryptUpdate(cipher.get(), text, &n, Bytes(password),
                        static_cast<int>(password.size())) != 1 ||
      EVP_EncryptFinal_ex(cipher.get(), text + n, &tail) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, text + password.size()) !=
          1)
    Failed("AES-GCM");
  return out;
}

std::optional<std::string> NetUnprotectPassword(std::string_view sessionKey, std::string_view user,
                                                std::string_view protectedPassword) {
  if (sessionKey.size() != 16 || protectedPassword.size() < kNonceSize + kTagSize)
    return std::nullopt;
  const std::string_view nonce = protectedPassword.substr(0, kNonceSize);
  const std::string_view body =
      protectedPassword.substr(kNonceSize, protectedPassword.size() - kNonceSize - kTagSize);
  std::string tag(protectedPassword.substr(protectedPassword.size() - kTagSize));
  const std::string aad = Upper(user);
  TCipher cipher = NewCipher();
  std::string password(body.size() + 16, '\0');
  auto* to = reinterpret_cast<unsigned char*>(password.data());
  int n = 0, tail = 0;
  if (EVP_DecryptInit_ex(cipher.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(cipher.get(), nullptr, nullptr, Bytes(sessionKey), Bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(cipher.get(), nullptr, &n, Bytes(aad), static_cast<int>(aad.size())) != 1 ||
      EVP_DecryptUpdate(cipher.get(), to, &n, Bytes(body), static_cast<int>(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
    Failed("AES-GCM");
  // The tag is checked only here: another key, another user or altered bytes give nothing, while
  // earlier library failures raise.
  if (EVP_DecryptFinal_ex(cipher.get(), to + n, &tail) != 1) return std::nullopt;
  password.resize(static_cast<size_t>(n + tail));
  return password;
}

}  // namespace calvora
