#pragma once

#include <QMap>
#include <QString>
#include <QUrl>
#include <stdexcept>

// A setting is missing or malformed. The text names the key and the file, never the value.
class SettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Deployment configuration, read once at start from an INI file.
struct Settings
{
    QUrl serviceBaseUrl; // [service] base_url
    QString caFile; // [service] ca_file, optional extra trusted CA (PEM)
    int networkTimeoutSeconds = 30; // [service] timeout_seconds
    QByteArray checksumKey; // [security] checksum_key, 16 ASCII characters
    QByteArray aesKey; // [security] aes_key, 32 ASCII characters
    QByteArray aesIv; // [security] aes_iv, 16 ASCII characters
    QByteArray qrChecksumSuffix; // [security] qr_checksum_suffix, not empty

    // Cost of the stored password digests (Argon2id). "minimum" is for tests only.
    enum class PasswordHashCost { Minimum, Interactive, Moderate };
    PasswordHashCost passwordHashCost
        = PasswordHashCost::Interactive; // [security] password_hash_cost

    // The gate's wait for the site's database before it admits from its journal instead.
    int gateServerDeadlineMs = 1500; // [gate] server_deadline_ms, 100-30000
    // The names the gates show for monument codes: [monuments] CODE = NAME, optional.
    QMap<qint64, QString> monumentNames;

    // The organisation and application names under which the counter's config folder lies.
    // The counter and its tools set them before asking for configPath().
    static void setApplicationIdentity();
    // The file named by COUNTER_CONFIG, else counter.ini in the application's config folder.
    static QString configPath();
    // Reads and validates the file; throws SettingsError.
    static Settings load(const QString &path);

    // The settings in force for this process (installed by start-up or a test).
    static const Settings &current();
    static void install(const Settings &settings);
};
