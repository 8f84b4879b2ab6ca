/*
 * Creates a PostgreSQL cluster in a temporary folder and drives it with the server's own programs
 * on the host. The constructor works in a fixed order: folder ownership, port, initdb,
 * configuration, password files, start. run() executes initdb and pg_ctl, as the unprivileged user
 * when the host side is root, and leaves the reason for a failure in m_error, which ok() and
 * error() read. Sites and gates are then set up partly by SQL through query() and partly by the
 * verify program through asOwner(), both signing in with ownerUri().
 */
#include "support/pgServer.h"

#include "support/hostPath.h"
#include "support/hostProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <libpq-fe.h>
#include <memory>

namespace test_support {

namespace {

    const QString kBin = QStringLiteral("/usr/lib/postgresql/15/bin");
    const QString kServerUser = QStringLiteral("65534:65534");

    // The server runs on the host (Linux) even for a Windows test under Wine: what it can do is
    // asked of the host's own tools, which on Linux answer as the calls themselves would.
    int onHost(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
    {
        // Gives the program's exit code, or -1 when it did not start, crashed or took over 30
        // seconds, so a caller that compares with 0 treats all of these as a failure.
        HostProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        if (output)
            *output = process.readAllStandardOutput();
        return process.exitCode();
    }

    // Asked of the host once and remembered for the process; if id cannot be run, the answer is
    // no.
    bool hostRunsAsRoot()
    {
        static const bool root = [] {
            QByteArray uid;
            return onHost("id", { "-u" }, &uid) == 0 && uid.trimmed() == "0";
        }();
        return root;
    }

    // The ids are numeric, so the host needs no account of a particular name.
    bool giveToServerUser(const QString &path)
    {
        return onHost("chown", { kServerUser, hostPath(path) }) == 0;
    }

    // Listening on port 0 lets the system pick a free port. The probe gives it up on return, since
    // the server must bind it itself; 0 means that nothing could be bound.
    int freePort()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return 0;
        return probe.serverPort();
    }

} // namespace

QString PgServer::missing()
{
    for (const char *program : { "initdb", "pg_ctl", "postgres" })
        if (onHost("test", { "-x", kBin + "/" + program }) != 0)
            return QStringLiteral("PostgreSQL 15's server is not installed (no %1/%2; "
                                  "scripts/setup installs the postgresql package)")
                .arg(kBin, QString::fromLatin1(program));
    // Only a root host needs setpriv, because run() uses it only there. command is built into the
    // shell, hence sh.
    if (hostRunsAsRoot() && onHost("sh", { "-c", "command -v setpriv" }) != 0)
        return QStringLiteral("setpriv is missing: the server cannot run as an ordinary user");
    return {};
}

bool PgServer::run(const QString &program, const QStringList &arguments, QString *output)
{
    HostProcess process;
    // Merged, so that the text put into m_error holds what the program wrote to either channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The test's own working folder may be one the server's user cannot enter.
    process.setWorkingDirectory(m_dir.path());
    if (hostRunsAsRoot())
        process.start(
            "setpriv",
            QStringList { "--reuid=65534", "--regid=65534", "--clear-groups", kBin + "/" + program }
                + arguments);
    else
        process.start(kBin + "/" + program, arguments);
    const bool finished = process.waitForFinished(60000);
    const QString text = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = text;
    // A time-out, a crash and a non-zero exit code all count as failures. m_error is replaced
    // here, not added to; start() appends the server's log afterwards.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = program + " failed: " + text;
        return false;
    }
    return true;
}

