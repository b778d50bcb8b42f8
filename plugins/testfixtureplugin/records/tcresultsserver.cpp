#include "tcresultsserver.h"
#include <QRegularExpression>

namespace {
const char* const cHostKey = "host";
const char* const cPortKey = "port";
const char* const cDatabaseKey = "dbname";
const char* const cUserKey = "user";
const char* const cPasswordKey = "password";
// libpq keys a line may need to reach its server; anything else is ignored.
const QStringList cOptionKeys = {"sslmode",  "sslcert",         "sslkey",          "sslrootcert", "sslcrl",
                                 "passfile", "connect_timeout", "application_name"};
// A station that cannot reach the server gives up quickly and tries later.
const char* const cDefaultTimeout = "connect_timeout=5";
// A value may not start a key of its own: no blanks, quotes or separators.
const QRegularExpression cPlainValue("^[^\\s'\"\\\\;=]+$");
const QRegularExpression cWords("\\s+");
const char* const cPasswordNote =
    "a password in TestFixture/resultsServer is ignored; use the password file (.pgpass), peer or certificates";
} // namespace

tcResultsServer tcResultsServer::parse(const QString& text)
{
    tcResultsServer server;
    bool hasTimeout = false;
    for (const QString& word : text.split(cWords, Qt::SkipEmptyParts)) {
        const QString key = word.section('=', 0, 0).trimmed().toLower();
        const QString value = word.section('=', 1);
        if (key == cPasswordKey) {
            server.notes << cPasswordNote;
            continue;
        }
        if (!word.contains('=') || !cPlainValue.match(value).hasMatch()) {
            server.notes << "ignored in TestFixture/resultsServer: a malformed entry for \"" + key + "\"";
            continue;
        }
        if (key == cHostKey)
            server.host = value;
        else if (key == cPortKey)
            server.port = value.toInt();
        else if (key == cDatabaseKey)
            server.database = value;
        else if (key == cUserKey)
            server.user = value;
        else if (cOptionKeys.contains(key)) {
            server.options << key + "=" + value;
            hasTimeout = hasTimeout || key == "connect_timeout";
        } else
            server.notes << "ignored in TestFixture/resultsServer: unknown key \"" + key + "\"";
    }
    if (!hasTimeout)
        server.options << cDefaultTimeout;
    return server;
}

void tcResultsServer::configure(QSqlDatabase& db) const
{
    db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setConnectOptions(options.join(';'));
}

QString tcResultsServer::describe() const
{
    return QString("%1@%2:%3/%4").arg(user, host, port > 0 ? QString::number(port) : QString(), database);
}
