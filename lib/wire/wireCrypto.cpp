/*
 * Wraps OpenSSL calls and a few byte conversions as free functions over byte strings, and turns
 * each failed call or malformed input into a CryptoError. Encryption and decryption share aesCbc,
 * which checks key and vector lengths before OpenSSL reads them through bare pointers. The
 * password envelope is built from the other functions: the time as eight bytes, random bytes and
 * the password are encrypted together, the vector goes in front in the clear, and Base64 makes it
 * text. Opening runs the same steps backwards, checking the length before each cut.
 */
#include "wire/wireCrypto.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace wire {

namespace {

    using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

    // OpenSSL takes key and vector as pointers without lengths, so a shorter string would be read
    // past its end.
    void checkLengths(const Bytes &key32, const Bytes &iv16)
    {
        if (key32.size() != 32)
            throw CryptoError("AES key must be 32 bytes");
        if (iv16.size() != 16)
            throw CryptoError("AES vector must be 16 bytes");
    }

    const unsigned char *u(const Bytes &b)
    {
        return reinterpret_cast<const unsigned char *>(b.data());
    }

    Bytes aesCbc(bool encrypt, const Bytes &in, const Bytes &key32, const Bytes &iv16)
    {
        checkLengths(key32, iv16);
        // The smart pointer frees the context on the throwing paths too.
        CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        if (!ctx)
            throw CryptoError("cannot create cipher context");
        if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, u(key32), u(iv16),
                              encrypt ? 1 : 0)
            != 1)
            throw CryptoError("cannot initialise AES-256-CBC");
        // Padding adds 1 to 16 bytes when encrypting, so 16 bytes of input become 32; the spare 32
        // bytes cover this and are cut off below.
        Bytes out(in.size() + 32, '\0');
        int len1 = 0;
        int len2 = 0;
        auto *o = reinterpret_cast<unsigned char *>(out.data());
        if (EVP_CipherUpdate(ctx.get(), o, &len1, u(in), int(in.size())) != 1)
            throw CryptoError(encrypt ? "encryption failed" : "decryption failed");
        // Final writes the last block behind what Update produced, hence o + len1. When
        // decrypting, this is where the padding is checked.
        if (EVP_CipherFinal_ex(ctx.get(), o + len1, &len2) != 1)
            throw CryptoError(encrypt ? "encryption failed" : "decryption failed: bad padding");
        out.resize(size_t(len1 + len2));
        return out;
    }

} // namespace

Bytes aesCbcEncrypt(const Bytes &plain, const Bytes &key32, const Bytes &iv16)
{
    return aesCbc(true, plain, key32, iv16);
}

Bytes aesCbcDecrypt(const Bytes &cipher, const Bytes &key32, const Bytes &iv16)
{
    // Padding makes even an empty plaintext one full block, so an empty ciphertext can't come from
    // aesCbcEncrypt.
    if (cipher.empty() || cipher.size() % 16 != 0)
        throw CryptoError("decryption failed: ciphertext is not a whole number of blocks");
    return aesCbc(false, cipher, key32, iv16);
}

Bytes hmacSha256(const Bytes &message, const Bytes &key)
{
    // The buffer has room for OpenSSL's largest digest; len receives the real length, 32 for
    // SHA-256.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), int(key.size()), u(message), message.size(), mac, &len))
        throw CryptoError("HMAC-SHA-256 failed");
    return Bytes(reinterpret_cast<const char *>(mac), len);
}

Bytes sha256(const Bytes &message)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(message.data(), message.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw CryptoError("SHA-256 failed");
    return Bytes(reinterpret_cast<const char *>(md), len);
}

std::string base64Encode(const Bytes &bytes)
{
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends: 16 bytes need 24 + 1. The returned length leaves the NUL out, so
    // the resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), u(bytes),
                                  int(bytes.size()));
    out.resize(size_t(n));
    return out;
}

