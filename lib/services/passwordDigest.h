#pragma once

#include <QList>
#include <QString>
#include <stdexcept>

class PasswordDigestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The stored form of an operator's password: an Argon2id digest with a fresh random salt and its
// cost parameters in one self-describing text. The cost comes from the settings.
QString passwordDigest(const QString &password);

// Recomputes the digest with the stored salt and compares in constant time. A text that is not
// a digest verifies nothing.
bool verifyPasswordDigest(const QString &digest, const QString &password);

// An account row's id and stored digest, as the store holds them.
struct StoredPassword
{
    qint64 id = 0;
    QString digest;
};

// Which stored rows a password opens, and the digest to keep: the first matching row's, or a
// fresh one when none matches. Slow (one digest per row and perhaps one more): run it where the
// window does not wait, see worker::run.
struct PasswordCheck
{
    QList<qint64> matching;
    QString digest;

    static PasswordCheck of(const QList<StoredPassword> &stored, const QString &password);
};
