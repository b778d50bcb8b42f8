/*
 * Turns a failed PostgreSQL login, a failed statement or the server's schema version into an
 * answer kind and a reason the operator can act on. Logins are judged by the words of the server's
 * message, statements by their SQLSTATE, either by class prefix or by whole code, with a broken
 * connection tested first. Each function returns at its first match, so the order of its tests
 * decides between cases that overlap.
 */
#include "tcserveranswer.h"
#include "tcresultsschema.h"
#include <QSqlDriver>
#include <QVariant>
#include <libpq-fe.h>

namespace {
// PostgreSQL's error classes and codes (SQLSTATE) that decide.
const char* const cDataException = "22";
const char* const cConstraint = "23";
const char* const cConnectionClass = "08";
const char* const cOperatorIntervention = "57P";
const char* const cNoRights = "42501";
const char* const cNoTable = "42P01";
const char* const cNoColumn = "42703";
const char* const cStatementTimeout = "57014";
// Each of these whole codes makes a statement failure count as busy, so the run is tried again
// later.
const QStringList cBusyCodes = {"55P03", "40P01", "40001", "53300", "53400"};

// Words of the server's answer to a login, as it gives them (the test
// server and a line's server speak in its default language).
const char* const cServerSaid = "FATAL:";
const QStringList cAuthenticationWords = {"authentication failed", "no password supplied", "no pg_hba.conf entry",
                                          "certificate"};
const char* const cUnknownRole = "role \"%1\" does not exist";
const char* const cUnknownDatabase = "database \"";
const char* const cDoesNotExist = "does not exist";
const char* const cTooManyClients = "too many clients";
const char* const cStartingOrStopping = "the database system is";

const char* const cAuthenticationReason =
    "authentication failed for role %1 (check the station's password file, peer or certificate): %2";
const char* const cUnknownRoleReason = "the server has no role %1; add it with fixture-server add-station";
const char* const cUnknownDatabaseReason = "the server has no such database: %1";
const char* const cOtherLoginReason = "the server refused the login: %1";
const char* const cNoRightsReason = "no rights: role %1 is not in the stations' group; add it with "
                                    "fixture-server add-station";
const char* const cNoTablesReason = "the server has no results tables; set it up with fixture-server init";
const char* const cNoColumnReason = "the server's tables lack a column this station writes (%1); bring them up to "
                                    "date with fixture-server migrate";
const char* const cOlderReason = "the server has schema version %1, this station needs %2; bring it up to date "
                                 "with fixture-server migrate";
const char* const cNewerReason = "the server has schema version %1, newer than this station's %2; update the station";

// Trims before splitting, so leading blank lines are skipped: "\n FATAL: x\nDETAIL: y" gives
// "FATAL: x".
QString firstLine(const QString& text)
{
    return text.trimmed().section('\n', 0, 0).trimmed();
}

// Reports whether the connection is known to be dead; a closed database or one with no driver
// counts as dead.
bool connectionBroken(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return true;
    const QVariant handle = db.driver()->handle();
    // A handle that is not libpq's connection cannot be asked for its state, so it counts as still
    // alive.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return false;
    // The variant's data holds the PGconn pointer itself, so it is dereferenced once to get the
    // connection.
    PGconn* connection = *static_cast<PGconn* const*>(handle.data());
    return !connection || PQstatus(connection) == CONNECTION_BAD;
}
} // namespace

tcServerAnswer tcServerAnswer::ofLogin(const QSqlError& error, const QString& role)
{
    // The authentication test below reads this whole text, case-insensitively, before the "FATAL:"
    // test, so those words count wherever they appear, and the reason carries the text's first
    // line rather than the line from "FATAL:".
    const QString said = error.databaseText();
    // The server's own line, from "FATAL:" on; it is only used after the text is known to contain
    // "FATAL:".
    const QString line = firstLine(said.mid(said.indexOf(cServerSaid)));
    for (const QString& words : cAuthenticationWords) {
        if (said.contains(words, Qt::CaseInsensitive))
            return tcServerAnswer(eRefused, QString(cAuthenticationReason).arg(role, firstLine(said)));
    }
    // Without "FATAL:" the server never answered, so the driver's first line of text is the
    // reason.
    if (!said.contains(cServerSaid))
        return tcServerAnswer(eUnreachable, firstLine(error.text()));
    // Matches the role in quotes: for role st7 it looks for `role "st7" does not exist`.
    if (said.contains(QString(cUnknownRole).arg(role)))
        return tcServerAnswer(eRefused, QString(cUnknownRoleReason).arg(role));
    if (said.contains(cUnknownDatabase) && said.contains(cDoesNotExist))
        return tcServerAnswer(eRefused, QString(cUnknownDatabaseReason).arg(line));
    if (said.contains(cTooManyClients))
        return tcServerAnswer(eBusy, line);
    // Starting up or shutting down: as good as away.
    if (said.contains(cStartingOrStopping))
        return tcServerAnswer(eUnreachable, line);
    // Any other login the server answered is refused, quoting the server's line.
    return tcServerAnswer(eRefused, QString(cOtherLoginReason).arg(line));
}

tcServerAnswer tcServerAnswer::ofStatement(const QSqlError& error, const QSqlDatabase& db, const QString& role)
{
    // The SQLSTATE the server sent; it stays empty when no server answer arrived.
    const QString code = error.nativeErrorCode();
    const QString said = firstLine(error.databaseText().isEmpty() ? error.text() : error.databaseText());
    // Tested first, so a dead connection is unreachable whatever code came with it, and an empty
    // code never reaches the code tests below.
    if (code.isEmpty() || code.startsWith(cConnectionClass) || code.startsWith(cOperatorIntervention)
        || connectionBroken(db))
        return tcServerAnswer(eUnreachable, said);
    if (code == cNoRights)
        return noRights(role);
    if (code == cNoTable)
        return tcServerAnswer(eRefused, cNoTablesReason);
    // Tables older than the station: no run of it can go there, so each
    // waits in the outbox rather than being set aside.
    if (code == cNoColumn)
        return tcServerAnswer(eRefused, QString(cNoColumnReason).arg(said));
    if (code == cStatementTimeout || cBusyCodes.contains(code))
        return tcServerAnswer(eBusy, said);
    // A data exception or a constraint refuses only this run's content, not the station.
    if (code.startsWith(cDataException) || code.startsWith(cConstraint))
        return tcServerAnswer(eRunRefused, said);
    // Any other code the server gave refuses the station, with the server's first line as the
    // reason.
    return tcServerAnswer(eRefused, said);
}

tcServerAnswer tcServerAnswer::noRights(const QString& role)
{
    return tcServerAnswer(eRefused, QString(cNoRightsReason).arg(role));
}

tcServerAnswer tcServerAnswer::ofVersion(int version)
{
    using tnResultsSchema::cVersion;
    if (version == cVersion)
        return accepted();
    // A version of zero or below is read as a server without results tables.
    if (version <= 0)
        return tcServerAnswer(eRefused, cNoTablesReason);
    // If the station's version were 4, a server at 3 would get "schema version 3, this station
    // needs 4", and one at 5 the reason saying it is newer.
    return tcServerAnswer(eRefused, QString(version < cVersion ? cOlderReason : cNewerReason).arg(version).arg(cVersion));
}
