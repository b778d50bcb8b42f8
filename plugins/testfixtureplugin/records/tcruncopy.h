#pragma once
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

// Copies one run, all its rows, from one results database into another in
// one transaction of the target: all of it arrives, or none (a failed read
// of the source rolls the target back as a failed write does). A row that
// is there already is left as it is, so a copy may be made again.
class tcRunCopy
{
public:
    enum teResult { eCopied, eReadFailed, eWriteFailed };

    teResult copy(const QSqlDatabase& from, QSqlDatabase& to, const QString& runId);
    // Why the last copy failed.
    QSqlError error() const { return failure; }

private:
    teResult fail(QSqlDatabase& to, teResult result, const QSqlError& error);
    teResult copyTable(const QSqlDatabase& from, QSqlDatabase& to, const QString& table, const QString& runId);

    QSqlError failure;
};