PgServer::PgServer(bool durable)
{
    if (!m_dir.isValid()) {
        m_error = "no temporary folder";
        return;
    }
    // QTemporaryDir makes its folder for the current user alone, so as root it must change hands
    // before initdb can write into it.
    if (hostRunsAsRoot() && !giveToServerUser(m_dir.path())) {
        m_error = "cannot give the folder to the server's user";
        return;
    }
    // Each folder above must let the server's user through (a Wine prefix's may not).
    if (hostRunsAsRoot()
        && onHost("setpriv",
                  { "--reuid=65534", "--regid=65534", "--clear-groups", "test", "-w",
                    hostPath(m_dir.path()) })
            != 0) {
        m_error = "the server's user (65534) cannot reach " + hostPath(m_dir.path())
            + ": a folder above it does not let others through (chmod o+x)";
        return;
    }
    // Chosen before the files below, which all have the port written into them.
    m_port = freePort();
    QFile pw(m_dir.filePath("owner-password"));
    if (!pw.open(QIODevice::WriteOnly) || pw.write("owner-secret\n") < 0) {
        m_error = "cannot write the owner's password";
        return;
    }
    pw.close();
    if (hostRunsAsRoot())
        giveToServerUser(pw.fileName());
    // The superuser is named postgres because ownerUri() signs in under that name. --no-sync only
    // speeds up making the cluster; fsync for its later running is set in postgresql.conf. The C
    // locale keeps sorting independent of the host's settings.
    if (!run("initdb",
             { "-D", m_dir.filePath("data"), "-U", "postgres", "--auth-local=trust",
               "--auth-host=scram-sha-256", "--pwfile=" + pw.fileName(), "--no-sync",
               "--no-instructions", "-E", "UTF8", "--locale=C" }))
        return;
    // No socket for a Windows test: its libpq cannot use one, and the folder's host name under
    // the Wine prefix is longer than a socket's path may be.
    const QString socketFolder = HostProcess::viaRunner() ? QString() : hostPath(m_dir.path());
    // Appended, because PostgreSQL takes the last value of a setting that occurs more than once,
    // so these lines win over those initdb wrote.
    QFile conf(m_dir.filePath("data/postgresql.conf"));
    if (!conf.open(QIODevice::Append))
        m_error = "cannot write postgresql.conf";
    conf.write(QStringLiteral("\nport = %1\nunix_socket_directories = '%2'\n"
                              "listen_addresses = '127.0.0.1'\nfsync = %3\n"
                              "max_connections = 30\nshared_buffers = 16MB\n")
                   .arg(m_port)
                   .arg(socketFolder, QString::fromLatin1(durable ? "on" : "off"))
                   .toUtf8());
    conf.close();
    const auto writePassFile
        = [this](const QString &path, const QString &role, const QString &password) {
              QFile pass(path);
              if (pass.open(QIODevice::WriteOnly)) {
                  // By address, and by the name a test may give for it.
                  for (const char *host : { "127.0.0.1", "localhost" })
                      pass.write(QStringLiteral("%1:%2:*:%3:%4\n")
                                     .arg(QLatin1String(host))
                                     .arg(m_port)
                                     .arg(role, password)
                                     .toUtf8());
                  pass.close();
                  // libpq on POSIX systems ignores a password file that the group or others can
                  // read.
                  pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                  // Under Wine that is only the read-only attribute; the host's libpq (psql)
                  // ignores a password file others may read.
                  if (HostProcess::viaRunner())
                      onHost("chmod", { "600", hostPath(path) });
              }
          };
    // The role is a wildcard, so logins that addGate() creates later match without the file being
    // rewritten.
    writePassFile(passFile(), "*", gatePassword()); // every gate's login has the same
    // For an owner who signs in over TCP: ticket-verify takes no password in an address.
    writePassFile(ownerPassFile(), "postgres", "owner-secret");
    start();
}

PgServer::~PgServer()
{
    // An immediate stop skips the final checkpoint, which is fine for data about to be deleted. It
    // runs before the members are destroyed, so the data folder still exists.
    if (m_running)
        run("pg_ctl", { "-D", m_dir.filePath("data"), "-m", "immediate", "-w", "stop" });
}

bool PgServer::start()
{
    // With -w pg_ctl returns once the server accepts connections, or fails after 60 seconds, so a
    // caller may connect right after a true result.
    if (!run("pg_ctl",
             { "-D", m_dir.filePath("data"), "-l", m_dir.filePath("server.log"), "-w", "-t", "60",
               "start" })) {
        // pg_ctl only says to look at the log: the server's own words say why.
        QFile log(m_dir.filePath("server.log"));
        if (log.open(QIODevice::ReadOnly))
            m_error += "server.log: " + QString::fromLocal8Bit(log.readAll().right(2000));
        return false;
    }
    m_running = true;
    return true;
}

bool PgServer::stop()
{
    // After a failure m_running stays true, and the destructor tries again to stop the server.
    if (!run("pg_ctl", { "-D", m_dir.filePath("data"), "-m", "fast", "-w", "stop" }))
        return false;
    m_running = false;
    return true;
}

bool PgServer::enableTls(const QString &certificate, const QString &key)
{
    const QString data = m_dir.filePath("data");
    // server.crt and server.key are the names PostgreSQL looks for in its data folder by default,
    // so the configuration needs no paths.
    for (const auto &[from, to] : { std::pair { certificate, QStringLiteral("server.crt") },
                                    std::pair { key, QStringLiteral("server.key") } }) {
        const QString target = data + "/" + to;
        // QFile::copy() does not overwrite; removing the old file lets this be called again with
        // another certificate.
        QFile::remove(target);
        if (!QFile::copy(from, target)) {
            m_error = "cannot copy " + from;
            return false;
        }
        // PostgreSQL refuses a private key that others can read. Ownership changes after this, as
        // the server reads the files under its own user.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (hostRunsAsRoot())
            giveToServerUser(target);
    }
    QFile conf(data + "/postgresql.conf");
    if (!conf.open(QIODevice::Append)) {
        m_error = "cannot write postgresql.conf";
        return false;
    }
    conf.write("ssl = on\n");
    conf.close();
    // The restart makes the server read the new setting; it is not started again if stopping
    // failed.
    return stop() && start();
}

