#pragma once
#include "tcmeasurelimits.h"
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>

// The station's own limits for the board script's measurements.
struct tcStationLimit
{
    QString partNumber; // a device's part number, or "*" for every device
    QString name;       // the measurement's name
    tcMeasureLimits limits;
    QString unit;       // may be empty
    int line = 0;       // where the row is in its file
};

// The station's limits file, read whole or not at all. A CSV text in UTF-8
// (a leading byte-order mark is skipped, lines end in LF or CR LF):
//
//   part_number,name,low,high,unit
//   *,VDD_3V3,3.135,3.465,V
//   80-004410,VDD_3V3,3.2,3.4,V
//
// The first line that is not blank is the header, exactly those five names
// in that order. Blank lines are skipped but counted. A field may be quoted
// ("a ""b"", c" is a "b", c); a quoted field ends on its line. White space
// around a field, and around the quotes of a quoted one, is dropped; inside
// the quotes it stays. Each row names a part number ("*" alone matches every
// device; no other use of "*"), a valid measurement name, a low and a high
// bound (decimal numbers as the board writes them, or empty for no bound;
// at least one given, low not above high; both inclusive) and a unit. A
// part number and name may appear once. A device's own row wins over "*".
class tcStationLimits
{
public:
    // Reads the file; false, with error(), when it cannot be read or is
    // malformed. The table is empty after a failure.
    bool load(const QString& path);
    // The same from the file's raw bytes.
    bool parse(const QByteArray& content);

    // "line <n>: <what is wrong>", or the file's read error; empty after a
    // success.
    QString error() const { return problem; }
    // The line the error is about; 0 when it is about no line.
    int errorLine() const { return problemLine; }

    // The row for this device and measurement: its own, else the "*" row,
    // else none.
    const tcStationLimit* find(const QString& partNumber, const QString& name) const;
    int size() const { return rows.size(); }

    static const QString cHeader;
    static const QString cAnyPart;

private:
    bool fail(int line, const QString& what);
    bool addRow(int line, const QStringList& fields);

    QHash<QPair<QString, QString>, tcStationLimit> rows;
    QString problem;
    int problemLine = 0;
};
