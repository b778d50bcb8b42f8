#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where the line's shared PostgreSQL server is, read from the setting
// TestFixture/resultsServer: libpq's "key=value" words, for example
//   host=results.line port=5432 dbname=fixture user=station sslmode=verify-full
// The server is reached through PostgreSQL's own authentication (the
// client's password file, a Unix-socket peer, client certificates): a
// password given in the setting is dropped, never used, logged or kept.
class tcResultsServer
{
public:
    static tcResultsServer parse(const QString& text);

    bool isSet() const { return !host.isEmpty() || !database.isEmpty(); }
    // Problems with the setting, for the warning stream (no values of
    // dropped keys in them).
    QStringList problems() const { return notes; }
    // Sets up a QPSQL connection to the server.
    void configure(QSqlDatabase& db) const;
    // Host, port, database and user, for messages.
    QString describe() const;

    QString host;
    int port = 0;
    QString database;
    QString user;

private:
    QStringList options;  // further libpq keys, each "key=value"
    QStringList notes;
};
