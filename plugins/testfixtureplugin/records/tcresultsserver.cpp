#include "tcresultsserver.h"
#include <libpq-fe.h>
#include <memory>

namespace {
const char* const cHostKey = "host";
const char* const cPortKey = "port";
const char* const cDatabaseKey = "dbname";
const char* const cUserKey = "user";
const char* const cPasswordKey = "password";
const char* const cTimeoutKey = "connect_timeout";
// libpq keys a line may need to reach its server; any other is dropped.
const QStringList cOptionKeys = {"sslmode", "sslcert", "sslkey", "sslrootcert", "sslcrl", "passfile",
                                 "application_name"};
// A peer that stops answering is noticed within about half a minute, also
// in the middle of a statement whose data the network no longer takes
// (tcp_user_timeout, in ms, bounds unacknowledged data; keep-alives bound
// an idle wait).
const QStringList cKeepAlives = {"keepalives=1", "keepalives_idle=10", "keepalives_interval=5",
                                 "keepalives_count=3", "tcp_user_timeout=30000"};
const char* const cSetting = "TestFixture/resultsServer";
const char* const cPasswordNote =
    "a password in TestFixture/resultsServer is ignored; use the password file (.pgpass), peer or certificates";
const char* const cUnreadableNote =
    "TestFixture/resultsServer cannot be read as libpq connection words (a missing '=' or an unclosed quote); "
    "it is ignored";

QString ignoredNote(const char* why, const QString& key)
{
    return QString("ignored in %1: %2 \"%3\"").arg(cSetting, why, key);
}

// libpq's quoting: the driver puts the words into a connection string as
// they are, and a value may hold blanks or quotes.
QString quoted(const QString& value)
{
    QString escaped = value;
    escaped.replace('\\', "\\\\").replace('\'', "\\'");
    return "'" + escaped + "'";
}

struct tsOptionsFree
{
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
} // namespace

tcResultsServer tcResultsServer::parse(const QString& text)
{
    tcResultsServer server;
    server.connectTimeoutS = cMaxConnectTimeoutS;
    // Ours, never the setting's: a line cannot switch them off.
    server.options = cKeepAlives;
    char* error = nullptr;
    const std::unique_ptr<PQconninfoOption, tsOptionsFree> words(PQconninfoParse(text.toUtf8().constData(), &error));
    // libpq's own message quotes the text: it is not shown.
    PQfreemem(error);
    if (!words) {
        server.notes << cUnreadableNote;
        return server;
    }
    for (const PQconninfoOption* word = words.get(); word->keyword; ++word) {
        if (!word->val)
            continue;
        const QString key = QString::fromUtf8(word->keyword);
        const QString value = QString::fromUtf8(word->val);
        if (key == cPasswordKey)
            server.notes << cPasswordNote;
        else if (key == cHostKey)
            server.host = value;
        else if (key == cPortKey)
            server.port = value.toInt();
        else if (key == cDatabaseKey)
            server.database = value;
        else if (key == cUserKey)
            server.user = value;
        else if (key == cTimeoutKey) {
            bool number = false;
            const int seconds = value.trimmed().toInt(&number);
            if (!number)
                server.notes << ignoredNote("a malformed value for", key);
            else if (seconds > 0)
                server.connectTimeoutS = qMin(seconds, int(cMaxConnectTimeoutS));
        } else if (value.contains(';'))
            // The driver splits its options at ';'.
            server.notes << ignoredNote("a value the driver cannot pass for", key);
        else if (cOptionKeys.contains(key))
            server.options << key + "=" + quoted(value);
        else
            server.notes << ignoredNote("the key", key);
    }
    return server;
}

void tcResultsServer::configure(QSqlDatabase& db, teUse use) const
{
    db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(user);
    QStringList words = options;
    words << QString("%1=%2").arg(cTimeoutKey).arg(connectTimeoutS);
    if (use == eStation) {
        words << "options="
                     + quoted(QString("-c statement_timeout=%1 -c lock_timeout=%2")
                                  .arg(cStatementTimeoutMs)
                                  .arg(cLockTimeoutMs));
    }
    db.setConnectOptions(words.join(';'));
}

QByteArray tcResultsServer::connectionWords() const
{
    QStringList words;
    if (!host.isEmpty())
        words << QString("%1=%2").arg(cHostKey, quoted(host));
    if (port > 0)
        words << QString("%1=%2").arg(cPortKey).arg(port);
    if (!database.isEmpty())
        words << QString("%1=%2").arg(cDatabaseKey, quoted(database));
    if (!user.isEmpty())
        words << QString("%1=%2").arg(cUserKey, quoted(user));
    words << options << QString("%1=%2").arg(cTimeoutKey).arg(connectTimeoutS);
    return words.join(' ').toUtf8();
}

QString tcResultsServer::describe() const
{
    return QString("%1@%2:%3/%4").arg(user, host, port > 0 ? QString::number(port) : QString(), database);
}
