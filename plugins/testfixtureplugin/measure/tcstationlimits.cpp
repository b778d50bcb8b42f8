/*
 * Parses the station's limits CSV into a table keyed by part number and measurement name, all or
 * nothing. parse decodes UTF-8, drops a leading byte-order mark, splits on LF and strips a
 * trailing CR, skips blank lines while still counting them, and checks the first non-blank line
 * against the header. Every later line is split by splitRecord and checked by addRow. Any failure
 * goes through fail, which empties the table and records "line N: ...", so a partly valid file
 * never yields a partial table. find looks up the device's own row before the "*" row.
 */
#include "tcstationlimits.h"
#include "tcmeasurement.h"
#include "testfixtureconstants.h"
#include "tnmeasurenumber.h"
#include <QFile>
#include <QStringList>

const QString tcStationLimits::cHeader = QStringLiteral("part_number,name,low,high,unit");
const QString tcStationLimits::cAnyPart = QStringLiteral("*");

namespace {
const QChar cComma = QLatin1Char(',');
const QChar cQuote = QLatin1Char('"');
const QChar cByteOrderMark = QChar(0xFEFF);
// Field indices in header order; cFieldCount comes out as 5, the number of columns a row must
// have.
enum { cPartField, cNameField, cLowField, cHighField, cUnitField, cFieldCount };

const QString cLineError = QStringLiteral("line %1: %2");
const QString cCannotRead = QStringLiteral("cannot be read: %1");
const QString cNoHeader = QStringLiteral("no header; expected %1");
const QString cWrongHeader = QStringLiteral("header is not %1");
const QString cUnclosedQuote = QStringLiteral("a quote is not closed");
const QString cTextAfterQuote = QStringLiteral("text after a closing quote");
const QString cStrayQuote = QStringLiteral("a quote inside a field that is not quoted");
const QString cFieldCountWrong = QStringLiteral("%1 fields, expected %2");
const QString cNoPart = QStringLiteral("part number is empty");
const QString cPartWildcard = QStringLiteral("part number '%1' holds '*'; only '*' alone matches every device");
const QString cBadName = QStringLiteral("name '%1' is not 1 to %2 letters, digits, '.', '_' or '-'");
const QString cBadBound = QStringLiteral("%1 bound '%2' is not a number");
const QString cNoBound = QStringLiteral("neither a low nor a high bound");
const QString cInverted = QStringLiteral("low bound is above high bound");
const QString cDuplicate = QStringLiteral("part number '%1' and name '%2' already on line %3");
const QString cLowWord = QStringLiteral("low");
const QString cHighWord = QStringLiteral("high");

// One CSV line into its fields; false with the problem when it is not one.
bool splitRecord(const QString& line, QStringList& fields, QString& problem)
{
    fields.clear();
    int at = 0;
    const int end = line.size();
    for (;;) {
        int start = at;
        // Leading blanks are skipped only to decide whether the field is quoted; an unquoted field
        // is taken from at and trimmed later.
        while (start < end && line.at(start).isSpace())
            ++start;
        if (start < end && line.at(start) == cQuote) {
            QString value;
            int i = start + 1;
            bool closed = false;
            while (i < end) {
                if (line.at(i) == cQuote) {
                    // A doubled quote inside quotes is one literal quote: "a ""b""" yields a "b".
                    if (i + 1 < end && line.at(i + 1) == cQuote) {
                        value += cQuote;
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += line.at(i++);
            }
            // A quoted field has to close on the same line, because parse has already split the
            // text on LF.
            if (!closed) {
                problem = cUnclosedQuote;
                return false;
            }
            while (i < end && line.at(i).isSpace())
                ++i;
            // After the closing quote only blanks may come before the comma or the line's end, so
            // "x" y is refused rather than joined.
            if (i < end && line.at(i) != cComma) {
                problem = cTextAfterQuote;
                return false;
            }
            fields << value;
            at = i;
        } else {
            int comma = line.indexOf(cComma, at);
            if (comma < 0)
                comma = end;
            const QString value = line.mid(at, comma - at);
            // A quote anywhere in an unquoted field is refused, e.g. ab"c, instead of being kept
            // as text.
            if (value.contains(cQuote)) {
                problem = cStrayQuote;
                return false;
            }
            fields << value.trimmed();
            at = comma;
        }
        // Only a field that reaches the line's end stops the loop; "a,b," gives three fields, a, b
        // and an empty one, because the last ++at lands on end and the next pass reads nothing.
        if (at >= end)
            return true;
        ++at; // past the comma; a comma at the end leaves one more empty field
    }
}
} // namespace

// An open failure is reported here, with problemLine 0, because parse is never reached; its error
// is the device's message, not a "line N" text.
bool tcStationLimits::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        rows.clear();
        problemLine = 0;
        problem = cCannotRead.arg(file.errorString());
        return false;
    }
    return parse(file.readAll());
}

