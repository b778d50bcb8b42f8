/*
 * Keeps what one run needs to judge the board's MEASURE lines: the limits table read once with its
 * path and SHA-256, the device's part number, and a counter of judged measurements. loadLimits
 * builds a new tcStationLimits and swaps it in only on success. begin sets the device and restarts
 * numbering, so it belongs before the run's first read. read parses each line with tcMeasurement,
 * turns malformed or unreadable lines into eMeasureUnreadable failures, and hands well-formed ones
 * to tnMeasureJudge against the loaded limits and the device set by begin, filling a numbered
 * record.
 */
#include "tcrunmeasures.h"
#include "errorcodes.h"
#include "testfixtureconstants.h"
#include "tnmeasurejudge.h"
#include <QCryptographicHash>
#include <QFile>

namespace {
const QString cCannotRead = QStringLiteral("cannot be read: %1");
// What the unreadable-reading error names: the measurement and what came.
const QString cUnreadableValue = QStringLiteral("%1 = '%2'");
const QString cMalformedLine = QStringLiteral("%1: %2");
const QString cTooLarge = QStringLiteral("larger than %1 bytes; a limits file is a few lines per measurement");
// Far more than any station's limits; a device file named by mistake
// (/dev/zero) must not be read for ever.
constexpr qint64 cMaxLimitsBytes = qint64(4) << 20;
} // namespace

// The file is parsed into a local table first, so a failed load leaves limits, file and sha256 as
// they were and changes only problem.
bool tcRunMeasures::loadLimits(const QString& path)
{
    // An empty path means the station has no limits: everything is cleared and the call succeeds,
    // so later judging falls back to the script's own limits.
    if (path.isEmpty()) {
        limits = tcStationLimits();
        file.clear();
        sha256.clear();
        problem.clear();
        return true;
    }
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        problem = cCannotRead.arg(source.errorString());
        return false;
    }
    // One read: the table and its hash are of the same bytes.
    const QByteArray content = source.read(cMaxLimitsBytes + 1);
    if (source.error() != QFileDevice::NoError) {
        problem = cCannotRead.arg(source.errorString());
        return false;
    }
    if (content.size() > cMaxLimitsBytes) {
        problem = cTooLarge.arg(cMaxLimitsBytes);
        return false;
    }
    tcStationLimits read;
    if (!read.parse(content)) {
        problem = read.error();
        return false;
    }
    limits = read;
    file = path;
    // The hash is of the very bytes parsed, so the recorded digest matches the table in use even
    // if the file changes later.
    sha256 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    problem.clear();
    return true;
}

void tcRunMeasures::begin(const QString& partNumber)
{
    device = partNumber;
    // Positions restart here; read pre-increments, so the first judged measurement of the run gets
    // position 1.
    measured = 0;
}

tcRunMeasures::tsReading tcRunMeasures::read(const QString& line)
{
    tsReading reading;
    const tcMeasurement measurement = tcMeasurement::parse(line);
    reading.kind = measurement.kind();
    switch (measurement.kind()) {
    case tcMeasurement::eNotMeasurement:
        return reading;
    case tcMeasurement::eMalformed: {
        // The name is shown only when the parser found one; otherwise the failure carries just the
        // parser's problem text.
        const QString name = visibleText(measurement.name());
        reading.failure = errorText(eMeasureUnreadable)
                              .arg(name.isEmpty() ? measurement.problem()
                                                  : cMalformedLine.arg(name, measurement.problem()));
        reading.line = reading.failure;
        return reading;
    }
    case tcMeasurement::eUnreadableValue:
        reading.failure = errorText(eMeasureUnreadable)
                              .arg(cUnreadableValue.arg(measurement.name(), visibleText(measurement.valueText())));
        reading.line = reading.failure;
        return reading;
    case tcMeasurement::eMeasurement:
        break;
    }

    // Judged against the part number from begin; before any begin call the device is an empty
    // string, which matches only "*" rows.
    const tnMeasureJudge::tcVerdict verdict = tnMeasureJudge::judge(measurement, device, limits);
    reading.outcome = verdict.outcome;
    reading.line = tnMeasureJudge::text(measurement, verdict);
    // Only a value outside its limits is a failure; a measurement with no limits anywhere is
    // reported but not failed.
    if (verdict.outcome == tnMeasureJudge::eOutsideLimits)
        reading.failure = errorText(eMeasureOutOfLimits).arg(reading.line);
    tcMeasureRecord& record = reading.record;
    // Only well-formed measurements reach this point, so malformed and unreadable lines never use
    // up a position.
    record.position = ++measured;
    record.name = measurement.name();
    record.value = measurement.value();
    // Outside text, written into the records as the failures are.
    record.unit = visibleText(verdict.unit);
    record.low = verdict.limits.low;
    record.high = verdict.limits.high;
    record.outcome = tnMeasureJudge::outcomeWord(verdict.outcome);
    record.limitsSource = tnMeasureJudge::sourceWord(verdict.source);
    return reading;
}
