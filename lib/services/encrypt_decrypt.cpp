/*
 * Converts between Qt strings and the byte strings of the wire functions, which do the AES and
 * Base64 work with the key from the settings. Text encryption and decryption run inside
 * logAndFallBack with an empty string as the fallback, while the password path has no such
 * wrapper.
 */
#include "services/encrypt_decrypt.h"

#include "platform/clock.h"
#include "services/activityLog.h"
#include "services/settings.h"
#include "wire/wireCrypto.h"

namespace {

// The length is passed along, so zero bytes inside a key or vector do not cut it short.
wire::Bytes bytes(const QByteArray &b)
{
    return wire::Bytes(b.constData(), size_t(b.size()));
}

QByteArray qbytes(const wire::Bytes &b)
{
    return QByteArray(b.data(), qsizetype(b.size()));
}

const QString &encryptionModule()
{
    static const QString module = QStringLiteral("Encryption");
    return module;
}

} // namespace

QString SecurityUtil::_encrypt(const QString &text)
{
    return activity_log::logAndFallBack(
        encryptionModule(),
        { QStringLiteral("getEncryptedValue"), QStringLiteral("SecurityUtils") }, QString(), [&] {
            const Settings &s = Settings::current();
            const wire::Bytes cipher
                = wire::aesCbcEncrypt(bytes(text.toUtf8()), bytes(s.aesKey), bytes(s.aesIv));
            return QString::fromStdString(wire::base64Encode(cipher));
        });
}

QString SecurityUtil::_decrypt(const QString &base64)
{
    return activity_log::logAndFallBack(
        encryptionModule(),
        { QStringLiteral("getDecryptedValue"), QStringLiteral("SecurityUtils") }, QString(), [&] {
            const Settings &s = Settings::current();
            const wire::Bytes cipher = wire::base64Decode(base64.toStdString());
            const wire::Bytes plain = wire::aesCbcDecrypt(cipher, bytes(s.aesKey), bytes(s.aesIv));
            // A wrong key can yield arbitrary bytes, and fromStdString would quietly put
            // replacement characters in their place; throwing here leads to the logged fallback
            // instead.
            if (!wire::isValidUtf8(plain))
                throw wire::CryptoError("decrypted text is not UTF-8");
            return QString::fromStdString(plain);
        });
}

QString SecurityUtil::encryptPassword(const QString &password)
{
    // One AES block of fresh random bytes, so the same password does not give the same envelope
    // twice.
    const QByteArray iv = qbytes(wire::secureRandomBytes(16));
    // Microseconds to whole milliseconds: 1700000000123456 becomes 1700000000123.
    const qint64 millis = Clock::current().nowMicros() / 1000;
    return _encryptPasswordWith(password, iv, millis, _generateRandomBytes());
}

QString SecurityUtil::_encryptPasswordWith(const QString &password, const QByteArray &iv16,
                                           qint64 millis, const QByteArray &random16)
{
    const Settings &s = Settings::current();
    return QString::fromStdString(wire::passwordEnvelope(password.toStdString(), bytes(s.aesKey),
                                                         bytes(iv16), millis, bytes(random16)));
}

QByteArray SecurityUtil::_longToBytes(qint64 value)
{
    return qbytes(wire::longToBytes(value));
}

QByteArray SecurityUtil::_generateRandomBytes()
{
    return qbytes(wire::secureRandomBytes(16));
}
