#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

// The private PostgreSQL server that tools/pgcluster.sh started for the
// suite (CTest fixture "pgcluster"), as the tests see it.
class PgServer
{
public:
    PgServer();

    bool available() const { return !host.isEmpty(); }
    QString unavailableReason() const { return reason; }

    // The TestFixture/resultsServer text for database `name`.
    QString setting(const QString& name) const;
    // The same over TCP on the loopback address, as the role that logs in
    // with a password (scram-sha-256); the text names no password.
    QString tcpSetting(const QString& name) const;
    bool hasPasswordRole() const { return !tcpPassword.isEmpty(); }
    // The password file's line for that role on database `name`.
    QString passFileLine(const QString& name) const;
    QString password() const { return tcpPassword; }
    // A new database `name` (an old one of that name is dropped), set up
    // for the stations by `fixture-server init`; `options` are more words
    // of CREATE DATABASE, the test's own constants.
    bool createDatabase(const QString& name, const QString& options = QString());
    // The same, empty: no results tables.
    bool createBareDatabase(const QString& name, const QString& options = QString());
    // Runs the line's set-up tool, fixture-server, with `arguments`; its
    // standard output and error go to `output`.
    bool tool(const QStringList& arguments, QString* output = nullptr) const;
    // The setting of a station that logs in over TCP as `role`, and its
    // password file line (the password set by the administrator here).
    QString roleSetting(const QString& name, const QString& role) const;
    QString rolePassFileLine(const QString& name, const QString& role, const QString& password) const;
    bool setPassword(const QString& role, const QString& password) const;
    // The client's password file with these lines, readable by its owner
    // only (libpq ignores any other).
    static bool writePassFile(const QString& file, const QStringList& lines);
    // The first value of `sql` on database `name`.
    QVariant value(const QString& name, const QString& sql) const;
    // Runs `statements` on database `name` in one transaction.
    bool exec(const QString& name, const QStringList& statements) const;

    bool stop() const;
    bool resume() const;

private:
    bool script(const QString& command) const;

    QString info;
    QString host;
    QString port;
    QString user;
    QString tcpHost;
    QString tcpUser;
    QString tcpPassword;
    QString reason;
};
