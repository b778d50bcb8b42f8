#include "tccsvimport.h"
#include "tcresultsschema.h"
#include "tcrunrecord.h"
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextCodec>
#include <QVariant>

namespace {
// "WO <work order> <MM-dd-yy> <station>.log"
const QRegularExpression cSummaryName("^WO \\S+ \\d\\d-\\d\\d-\\d\\d (.*)\\.log$");
const QRegularExpression cNumber("^[0-9]{1,12}$");
const char* const cPattern = "WO *.log";
const char* const cInsertFailure =
    "INSERT INTO failures (run_id, position, code, text) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING";
using namespace tnSummaryFormat;

bool isLineEnd(QChar c)
{
    return c == '\n' || c == '\r';
}

// Past the line end at `i` (a CR LF pair is one).
int pastLineEnd(const QString& text, int i)
{
    return text.at(i) == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n' ? i + 2 : i + 1;
}

// One record from `pos` on; false when only blank lines were left.
bool nextRecord(const QString& text, int& pos, int& line, tcCsvImport::tsRecord& record)
{
    record = tcCsvImport::tsRecord();
    record.line = line;
    QString field;
    bool quoted = false;
    bool any = false;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        if (isLineEnd(c)) {
            pos = pastLineEnd(text, pos);
            ++line;
            if (quoted) {
                field += c == '\r' ? QStringLiteral("\n") : QString(c);
                ++record.lines;
                continue;
            }
            if (!any && field.isEmpty()) {
                record.line = line;
                continue;
            }
            record.fields << field;
            return true;
        }
        ++pos;
        if (quoted) {
            if (c == '"' && pos < text.size() && text.at(pos) == '"') {
                field += '"';
                ++pos;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            record.fields << field;
            field.clear();
            any = true;
        } else {
            field += c;
            any = true;
        }
    }
    if (!any && field.isEmpty())
        return false;
    record.fields << field;
    record.closed = !quoted;
    return true;
}
} // namespace

using tnResultsSchema::nonNull;

QVector<tcCsvImport::tsRecord> tcCsvImport::records(const QString& text)
{
    QVector<tsRecord> all;
    int pos = 0;
    int line = 1;
    tsRecord record;
    while (nextRecord(text, pos, line, record))
        all << record;
    return all;
}

QVector<QStringList> tcCsvImport::parse(const QString& text)
{
    QVector<QStringList> all;
    for (const tsRecord& record : records(text))
        all << record.fields;
    return all;
}

bool tcCsvImport::importFolder(const QString& folder, QString* error)
{
    if (!database.transaction()) {
        *error = database.lastError().text();
        return false;
    }
    QDirIterator it(folder, {cPattern}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // The same summary named in the same order, whatever the file system.
    files.sort();
    for (const QString& file : qAsConst(files)) {
        if (!importFile(file, error)) {
            database.rollback();
            return false;
        }
    }
    if (!database.commit()) {
        *error = database.lastError().text();
        return false;
    }
    return true;
}

// The file's text, read a line at a time, each line bounded; false (and
// the file named) when it cannot be read or a line is too long.
bool tcCsvImport::readLines(const QString& file, QString* text)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        badFiles << file + ": cannot be read";
        return false;
    }
    QByteArray bytes;
    while (true) {
        // One byte more than a line may hold tells a line that is too long.
        // Not atEnd(): a device has nothing buffered before its first read.
        const QByteArray line = in.readLine(cMaxLineBytes + 2);
        if (line.isEmpty()) {
            if (in.error() == QFileDevice::NoError)
                break;
            badFiles << file + ": cannot be read: " + in.errorString();
            return false;
        }
        if ((line.endsWith('\n') ? line.size() - 1 : line.size()) > cMaxLineBytes) {
            badFiles << QString("%1: a line longer than %2 bytes").arg(file).arg(cMaxLineBytes);
            return false;
        }
        bytes += line;
    }
    *text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes);
    return true;
}