Bytes base64Decode(const std::string &text)
{
    static const std::string alphabet
        = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (text.size() % 4 != 0)
        throw CryptoError("not Base64: length is not a multiple of 4");
    size_t padding = 0;
    // Counts the "=" signs while checking, because the decoder does not report them. "ab=c" passes
    // the position test at "=" but fails at "c", since nothing may follow padding.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            // Only at the end, at most two.
            if (i + 2 < text.size())
                throw CryptoError("not Base64: misplaced padding");
            ++padding;
        } else if (padding > 0 || alphabet.find(c) == std::string::npos) {
            throw CryptoError("not Base64: character outside the alphabet");
        }
    }
    if (text.empty())
        return {};
    Bytes out(text.size() / 4 * 3, '\0');
    const int n
        = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()), u(text), int(text.size()));
    if (n < 0)
        throw CryptoError("not Base64");
    // EVP_DecodeBlock yields three bytes for every four characters and counts padding as zero
    // bytes: "TQ==" gives 3, less 2 for the padding, leaving 1.
    out.resize(size_t(n) - padding);
    return out;
}

Bytes secureRandomBytes(std::size_t count)
{
    Bytes out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), int(count)) != 1)
        throw CryptoError("secure random source failed");
    return out;
}

Bytes longToBytes(std::int64_t value)
{
    Bytes out(8, '\0');
    auto v = static_cast<std::uint64_t>(value);
    // Fills from the last byte backwards, lowest eight bits first, so 258 ends in 01 02. The
    // unsigned copy keeps the shifts free of sign extension for negative values.
    for (int i = 7; i >= 0; --i) {
        out[size_t(i)] = char(v & 0xff);
        v >>= 8;
    }
    return out;
}

std::int64_t bytesToLong(const Bytes &eightBytes)
{
    if (eightBytes.size() != 8)
        throw CryptoError("a time stamp takes 8 bytes");
    std::uint64_t v = 0;
    // Without the cast, a byte of 0x80 or more could be sign-extended and overwrite the higher
    // bits already gathered.
    for (const char c : eightBytes)
        v = (v << 8) | static_cast<unsigned char>(c);
    return static_cast<std::int64_t>(v);
}

std::string toHex(const Bytes &bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        out += hex[c >> 4];
        out += hex[c & 0xf];
    }
    return out;
}

Bytes fromHex(const std::string &hex)
{
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        throw CryptoError("not hexadecimal");
    };
    if (hex.size() % 2 != 0)
        throw CryptoError("not hexadecimal");
    Bytes out;
    // Two digits make one byte, high half first: "4f" gives 4 * 16 + 15 = 79. Upper and lower case
    // are both accepted, and empty text gives no bytes.
    for (size_t i = 0; i < hex.size(); i += 2)
        out += char(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
    return out;
}

// The lead byte fixes how many continuation bytes follow and supplies the top bits of the code
// point; each continuation byte adds six more. E2 82 AC builds 0x2, 0x82, then 0x20AC. Empty text
// is valid.
bool isValidUtf8(const std::string &text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1;
            cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2;
            cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text, so a sequence cut short is refused
        // before it is read.
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
            return false;
        i += extra + 1;
    }
    return true;
}

std::string passwordEnvelope(const std::string &passwordUtf8, const Bytes &key32, const Bytes &iv16,
                             std::int64_t millis, const Bytes &random16)
{
    if (random16.size() != 16)
        throw CryptoError("the password salt takes 16 bytes");
    // The fixed-size parts come first, so the password needs no length field. An 8-byte password
    // makes 32 bytes here, 48 after padding, 64 with the vector and 88 characters of Base64.
    const Bytes plain = longToBytes(millis) + random16 + passwordUtf8;
    return base64Encode(iv16 + aesCbcEncrypt(plain, key32, iv16));
}

OpenedPassword openPasswordEnvelope(const std::string &base64, const Bytes &key32)
{
    const Bytes raw = base64Decode(base64);
    // The vector plus at least one cipher block; this also keeps the substr calls below within
    // range.
    if (raw.size() < 32)
        throw CryptoError("password envelope too short");
    const Bytes plain = aesCbcDecrypt(raw.substr(16), key32, raw.substr(0, 16));
    // Eight bytes of time and sixteen random ones must be there; exactly 24 bytes means an empty
    // password. The random bytes are skipped, and the time is returned for the caller to judge.
    if (plain.size() < 24)
        throw CryptoError("password envelope too short");
    OpenedPassword opened;
    opened.millis = bytesToLong(plain.substr(0, 8));
    opened.password = plain.substr(24);
    if (!isValidUtf8(opened.password))
        throw CryptoError("password is not UTF-8");
    return opened;
}

} // namespace wire
