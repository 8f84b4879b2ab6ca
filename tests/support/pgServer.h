#pragma once

// A PostgreSQL 15 server of the test's own, as a site runs one for its gates: initdb and pg_ctl
// from Debian's packages in a temporary folder, run by an unprivileged user (65534 when the
// tests run as root), its socket in that folder and TCP on 127.0.0.1 at a free port. Connections
// over the socket are trusted (the owner's); over TCP they need a password (SCRAM). A Windows
// test's server has no socket: the owner too signs in over TCP.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace test_support {

class PgServer
{
public:
    // Empty when the server's programs are installed, else why the tests cannot run.
    static QString missing();

    // initdb and start; check ok(). A durable server syncs each commit to the disk (as a site's
    // does; for benchmarks); otherwise the tests' server skips the syncs.
    explicit PgServer(bool durable = false);
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }

    // pg_ctl start / stop (fast: sessions are ended at once, as when a server goes down).
    bool start();
    bool stop();

    // TLS on, with the server's certificate and key (PEM files, copied into the server's
    // folder); connections may then use it (sslmode in the URI), or not.
    bool enableTls(const QString &certificate, const QString &key);

    int port() const { return m_port; }
    QString folder() const { return m_dir.path(); }

    // A new database with the site's tables (ticket-verify --init-site) and the login role
    // gateRole(), made gate `gateName` (ticket-verify --add-gate), whose password is in
    // passFile(). Returns that gate's URI.
    QString createSite(const QString &database, const QString &verifyProgram,
                       const QString &gateName = QStringLiteral("North"));
    // Another gate of the site: a login role of its own (the same password), made gate
    // `gateName`. Returns its URI, or empty (see error()).
    QString addGate(const QString &database, const QString &gateName, const QString &verifyProgram);
    QString ownerUri(const QString &database) const;
    // The password file (0600) the gates' environment names in PGPASSFILE.
    QString passFile() const { return m_dir.filePath("pgpass"); }
    static QString gateRole() { return QStringLiteral("gate_user"); }
    static QString gatePassword() { return QStringLiteral("Gate-Pass-7391"); }

    // One statement as the owner; the first column of each row.
    QStringList query(const QString &database, const QString &sql) const;
    QString scalar(const QString &database, const QString &sql) const;

private:
    bool run(const QString &program, const QStringList &arguments, QString *output = nullptr);
    // The owner's password over TCP, for the owner's connections (ownerUri() holds none).
    QString ownerPassFile() const { return m_dir.filePath("owner-pgpass"); }

    // ticket-verify --checkin OWNER-URI ARGUMENTS as the owner; false and error() on a failure.
    bool asOwner(const QString &verifyProgram, const QString &database,
                 const QStringList &arguments);
    QString gateUri(const QString &login, const QString &database) const;

    QTemporaryDir m_dir;
    int m_gates = 0;
    int m_port = 0;
    QString m_error;
    bool m_running = false;
};

} // namespace test_support
