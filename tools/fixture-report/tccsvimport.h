#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads the summary files under a folder into the runs and failures tables
// of `db`: one run per CSV line, quoted fields and all. The station comes
// from the file name, as the panel named it.
class tcCsvImport
{
public:
    explicit tcCsvImport(QSqlDatabase db) : database(db) {}

    bool importFolder(const QString& folder, QString* error);
    int imported() const { return count; }
    QStringList skipped() const { return problems; }

    // Splits CSV text into records of fields (RFC 4180 quoting; a line
    // break inside quotes belongs to the field).
    static QVector<QStringList> parse(const QString& text);

private:
    bool importFile(const QString& file, QString* error);
    bool importRecord(const QStringList& fields, const QString& file, int line, QString* error);

    QSqlDatabase database;
    int count = 0;
    QStringList problems;
};
