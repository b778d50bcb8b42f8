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
    // A new empty database `name` (an old one of that name is dropped).
    bool createDatabase(const QString& name);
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
    QString reason;
};
