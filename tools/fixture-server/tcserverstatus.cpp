/*
 * Builds the administrator's status text from five read-only queries against the results schema
 * and the PostgreSQL role catalogs. read passes each query to lines, which turns every row into
 * one text line of fields separated by two spaces, with control and format characters escaped. The
 * first query that fails stops read and leaves its error in failure. A section with no rows shows
 * "(none)".
 */
#include "tcserverstatus.h"
#include "tcserversetup.h"
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {
const char* const cVersion = "SELECT MAX(version) FROM %1.schema_version";
const char* const cStations = "SELECT r.rolname FROM pg_roles r JOIN pg_auth_members m ON m.member = r.oid"
                              " JOIN pg_roles g ON g.oid = m.roleid WHERE g.rolname = '%1' ORDER BY 1";
const char* const cRuns = "SELECT station, COUNT(*), MAX(end_time) FROM %1.runs GROUP BY station ORDER BY station";
// DISTINCT ON keeps the first row of each station in this order, so the latest end_time wins, and
// the lower run_id breaks a tie between runs that ended together.
const char* const cNewest = "SELECT DISTINCT ON (station) station, run_id, serial_number, end_time FROM %1.runs"
                            " ORDER BY station, end_time DESC, run_id";
const char* const cSetAside = "SELECT run_id, station_role, noted_at, reason FROM %1.set_aside ORDER BY noted_at, run_id";
const char* const cNone = "  (none)";

// Station names and reasons are outside text: a control character is
// shown, never obeyed by the terminal.
QString visible(const QString& text)
{
    QString shown;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            shown += QString("\\u%1").arg(c.unicode(), 4, 16, QChar('0'));
        else
            shown += c;
    }
    return shown;
}
} // namespace

bool tcServerStatus::read(QString* text)
{
    const QString schema = tcServerSetup::cSchema;
    QStringList version;
    QStringList stations;
    QStringList runs;
    QStringList newest;
    QStringList aside;
    // The || chain stops at the first failing query, so *text is set only when all five succeed.
    if (!lines(QString(cVersion).arg(schema), 1, &version) || !lines(QString(cStations).arg(tcServerSetup::cStationsRole), 1, &stations)
        || !lines(QString(cRuns).arg(schema), 3, &runs) || !lines(QString(cNewest).arg(schema), 4, &newest)
        || !lines(QString(cSetAside).arg(schema), 4, &aside))
        return false;
    const auto section = [](const QString& head, const QStringList& rows) {
        return head + "\n" + (rows.isEmpty() ? QString(cNone) : "  " + rows.join("\n  ")) + "\n";
    };
    *text = "schema version: " + version.value(0).trimmed() + "\n"
            + section("station roles (group " + QString(tcServerSetup::cStationsRole) + "):", stations)
            + section("runs per station (station, runs, last end):", runs)
            + section("newest run per station (station, run, serial number, end):", newest)
            + section("runs set aside by stations (run, role, when, reason):", aside);
    return true;
}

bool tcServerStatus::lines(const QString& sql, int columns, QStringList* out)
{
    QSqlQuery query(database);
    if (!query.exec(sql)) {
        failure = query.lastError().text();
        return false;
    }
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < columns; ++i)
            fields << visible(query.value(i).toString());
        *out << fields.join("  ");
    }
    return true;
}
