#pragma once

// The cryptographic primitives shared by the counter and the reference ticketing service:
// AES-256-CBC with PKCS7 padding, HMAC-SHA-256, SHA-256, Base64 and the secure random source,
// all on OpenSSL's EVP interface. No state is kept between calls; nothing is cached.
//
// Failures throw CryptoError with a text that never carries key material or plaintext.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace wire {

using Bytes = std::string; // raw bytes

class CryptoError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

Bytes aesCbcEncrypt(const Bytes &plain, const Bytes &key32, const Bytes &iv16);
// Throws CryptoError on a wrong length or bad padding.
Bytes aesCbcDecrypt(const Bytes &cipher, const Bytes &key32, const Bytes &iv16);

Bytes hmacSha256(const Bytes &message, const Bytes &key);
Bytes sha256(const Bytes &message);

// Standard alphabet with "=" padding.
std::string base64Encode(const Bytes &bytes);
// Strict: throws CryptoError on characters outside the alphabet or a wrong length/padding.
Bytes base64Decode(const std::string &text);

// From the platform's cryptographic random source.
Bytes secureRandomBytes(std::size_t count);

// Signed 64-bit big-endian.
Bytes longToBytes(std::int64_t value);
std::int64_t bytesToLong(const Bytes &eightBytes);

std::string toHex(const Bytes &bytes);
Bytes fromHex(const std::string &hex);

// True when `text` is well-formed UTF-8.
bool isValidUtf8(const std::string &text);

// The password envelope: Base64 of iv(16) + AES-CBC(key, iv, time(8) + random(16) + password).
std::string passwordEnvelope(const std::string &passwordUtf8, const Bytes &key32, const Bytes &iv16,
                             std::int64_t millis, const Bytes &random16);

struct OpenedPassword
{
    std::int64_t millis = 0;
    std::string password;
};
// Reverses passwordEnvelope; throws CryptoError when the text is not such an envelope.
OpenedPassword openPasswordEnvelope(const std::string &base64, const Bytes &key32);

} // namespace wire
