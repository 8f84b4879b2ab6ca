#pragma once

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
