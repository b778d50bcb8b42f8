#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Where the line's shared PostgreSQL server is, read from the setting
// TestFixture/resultsServer: libpq's connection words, read by libpq itself,
// for example
//   host=results.line port=5432 dbname=fixture user=station sslmode=verify-full
// The server is reached through PostgreSQL's own authentication (the
// client's password file, a Unix-socket peer, client certificates): a
// password given in the setting is dropped, never used, logged or kept.
// No value of the setting is ever put into a message: only keys.
class tcResultsServer
{
public:
    static tcResultsServer parse(const QString& text);

    bool isSet() const { return !host.isEmpty() || !database.isEmpty(); }
    // Problems with the setting, for the warning stream (keys only).
    QStringList problems() const { return notes; }
    // Sets up a QPSQL connection to the server. A station's connection is
    // bounded: statement and lock time-outs, keep-alives. The set-up tool's
    // is not, since a migration may take long.
    enum teUse { eStation, eAdministration };
    void configure(QSqlDatabase& db, teUse use = eStation) const;
    // The same connection as libpq's words, for a connection made with
    // libpq itself (never with a password: the setting's is dropped).
    QByteArray connectionWords() const;
    // Host, port, database and user, for messages.
    QString describe() const;

    QString host;
    int port = 0;
    QString database;
    QString user;
    int connectTimeoutS = 0;

    // A silent server is given up on after this long at most; 0 (libpq's
    // "for ever") becomes this too.
    static constexpr int cMaxConnectTimeoutS = 10;
    static constexpr int cStatementTimeoutMs = 5000;
    static constexpr int cLockTimeoutMs = 3000;

private:
    QStringList options;  // further libpq words, each "key='value'"
    QStringList notes;
};
