#pragma once

#include <QByteArray>
#include <QString>

// AES operations on user names, passwords and tokens, with the keys of the settings.
// `_encrypt`/`_decrypt` use the fixed vector and never raise: on failure they log and return "".
// `encryptPassword` wraps a password with the time and a fresh vector; its failure is raised.
class SecurityUtil
{
public:
    static QString _encrypt(const QString &text);
    static QString _decrypt(const QString &base64);
    static QString encryptPassword(const QString &password);

    static QByteArray _longToBytes(qint64 value);
    static QByteArray _generateRandomBytes();

    // The deterministic core of encryptPassword: the vector, the time in milliseconds and the 16
    // random bytes are given instead of drawn.
    static QString _encryptPasswordWith(const QString &password, const QByteArray &iv16,
                                        qint64 millis, const QByteArray &random16);
};
