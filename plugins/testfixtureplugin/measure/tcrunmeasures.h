#pragma once
#include "tcmeasurement.h"
#include "tcrunrecord.h"
#include "tcstationlimits.h"
#include "tnmeasurejudge.h"
#include <QString>

// The measurements of one run: the station's limits as read at its start,
// the device they are judged for, and the place of each measurement in the
// run. It judges the board's MEASURE lines; what it returns is shown and
// recorded by whoever serves the board's script.
class tcRunMeasures
{
public:
    // What one MEASURE line comes to.
    struct tsReading
    {
        tcMeasurement::teKind kind = tcMeasurement::eNotMeasurement;
        // How the measurement stands to its limits; eNoLimits for a line
        // that is no measurement.
        tnMeasureJudge::teOutcome outcome = tnMeasureJudge::eNoLimits;
        // The judged measurement, its position set; for eMeasurement only.
        tcMeasureRecord record;
        // The status log's message line: the measurement with its limits,
        // or the failure when it could not be read.
        QString line;
        // The error code and text of a failure; empty when none.
        QString failure;
    };

    // Reads the station's limits file (none when `path` is empty) whole,
    // as the bytes it holds now. On failure nothing changes and error()
    // says why (for a malformed file, "line N: ...").
    bool loadLimits(const QString& path);
    QString error() const { return problem; }
    // The file read by the last loadLimits, and the SHA-256 of its bytes in
    // lower-case hex; both empty when there was no file.
    QString limitsFile() const { return file; }
    QString limitsSha256() const { return sha256; }
    const tcStationLimits& stationLimits() const { return limits; }

    // A run of the device with this part number starts: positions from 1.
    void begin(const QString& partNumber);
    QString partNumber() const { return device; }
    int count() const { return measured; }

    // Judges one board line carrying the MEASURE tag (line end allowed).
    tsReading read(const QString& line);

private:
    tcStationLimits limits;
    QString file;
    QString sha256;
    QString problem;
    QString device;
    int measured = 0;
};
