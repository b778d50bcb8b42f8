#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The rows a statement selects from a results database, each value as text,
// read through a read-only connection of the test's process (the viewer that
// wrote them is another process).
QList<QStringList> storedRows(const QString& file, const QString& statement);
