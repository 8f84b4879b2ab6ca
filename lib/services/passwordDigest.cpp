/*
 * Hashes and checks operators' passwords with libsodium's Argon2id. The settings' cost applies to
 * new digests; a check takes cost and salt from the stored text, so changing the setting leaves
 * old digests usable. Both entry points start libsodium first, and PasswordCheck::of builds on
 * them to try a password against several rows.
 */
#include "services/passwordDigest.h"

#include "services/settings.h"

#include <sodium.h>

namespace {

void initSodium()
{
    // The static runs sodium_init once, even with several threads, and keeps its result; a failure
    // therefore throws on every later call too.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw PasswordDigestError("libsodium cannot be initialised");
}

struct Cost
{
    unsigned long long ops;
    size_t mem;
};

Cost costOf(Settings::PasswordHashCost cost)
{
    switch (cost) {
    case Settings::PasswordHashCost::Minimum:
        return { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN };
    case Settings::PasswordHashCost::Moderate:
        return { crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE };
    case Settings::PasswordHashCost::Interactive:
        break;
    }
    return { crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE };
}

} // namespace

QString passwordDigest(const QString &password)
{
    initSodium();
    const Cost cost = costOf(Settings::current().passwordHashCost);
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), size_t(utf8.size()), cost.ops, cost.mem,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw PasswordDigestError("password digest failed: out of memory");
    return QString::fromLatin1(out);
}

bool verifyPasswordDigest(const QString &digest, const QString &password)
{
    initSodium();
    const QByteArray stored = digest.toLatin1();
    // STRBYTES counts the closing NUL, so a valid digest is shorter than it.
    if (stored.isEmpty() || stored.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), size_t(utf8.size())) == 0;
}

PasswordCheck PasswordCheck::of(const QList<StoredPassword> &stored, const QString &password)
{
    PasswordCheck check;
    for (const StoredPassword &row : stored) {
        if (verifyPasswordDigest(row.digest, password)) {
            // The loop goes on after a match to collect each id, but keeps the first digest: rows
            // 3 and 7 matching give {3, 7} and row 3's digest.
            if (check.matching.isEmpty())
                check.digest = row.digest;
            check.matching.append(row.id);
        }
    }
    if (check.matching.isEmpty())
        check.digest = passwordDigest(password);
    return check;
}
