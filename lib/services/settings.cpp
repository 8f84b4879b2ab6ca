/*
 * Reads the INI file into a validated Settings value and holds the one in force for the process.
 * load parses the file into a flat table of "section/key" entries, and a Reader fetches each entry
 * and checks it, throwing SettingsError at the first one that is wrong. Loading does not put the
 * values into force: install must be called before the first use of current.
 */
#include "services/settings.h"

#include "platform/settingsFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <optional>

namespace {

// Empty until install is called, which lets current tell "not loaded" from default values.
std::optional<Settings> g_current;

using IniValues = QHash<QString, QString>; // "section/key" -> value

// A deliberately plain reader: QSettings would turn values with commas into lists and
// interpret escapes, which must not happen to keys.
IniValues parseIni(const QByteArray &content)
{
    IniValues values;
    QString section;
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Trimming also removes the carriage return of a CRLF file. Only whole lines can be
        // comments: a ';' or '#' further along stays part of the value.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))
            || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        // The first '=' divides the line, so "name = a=b" gives the value "a=b". Lines without '='
        // or with nothing before it are skipped without an error.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // A key ahead of the first section header keeps its bare name. When a key occurs twice in
        // a section, the later line replaces the earlier one.
        values.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key,
                      line.mid(eq + 1).trimmed());
    }
    return values;
}

// Checked access to the parsed table. An empty value counts as an absent one throughout, and the
// messages name the key and the path but not the value, since some values are keys.
class Reader
{
public:
    Reader(IniValues values, QString path)
        : m_values(std::move(values))
        , m_path(std::move(path))
    {
    }

    [[noreturn]] void fail(const QString &key, const QString &why) const
    {
        throw SettingsError(
            QStringLiteral("Setting %1 in %2: %3").arg(key, m_path, why).toStdString());
    }

    QString required(const QString &key) const
    {
        const QString value = m_values.value(key);
        if (value.isEmpty())
            fail(key, QStringLiteral("missing"));
        return value;
    }

    QString optional(const QString &key) const { return m_values.value(key); }

    // The keys of one section, without the section's name.
    QStringList keysOf(const QString &section) const
    {
        QStringList keys;
        // The slash belongs to the prefix so that a section whose name merely begins alike is not
        // matched: "monuments/" does not fit "monuments2/5". The keys come in the arbitrary order
        // of the hash.
        const QString prefix = section + QLatin1Char('/');
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            if (it.key().startsWith(prefix))
                keys << it.key().mid(prefix.size());
        return keys;
    }

    QByteArray asciiOfLength(const QString &key, qsizetype length) const
    {
        const QString value = required(key);
        bool ascii = true;
        // Accepts the printable range from space to '~'. Each character is then one byte, so the
        // result has exactly `length` bytes. Spaces at either end were already trimmed by parseIni
        // and do not count.
        for (QChar c : value)
            ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7f;
        if (!ascii || value.size() != length)
            fail(key, QStringLiteral("must be %1 ASCII characters").arg(length));
        return value.toLatin1();
    }

    // An optional whole number from `low` to `high` in `unit`s; `fallback` when the key is absent.
    int wholeNumber(const QString &key, int low, int high, const QString &unit, int fallback) const
    {
        const QString value = optional(key);
        if (value.isEmpty())
            return fallback;
        bool ok = false;
        // A number too large for int clears ok just as letters do. With limits 1 and 600, "0",
        // "601" and "abc" all fail, while "600" passes.
        const int number = value.toInt(&ok);
        if (!ok || number < low || number > high)
            fail(key,
                 QStringLiteral("must be a whole number of %1 from %2 to %3")
                     .arg(unit)
                     .arg(low)
                     .arg(high));
        return number;
    }

private:
    IniValues m_values;
    QString m_path;
};

} // namespace

void Settings::setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("TicketCounter"));
    QCoreApplication::setApplicationName(QStringLiteral("ticket-counter"));
}

