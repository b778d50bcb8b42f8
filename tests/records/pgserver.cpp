/*
 * Gives tests a private PostgreSQL server described by a key=value file named in FIXTURE_PG_INFO.
 * The constructor reads host, port, users and password from it; setting texts and password-file
 * lines are built from those fields. Database work goes through short-lived Connection objects,
 * each logged in as the administrator user and removed when it leaves scope. Set-up runs the
 * fixture-server program, and stopping or resuming runs the script named in FIXTURE_PG_SCRIPT with
 * the info file's path.
 */
#include "pgserver.h"
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {
// Both external programs are killed after 90 s.
constexpr int cScriptTimeoutMs = 90000;

// Owns one named QPSQL connection for a scope; a fresh UUID name lets several exist at once.
class Connection
{
public:
    Connection(const QString& host, const QString& port, const QString& user, const QString& database)
        : name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", name);
        db.setHostName(host);
        db.setPort(port.toInt());
        db.setUserName(user);
        db.setDatabaseName(database);
        // A failed open is only logged; callers see it when their queries fail.
        if (!db.open())
            qWarning() << "cannot reach the private server:" << db.lastError().text();
    }
    // Queries declared after the Connection are destroyed first, so none use the connection when
    // it is removed.
    ~Connection() { QSqlDatabase::removeDatabase(name); }
    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }

private:
    QString name;
};
} // namespace

PgServer::PgServer() : info(qEnvironmentVariable("FIXTURE_PG_INFO"))
{
    QFile file(info);
    // Without the file, host stays empty, so available() is false and reason says why.
    if (info.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        reason = "the suite was started without its private server (run it through ctest)";
        return;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Splits at the first '=' only: tcp_password=a=b gives the value a=b. Unmatched keys are
        // ignored.
        const QString key = line.section('=', 0, 0);
        const QString value = line.section('=', 1);
        if (key == "host")
            host = value;
        else if (key == "port")
            port = value;
        else if (key == "user")
            user = value;
        else if (key == "tcp_host")
            tcpHost = value;
        else if (key == "tcp_user")
            tcpUser = value;
        else if (key == "tcp_password")
            tcpPassword = value;
        else if (key == "unavailable")
            reason = value;
    }
}

QString PgServer::setting(const QString& name) const
{
    return QString("host=%1 port=%2 dbname=%3 user=%4").arg(host, port, name, user);
}

QString PgServer::tcpSetting(const QString& name) const
{
    // The password comes from libpq's password file, not this text.
    return QString("host=%1 port=%2 dbname=%3 user=%4").arg(tcpHost, port, name, tcpUser);
}

QString PgServer::passFileLine(const QString& name) const
{
    // libpq's password file format: host:port:database:user:password.
    return QString("%1:%2:%3:%4:%5").arg(tcpHost, port, name, tcpUser, tcpPassword);
}

bool PgServer::createBareDatabase(const QString& name, const QString& options)
{
    {
        // Works from the postgres database, since a database cannot be dropped while connected to
        // it.
        Connection admin(host, port, user, "postgres");
        QSqlQuery query(admin.db());
        // The name is the test's own constant.
        query.exec("DROP DATABASE IF EXISTS " + name);
        // A failed DROP is ignored; only a failed CREATE fails the call.
        if (!query.exec("CREATE DATABASE " + name + " " + options)) {
            qWarning() << query.lastError().text();
            return false;
        }
    }
    // Lets the TCP role create tables in the new database; with no such role there is nothing to
    // grant.
    return tcpUser.isEmpty() || exec(name, {"GRANT CREATE ON SCHEMA public TO " + tcpUser});
}

bool PgServer::tool(const QStringList& arguments, QString* output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Built beside the tests when the suite names none.
    const QString program = qEnvironmentVariable("FIXTURE_SERVER_TOOL",
                                                 QCoreApplication::applicationDirPath() + "/fixture-server");
    process.start(program, arguments);
    const bool finished = process.waitForFinished(cScriptTimeoutMs);
    if (!finished)
        process.kill();
    const QString said = QString::fromLocal8Bit(process.readAll());
    if (output)
        *output = said;
    // A timeout or crash fails even if the exit code reads 0.
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qWarning().noquote() << "fixture-server" << arguments.value(0) << "failed:" << said;
    return ok;
}

bool PgServer::createDatabase(const QString& name, const QString& options)
{
    return createBareDatabase(name, options) && tool({"init", setting(name)});
}

QString PgServer::roleSetting(const QString& name, const QString& role) const
{
    return QString("host=%1 port=%2 dbname=%3 user=%4").arg(tcpHost, port, name, role);
}

QString PgServer::rolePassFileLine(const QString& name, const QString& role, const QString& password) const
{
    return QString("%1:%2:%3:%4:%5").arg(tcpHost, port, name, role, password);
}

bool PgServer::writePassFile(const QString& file, const QStringList& lines)
{
    QFile pass(file);
    if (!pass.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !pass.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    // Lines get a trailing newline: {"a","b"} writes "a\nb\n". Succeeds when any byte was written.
    return pass.write((lines.join('\n') + '\n').toUtf8()) > 0;
}

bool PgServer::setPassword(const QString& role, const QString& password) const
{
    // Both are the test's own constants.
    return exec("postgres", {QString("ALTER ROLE \"%1\" PASSWORD '%2'").arg(role, password)});
}

QVariant PgServer::value(const QString& name, const QString& sql) const
{
    Connection connection(host, port, user, name);
    QSqlQuery query(connection.db());
    // A null QVariant when the statement fails or returns no rows.
    if (!query.exec(sql) || !query.next())
        return QVariant();
    return query.value(0);
}

bool PgServer::exec(const QString& name, const QStringList& statements) const
{
    Connection connection(host, port, user, name);
    QSqlDatabase db = connection.db();
    if (!db.transaction())
        return false;
    for (const QString& statement : statements) {
        QSqlQuery query(db);
        // The first failing statement is logged and rolls back the whole list.
        if (!query.exec(statement)) {
            qWarning() << statement << query.lastError().text();
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

bool PgServer::script(const QString& command) const
{
    QProcess process;
    process.start(qEnvironmentVariable("FIXTURE_PG_SCRIPT"), {command, info});
    // A script still running at the timeout is killed and counts as failed.
    if (!process.waitForFinished(cScriptTimeoutMs)) {
        process.kill();
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PgServer::stop() const
{
    return script("stop");
}

bool PgServer::resume() const
{
    return script("resume");
}
