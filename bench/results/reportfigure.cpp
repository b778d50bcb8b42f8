/*
 * Times the report over one source as a single figure: the source is opened under a fixed
 * connection name, the report computed on it, the connection removed, and the run count checked
 * against what the caller expects. A failure message or a line of group counts goes to the details
 * before the figure.
 */
#include "reportfigure.h"
#include "benchreport.h"
#include "tcreportsource.h"
#include "tcresultsreport.h"
#include <QSqlDatabase>

namespace tnReportFigure {
namespace {
const char* const cConnection = "report";
} // namespace

bool measure(const char* key, const QString& source, int runs, double floorS)
{
    const auto start = tnBench::tClock::now();
    tcResultsReport report;
    QString error;
    const bool ok = tnReportSource::open(source, cConnection, &error)
                    && report.compute(QSqlDatabase::database(cConnection), &error);
    // Taken before the connection is removed, so its teardown is not timed.
    const double seconds = tnBench::msSince(start) / 1000;
    QSqlDatabase::removeDatabase(cConnection);
    if (!ok || report.totalRuns != runs) {
        tnBench::detail(QString("%1 failed (%2 runs): %3").arg(key).arg(report.totalRuns).arg(error));
        return false;
    }
    tnBench::detail(QString("%1: %2 days, %3 work orders, %4 boards, %5 codes, %6 retested boards, %7 sections")
                        .arg(key)
                        .arg(report.byDay.size())
                        .arg(report.byWorkOrder.size())
                        .arg(report.total.boards)
                        .arg(report.pareto.size())
                        .arg(report.retests.size())
                        .arg(report.sections.size()));
    tnBench::figure(key, seconds, "s", floorS, "s");
    return true;
}
} // namespace tnReportFigure
