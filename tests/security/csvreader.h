#pragma once
// A strict reader of comma-separated records (quoted fields may hold
// commas, doubled quotes and line breaks), to see a summary file the way a
// spreadsheet or a database import sees it.
#include <QString>
#include <QStringList>
#include <QVector>

namespace csv {

// Parses `text` into records of fields. Returns false on a stray quote or an
// unterminated quoted field.
inline bool parse(const QString& text, QVector<QStringList>& records)
{
    records.clear();
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    bool inRecord = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        inRecord = true;
        if (c == '"') {
            if (!field.isEmpty() || wasQuoted)
                return false;
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            fields << field;
            records << fields;
            fields.clear();
            field.clear();
            wasQuoted = inRecord = false;
        } else {
            if (wasQuoted)
                return false;
            field += c;
        }
    }
    if (quoted)
        return false;
    if (inRecord) {
        fields << field;
        records << fields;
    }
    return true;
}

} // namespace csv