QString PgServer::ownerUri(const QString &database) const
{
    // A Windows test cannot reach the host's Unix socket: it signs in over TCP with the password
    // of ownerPassFile().
    if (HostProcess::viaRunner())
        return QStringLiteral("postgresql://postgres@127.0.0.1:%1/%2").arg(m_port).arg(database);
    return QStringLiteral("postgresql://postgres@/%1?host=%2&port=%3")
        .arg(database, m_dir.path())
        .arg(m_port);
}

bool PgServer::asOwner(const QString &verifyProgram, const QString &database,
                       const QStringList &arguments)
{
    // The verify program is a plain child of the test, not run through HostProcess, so it gets
    // paths as the test itself sees them.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSFILE", ownerPassFile());
    tool.setProcessEnvironment(env);
    tool.start(verifyProgram, QStringList { "--checkin", ownerUri(database) } + arguments);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit
        || tool.exitCode() != 0) {
        m_error = "ticket-verify " + arguments.join(' ')
            + " failed: " + QString::fromLocal8Bit(tool.readAllStandardError());
        return false;
    }
    return true;
}

QString PgServer::gateUri(const QString &login, const QString &database) const
{
    // TCP on every system, so that a gate has to give its password. The URI holds none: the gate's
    // environment must name passFile() in PGPASSFILE.
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(login).arg(m_port).arg(database);
}

QString PgServer::createSite(const QString &database, const QString &verifyProgram,
                             const QString &gateName)
{
    // The name goes into the statement unquoted and PostgreSQL folds it to lower case: Site would
    // create site, while the URI would ask for Site. Use plain lower-case names.
    query("postgres", "CREATE DATABASE " + database);
    if (!asOwner(verifyProgram, database, { "--init-site" }))
        return {};
    // Roles belong to the whole server, not to one database, so a second site finds gateRole()
    // already there; the block lets that pass.
    query("postgres",
          QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN PASSWORD '%2';"
                         " EXCEPTION WHEN duplicate_object THEN NULL; END $$")
              .arg(gateRole(), gatePassword()));
    if (!asOwner(verifyProgram, database, { "--add-gate", gateName, gateRole() }))
        return {};
    return gateUri(gateRole(), database);
}

QString PgServer::addGate(const QString &database, const QString &gateName,
                          const QString &verifyProgram)
{
    // Counted per server for the same reason: gate_login_1, gate_login_2 and so on stay distinct
    // across databases.
    const QString login = QStringLiteral("gate_login_%1").arg(++m_gates);
    query("postgres",
          QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(login, gatePassword()));
    if (!asOwner(verifyProgram, database, { "--add-gate", gateName, login }))
        return {};
    return gateUri(login, database);
}

// Opens a connection for each call, so temporary tables and SET do not last to the next one.
// Failures do not touch m_error: they come back as a single row starting with "connection failed:
// " or "error: ".
QStringList PgServer::query(const QString &database, const QString &sql) const
{
    const QByteArray uri = ownerUri(database).toUtf8();
    const QByteArray passFile = ownerPassFile().toUtf8();
    const char *const keywords[] = { "dbname", "passfile", nullptr };
    const char *const values[] = { uri.constData(), passFile.constData(), nullptr };
    // The last argument, 1, makes libpq read dbname as a whole URI; the password file can then be
    // given beside it.
    std::unique_ptr<PGconn, void (*)(PGconn *)> conn(PQconnectdbParams(keywords, values, 1),
                                                     PQfinish);
    QStringList rows;
    if (PQstatus(conn.get()) != CONNECTION_OK)
        return { "connection failed: " + QString::fromUtf8(PQerrorMessage(conn.get())) };
    PGresult *result = PQexec(conn.get(), sql.toUtf8().constData());
    if (PQresultStatus(result) == PGRES_TUPLES_OK)
        for (int r = 0; r < PQntuples(result); ++r)
            rows << QString::fromUtf8(PQgetvalue(result, r, 0));
    else if (PQresultStatus(result) != PGRES_COMMAND_OK)
        rows << "error: " + QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    return rows;
}

QString PgServer::scalar(const QString &database, const QString &sql) const
{
    // Empty when there are no rows; a failed statement gives its error text as the value.
    return query(database, sql).value(0);
}

} // namespace test_support
