#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// The tables a run is kept in, the same on a station's local file and on the
// line's shared server. The version lives in a table of its own, so a later
// program can see what it opens and migrate it.
namespace tnResultsSchema {
constexpr int cVersion = 2;

// Creates the tables that are missing and checks the version. False with a
// reason when the database cannot be used (unreadable, or written by a
// newer program).
bool ensure(QSqlDatabase& db, QString* error);

// The version a database has (0: none yet), -1 with a reason when it
// cannot be read.
int storedVersion(QSqlDatabase& db, QString* error);

// The columns of the runs table in the order every statement binds them.
extern const char* const cRunColumns;

// "?, ?, ..." for `count` bound values.
QString placeholders(int count);
// A text to bind: empty text stays empty text, never NULL.
QVariant nonNull(const QString& text);
} // namespace tnResultsSchema