QString Settings::configPath()
{
    // A variable that is set but empty is treated as unset.
    const QString fromEnv = qEnvironmentVariable("COUNTER_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir(settings_folder::path()).filePath(QStringLiteral("counter.ini"));
}

Settings Settings::load(const QString &path)
{
    QFile file(path);
    // Tested apart from open() so that a wrong path and an unreadable file give different
    // messages.
    if (!QFileInfo::exists(path))
        throw SettingsError(
            QStringLiteral("Settings file %1 does not exist").arg(path).toStdString());
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(QStringLiteral("Settings file %1 cannot be read: %2")
                                .arg(path, file.errorString())
                                .toStdString());
    const Reader reader(parseIni(file.readAll()), path);

    Settings s;
    const QString base = reader.required(QStringLiteral("service/base_url"));
    // Strict mode makes a malformed address invalid instead of having QUrl repair it.
    s.serviceBaseUrl = QUrl(base, QUrl::StrictMode);
    if (!s.serviceBaseUrl.isValid() || s.serviceBaseUrl.scheme() != QLatin1String("https")
        || s.serviceBaseUrl.host().isEmpty())
        reader.fail(QStringLiteral("service/base_url"),
                    QStringLiteral("must be an https:// address"));
    // By the rules for relative URLs, "auth/login" resolved against "/api/" gives
    // "/api/auth/login", but against "/api" it gives "/auth/login". An address with no path at all
    // is refused here too.
    if (!s.serviceBaseUrl.path().endsWith(QLatin1Char('/')))
        reader.fail(QStringLiteral("service/base_url"), QStringLiteral("must end with a '/'"));

    s.caFile = reader.optional(QStringLiteral("service/ca_file"));
    // Checked at load time, so a wrong path shows up at once rather than at the first connection.
    if (!s.caFile.isEmpty() && !QFileInfo(s.caFile).isReadable())
        reader.fail(QStringLiteral("service/ca_file"), QStringLiteral("file cannot be read"));

    // The fallback is the field's own initial value, so the default is written in one place only,
    // the struct.
    s.networkTimeoutSeconds
        = reader.wholeNumber(QStringLiteral("service/timeout_seconds"), 1, 600,
                             QStringLiteral("seconds"), s.networkTimeoutSeconds);

    s.checksumKey = reader.asciiOfLength(QStringLiteral("security/checksum_key"), 16);
    s.aesKey = reader.asciiOfLength(QStringLiteral("security/aes_key"), 32);
    s.aesIv = reader.asciiOfLength(QStringLiteral("security/aes_iv"), 16);
    // Unlike the three keys above, this may be text of any length but zero, and is kept as UTF-8.
    s.qrChecksumSuffix = reader.required(QStringLiteral("security/qr_checksum_suffix")).toUtf8();

    // An absent entry means "interactive"; an unknown word is an error, so a typing mistake cannot
    // quietly change the cost.
    const QString cost = reader.optional(QStringLiteral("security/password_hash_cost"));
    if (cost == QLatin1String("minimum"))
        s.passwordHashCost = PasswordHashCost::Minimum;
    else if (cost == QLatin1String("moderate"))
        s.passwordHashCost = PasswordHashCost::Moderate;
    else if (cost.isEmpty() || cost == QLatin1String("interactive"))
        s.passwordHashCost = PasswordHashCost::Interactive;
    else
        reader.fail(QStringLiteral("security/password_hash_cost"),
                    QStringLiteral("must be minimum, interactive or moderate"));

    s.gateServerDeadlineMs
        = reader.wholeNumber(QStringLiteral("gate/server_deadline_ms"), 100, 30000,
                             QStringLiteral("milliseconds"), s.gateServerDeadlineMs);
    // The keys of this section are data rather than fixed names. No entry at all is valid and
    // leaves the map empty; the QMap sorts the codes whatever order the hash gave.
    for (const QString &code : reader.keysOf(QStringLiteral("monuments"))) {
        const QString key = QStringLiteral("monuments/") + code;
        bool ok = false;
        const qint64 number = code.toLongLong(&ok);
        const QString name = reader.optional(key);
        // The length is counted in UTF-16 units, so a character outside the basic plane takes two
        // of the 80. Control characters such as a tab inside the name are refused as well.
        bool plain = !name.isEmpty() && name.size() <= 80;
        for (const QChar c : name)
            plain = plain && c.category() != QChar::Other_Control;
        // ok is false both for text that is no number and for one beyond 64 bits. Zero is a valid
        // code.
        if (!ok || number < 0)
            reader.fail(key, QStringLiteral("a monument's key is its code, a whole number"));
        if (!plain)
            reader.fail(key, QStringLiteral("must be a name of 1 to 80 characters"));
        s.monumentNames.insert(number, name);
    }
    return s;
}

const Settings &Settings::current()
{
    if (!g_current)
        throw SettingsError("Settings have not been loaded");
    return *g_current;
}

void Settings::install(const Settings &settings)
{
    // Replaces the earlier settings as a whole. References obtained from current() refer to this
    // same object and show the new values afterwards.
    g_current = settings;
}
