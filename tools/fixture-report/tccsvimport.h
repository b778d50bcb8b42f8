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
// takes only its own line with it, never the records behind it. A file is
// read a line at a time: one that cannot be read, or has a line longer
// than any summary line (a link to a device, say), is skipped whole.
class tcCsvImport
{
public:
    explicit tcCsvImport(QSqlDatabase db) : database(db) {}

    bool importFolder(const QString& folder, QString* error);
    int imported() const { return count; }
    // "file:line: reason", in the order met.
    QStringList skipped() const { return problems; }
    // "file: reason" for each file skipped whole, in the order met.
    QStringList skippedFiles() const { return badFiles; }
    // A summary line is a few hundred bytes; this is far beyond any.
    static constexpr qint64 cMaxLineBytes = 64 * 1024;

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
    bool readLines(const QString& file, QString* text);
    bool importFile(const QString& file, QString* error);
    QString problem(const QStringList& fields) const;
    bool importRecord(const QStringList& fields, const QString& file, int line, QString* error);

    QSqlDatabase database;
    int count = 0;
    QStringList problems;
    QStringList badFiles;
};
