#pragma once
#include <QSqlDatabase>
#include <QString>

// A station's results file that was damaged is moved aside and a new one
// started; the runs it had not yet sent are offered again at the next
// start: each run that can still be read, whole, is copied into the new
// file with its place in the outbox. The old file is only read.
namespace tcAsideOffer {
// The files moved aside from `localFile`, oldest first.
QStringList asideFiles(const QString& localFile);
// Copies what can be read; warns, with counts, about what cannot.
void offer(const QString& localFile, QSqlDatabase local);
// The runs not yet sent in `file`, -1 when it cannot be read.
int unsentRuns(const QString& file);
} // namespace tcAsideOffer
