#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads the summary files under a folder into the runs and failures tables
// of `db`: one run per CSV record, quoted fields and all. The station comes
// from the file name, as the panel named it. A record that is not a whole
// summary record (its shape, serial number, time, verdict or counts) is
// skipped and named with its file and line; one whose quote never closes
// takes only its own line with it, never the records behind it.
class tcCsvImport
{
public:
    explicit tcCsvImport(QSqlDatabase db) : database(db) {}

    bool importFolder(const QString& folder, QString* error);
    int imported() const { return count; }
    // "file:line: reason", in the order met.
    QStringList skipped() const { return problems; }

    struct tsRecord
    {
        QStringList fields;
        int line = 0;      // where it starts, from 1
        int lines = 1;     // how many lines it spans
        bool closed = true;  // false: a quote still open at the end
    };
    // Splits CSV text into records of fields (RFC 4180 quoting; a line
    // break inside quotes belongs to the field), from `line` on.
    static QVector<tsRecord> records(const QString& text);
    static QVector<QStringList> parse(const QString& text);

private:
    bool importFile(const QString& file, QString* error);
    QString problem(const QStringList& fields) const;
    bool importRecord(const QStringList& fields, const QString& file, int line, QString* error);

    QSqlDatabase database;
    int count = 0;
    QStringList problems;
};
