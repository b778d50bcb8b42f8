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
#include <QTextStream>
#include <QVariant>

namespace {
// "WO <work order> <MM-dd-yy> <station>.log"
const QRegularExpression cSummaryName("^WO \\S+ \\d\\d-\\d\\d-\\d\\d (.*)\\.log$");
const char* const cPattern = "WO *.log";
enum teColumn {
    eTag = 0, eTestName = 1, eSerial = 2, eDescription = 3, eScriptVersion = 4, eResult = 6, eCodes = 7,
    eTime = 8, eWorkOrder = 9, eDaughterSerial = 10, eDaughterInsertions = 11, eMainSerial = 12,
    eMainInsertions = 13, ePartNumber = 14
};
} // namespace

using tnResultsSchema::nonNull;

QVector<QStringList> tcCsvImport::parse(const QString& text)
{
    QVector<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            if (any || !field.isEmpty())
                records << (fields << field);
            fields.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty())
        records << (fields << field);
    return records;
}

bool tcCsvImport::importFolder(const QString& folder, QString* error)
{
    if (!database.transaction()) {
        *error = database.lastError().text();
        return false;
    }
    QDirIterator it(folder, {cPattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (!importFile(it.next(), error)) {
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

bool tcCsvImport::importFile(const QString& file, QString* error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        problems << "cannot read " + file;
        return true;
    }
    QTextStream stream(&in);
    stream.setCodec("UTF-8");
    const QVector<QStringList> records = parse(stream.readAll());
    for (int i = 0; i < records.size(); ++i) {
        if (!importRecord(records[i], file, i + 1, error))
            return false;
    }
    return true;
}

bool tcCsvImport::importRecord(const QStringList& f, const QString& file, int line, QString* error)
{
    if (f.size() != tnSummaryFormat::cColumnCount || f[eTag] != tnSummaryFormat::cRecordTag) {
        problems << QString("%1:%2: not a summary record, skipped").arg(file).arg(line);
        return true;
    }
    const QDateTime start = QLocale::c().toDateTime(f[eTime], tnSummaryFormat::cRecordTimeFormat);
    // The same line of the same file is the same run, however often read.
    const QByteArray key = (QFileInfo(file).fileName() + "\n" + QString::number(line) + "\n" + f.join(',')).toUtf8();
    const QString id = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    const QString station = cSummaryName.match(QFileInfo(file).fileName()).captured(1);
    const QStringList codes = f[eCodes].split(' ', Qt::SkipEmptyParts);
    const QString time = start.isValid() ? start.toString(Qt::ISODate) : QString();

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
    query.prepare("INSERT INTO failures (run_id, position, code, text) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING");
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
