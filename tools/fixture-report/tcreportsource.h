#pragma once
#include <QString>
#include <QStringList>

// Opens what the report reads as a database connection named `connection`:
//  - a results file of a station (SQLite),
//  - "postgresql:" followed by the server's "key=value" words (as in the
//    TestFixture/resultsServer setting; no password, as there),
//  - a folder of summary files ("WO ... .log", one CSV line per run), read
//    into a database in memory; the records it skipped go to `skipped`
//    ("file:line: reason"), or to the warning stream when that is null; a
//    file skipped whole (unreadable, or a line too long) is named there.
// False with the reason when it cannot: then nothing else is read, not
// even libpq's default database for words that name no server.
namespace tnReportSource {
bool open(const QString& source, const QString& connection, QString* error, QStringList* skipped = nullptr);
// True when `source` names a folder of summary files.
bool isSummaryFolder(const QString& source);
extern const char* const cServerPrefix;
} // namespace tnReportSource
