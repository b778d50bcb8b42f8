// The board's measurement lines and the station's limits file as outside
// text. The first byte chooses: 'F' reads the rest as a limits file, any
// other reads it as one console line.
// A line: a reading carries a valid name, a finite value and bounds in
// order, and written back in its shortest form it reads the same; a value
// that cannot be read is not a number; a malformed line says why; the shown
// text never breaks a line. A file: read whole with no error, or refused
// with "line <n>: " naming a line the file has and an empty table; the
// judgement of a reading against it has a source exactly when it has
// limits.
#include "fuzzsupport.h"
#include "measure/tcmeasurement.h"
#include "measure/tcstationlimits.h"
#include "measure/tnmeasurejudge.h"
#include "measure/tnmeasurenumber.h"
#include "testfixtureconstants.h"
#include <QRegularExpression>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
const QString cDevice = QStringLiteral("80-004410");
const QString cOtherDevice = QStringLiteral("80-000001");
const QString cPrefix = QStringLiteral("TESTFIXTURE:MEASURE:");
const QRegularExpression cLineError(QStringLiteral("\\Aline ([1-9][0-9]*): "));

bool breaks(const QString& text)
{
    for (const QChar c : text) {
        if (breaksLine(c))
            return true;
    }
    return false;
}

bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (a == 0 && b == 0);
}

bool sameBound(const std::optional<double>& a, const std::optional<double>& b)
{
    return a.has_value() == b.has_value() && (!a || sameDouble(*a, *b));
}

QString boundText(const std::optional<double>& bound)
{
    return bound ? tnMeasureNumber::text(*bound) : QString();
}

void checkJudgement(const tcMeasurement& m, const QString& part, const tcStationLimits& station)
{
    const tnMeasureJudge::tcVerdict verdict = tnMeasureJudge::judge(m, part, station);
    if ((verdict.source == tnMeasureJudge::eNoSource) != (verdict.outcome == tnMeasureJudge::eNoLimits))
        fuzz::fail("a source without an outcome, or an outcome without a source");
    if (verdict.limits.isEmpty() != (verdict.source == tnMeasureJudge::eNoSource))
        fuzz::fail("limits without a source, or a source without limits");
    if (m.kind() == tcMeasurement::eMeasurement && breaks(tnMeasureJudge::text(m, verdict)))
        fuzz::fail("the shown text breaks a line");
}

void checkLine(const QString& line)
{
    const tcMeasurement m = tcMeasurement::parse(line);
    switch (m.kind()) {
    case tcMeasurement::eNotMeasurement:
    case tcMeasurement::eMalformed:
        if (m.problem().isEmpty() != (m.kind() == tcMeasurement::eNotMeasurement))
            fuzz::fail("a malformed line without its problem, or a problem on another line");
        break;
    case tcMeasurement::eUnreadableValue: {
        double value = 0;
        if (!tcMeasurement::isValidName(m.name()) || tnMeasureNumber::read(m.valueText(), value))
            fuzz::fail("an unreadable value that reads, or one with a bad name");
        break;
    }
    case tcMeasurement::eMeasurement: {
        if (!tcMeasurement::isValidName(m.name()) || !std::isfinite(m.value()) || m.limits().isInverted()
            || !m.problem().isEmpty())
            fuzz::fail("a reading with a bad name, value or bounds");
        const QString again = cPrefix + m.name() + QLatin1Char(':') + tnMeasureNumber::text(m.value())
                              + QLatin1Char(':') + m.unit() + QLatin1Char(':') + boundText(m.limits().low)
                              + QLatin1Char(':') + boundText(m.limits().high);
        const tcMeasurement back = tcMeasurement::parse(again);
        if (back.kind() != tcMeasurement::eMeasurement || back.name() != m.name()
            || !sameDouble(back.value(), m.value()) || back.unit() != m.unit()
            || !sameBound(back.limits().low, m.limits().low) || !sameBound(back.limits().high, m.limits().high))
            fuzz::fail("a reading written back does not read the same");
        break;
    }
    }
    checkJudgement(m, cDevice, tcStationLimits());
}

void checkFile(const QByteArray& content)
{
    tcStationLimits limits;
    if (limits.parse(content)) {
        if (!limits.error().isEmpty() || limits.errorLine() != 0)
            fuzz::fail("an error after a success");
    } else {
        const QRegularExpressionMatch match = cLineError.match(limits.error());
        const int lines = QString::fromUtf8(content).count(QLatin1Char('\n')) + 1;
        if (!match.hasMatch() || match.captured(1).toInt() != limits.errorLine() || limits.errorLine() > lines)
            fuzz::fail("an error that names no line of the file");
        if (limits.size() != 0)
            fuzz::fail("rows kept from a refused file");
        if (breaks(limits.error()))
            fuzz::fail("an error text that breaks a line");
    }
    const tcMeasurement m = tcMeasurement::parse(cPrefix + QStringLiteral("VDD:1:V:0:2"));
    for (const QString& part : {cDevice, cOtherDevice, tcStationLimits::cAnyPart})
        checkJudgement(m, part, limits);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (data[0] == 'F')
        checkFile(rest);
    else
        checkLine(QString::fromUtf8(rest));
    return 0;
}