bool tcStationLimits::parse(const QByteArray& content)
{
    rows.clear();
    problem.clear();
    problemLine = 0;

    QString text = QString::fromUtf8(content);
    if (text.startsWith(cByteOrderMark))
        text.remove(0, 1);
    // Splitting keeps empty lines, so a line number is its index plus one, counting blank lines
    // too.
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool headerSeen = false;
    QStringList fields;
    QString what;
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        if (!splitRecord(line, fields, what))
            return fail(number, what);
        if (!headerSeen) {
            // The header is compared field by field after splitting, so blanks around names or
            // quoted names still match, while a different case or order does not.
            if (fields != cHeader.split(cComma))
                return fail(number, cWrongHeader.arg(cHeader));
            headerSeen = true;
            continue;
        }
        if (!addRow(number, fields))
            return false;
    }
    if (!headerSeen)
        return fail(1, cNoHeader.arg(cHeader));
    return true;
}

bool tcStationLimits::addRow(int line, const QStringList& fields)
{
    if (fields.size() != cFieldCount)
        return fail(line, cFieldCountWrong.arg(QString::number(fields.size()), QString::number(cFieldCount)));

    tcStationLimit row;
    row.line = line;
    row.partNumber = fields.at(cPartField);
    row.name = fields.at(cNameField);
    row.unit = fields.at(cUnitField);
    if (row.partNumber.isEmpty())
        return fail(line, cNoPart);
    // "80-*" or "**" is refused; "*" standing alone is the only wildcard.
    if (row.partNumber != cAnyPart && row.partNumber.contains(cAnyPart))
        return fail(line, cPartWildcard.arg(visibleText(row.partNumber)));
    if (!tcMeasurement::isValidName(row.name))
        return fail(line, cBadName.arg(visibleText(row.name), QString::number(tcMeasurement::cMaxNameLength)));
    // splitRecord has already trimmed unquoted fields, and read does not trim, so a quoted bound
    // such as " 3.2" with inner blanks is refused.
    if (!tnMeasureNumber::readBound(fields.at(cLowField), row.limits.low))
        return fail(line, cBadBound.arg(cLowWord, visibleText(fields.at(cLowField))));
    if (!tnMeasureNumber::readBound(fields.at(cHighField), row.limits.high))
        return fail(line, cBadBound.arg(cHighWord, visibleText(fields.at(cHighField))));
    // A row with both bounds empty would limit nothing, so it is refused.
    if (row.limits.isEmpty())
        return fail(line, cNoBound);
    if (row.limits.isInverted())
        return fail(line, cInverted);

    // Duplicates are found by key; the message names the line of the row kept first, e.g. a second
    // "*,VDD_3V3" row reports the earlier line number.
    const QPair<QString, QString> key(row.partNumber, row.name);
    const auto earlier = rows.constFind(key);
    if (earlier != rows.constEnd())
        return fail(line, cDuplicate.arg(visibleText(row.partNumber), row.name, QString::number(earlier->line)));
    rows.insert(key, row);
    return true;
}

bool tcStationLimits::fail(int line, const QString& what)
{
    // Clearing here keeps the all-or-nothing rule, since rows added before the bad line are
    // dropped.
    rows.clear();
    problemLine = line;
    problem = cLineError.arg(QString::number(line), what);
    return false;
}

const tcStationLimit* tcStationLimits::find(const QString& partNumber, const QString& name) const
{
    // With rows "*,VDD_3V3" and "80-004410,VDD_3V3", part 80-004410 gets its own row; any other
    // part falls back to the "*" row.
    auto row = rows.constFind(qMakePair(partNumber, name));
    if (row == rows.constEnd())
        row = rows.constFind(qMakePair(cAnyPart, name));
    return row == rows.constEnd() ? nullptr : &row.value();
}