// A record that is no summary record and spans lines is taken to be a
// quote that never closed: only its first line is skipped, and reading
// starts again on the next.
bool tcCsvImport::importFile(const QString& file, QString* error)
{
    QString text;
    if (!readLines(file, &text))
        return true;
    int pos = 0;
    int line = 1;
    tsRecord record;
    while (true) {
        const int before = pos;
        const int lineBefore = line;
        if (!nextRecord(text, pos, line, record))
            return true;
        QString why = record.closed ? problem(record.fields) : QStringLiteral("a quote that never closes");
        if (why.isEmpty()) {
            if (!importRecord(record.fields, file, record.line, error))
                return false;
            continue;
        }
        problems << QString("%1:%2: %3").arg(file).arg(record.line).arg(why);
        if (record.lines > 1 || !record.closed) {
            // Back to the record's first line, then past it.
            pos = before;
            line = lineBefore;
            while (pos < text.size() && (line < record.line || !isLineEnd(text.at(pos)))) {
                if (isLineEnd(text.at(pos))) {
                    pos = pastLineEnd(text, pos);
                    ++line;
                } else {
                    ++pos;
                }
            }
            if (pos < text.size()) {
                pos = pastLineEnd(text, pos);
                ++line;
            }
        }
    }
}

// Why the fields are not a summary record, or empty when they are one.
QString tcCsvImport::problem(const QStringList& f) const
{
    if (f.size() != tnSummaryFormat::cColumnCount || f[eTag] != tnSummaryFormat::cRecordTag)
        return QString("not a summary record (%1 fields)").arg(f.size());
    if (!cNumber.match(f[eSerial]).hasMatch())
        return "serial number is not a number";
    if (!QLocale::c().toDateTime(f[eTime], tnSummaryFormat::cRecordTimeFormat).isValid())
        return "start time is not a time";
    if (f[eResult] != tnSummaryFormat::cPassedText && f[eResult] != tnSummaryFormat::cFailedText)
        return "result is neither " + tnSummaryFormat::cPassedText + " nor " + tnSummaryFormat::cFailedText;
    for (int column : {eDaughterSerial, eDaughterInsertions, eMainSerial, eMainInsertions}) {
        if (!cNumber.match(f[column]).hasMatch())
            return QString("column %1 is not a number").arg(column + 1);
    }
    return QString();
}

bool tcCsvImport::importRecord(const QStringList& f, const QString& file, int line, QString* error)
{
    const QDateTime start = QLocale::c().toDateTime(f[eTime], tnSummaryFormat::cRecordTimeFormat);
    // The same line of the same file is the same run, however often read.
    const QByteArray key = (QFileInfo(file).fileName() + "\n" + QString::number(line) + "\n" + f.join(',')).toUtf8();
    const QString id = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    const QString station = cSummaryName.match(QFileInfo(file).fileName()).captured(1);
    const QStringList codes = f[eCodes].split(' ', Qt::SkipEmptyParts);
    const QString time = start.toString(Qt::ISODate);

    QSqlQuery query(database);
    const QVariantList values = {id, nonNull(station), nonNull(time), nonNull(time), f[eSerial].toLongLong(),
                                 nonNull(f[ePartNumber]), QStringLiteral(""), nonNull(f[eDescription]),
                                 nonNull(f[eWorkOrder]), nonNull(f[eTestName]), f[eDaughterSerial].toLongLong(),
                                 QStringLiteral(""), f[eDaughterInsertions].toInt(), f[eMainSerial].toLongLong(),
                                 QStringLiteral(""), f[eMainInsertions].toInt(),
                                 f[eResult] == tnSummaryFormat::cPassedText ? 1 : 0, nonNull(codes.join(' ')),
                                 nonNull(f[eScriptVersion]), QStringLiteral(""), QStringLiteral(""),
                                 QStringLiteral(""), nonNull(file)};
    query.prepare(QString("INSERT INTO runs (%1) VALUES (%2) ON CONFLICT DO NOTHING")
                      .arg(tnResultsSchema::cRunColumns, tnResultsSchema::placeholders(values.size())));
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    // The summary keeps the codes only: their texts are the codes.
    query.prepare(cInsertFailure);
    for (int i = 0; i < codes.size(); ++i) {
        query.addBindValue(id);
        query.addBindValue(i + 1);
        query.addBindValue(codes[i]);
        query.addBindValue(codes[i]);
        if (!query.exec()) {
            *error = query.lastError().text();
            return false;
        }
    }
    ++count;
    return true;
}
