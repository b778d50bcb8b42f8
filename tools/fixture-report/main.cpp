// fixture-report: first-pass and final yield, failure codes, retests, time
// per section, fixture wear and measurements, from a station's results
// file, the line's server or a folder of summary files.
#include "tcreportcsv.h"
#include "tcreportmode.h"
#include "tcreportsource.h"
#include "tcreportwriter.h"
#include "tcresultsreport.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTextStream>

namespace {
// Name of the database connection that tnReportSource::open sets up. report() fetches it, and main
// removes it only after report() has returned, when no handle to it is left.
const char* const cConnection = "report";
const char* const cDateFormat = "yyyy-MM-dd";
const char* const cRangeSeparator = " to ";
// Exit status for a wrong command line or a SOURCE that cannot be opened; other failures use 1.
constexpr int cUsageStatus = 2;

int fail(const QString& message, int status = 1)
{
    QTextStream(stderr) << "fixture-report: " << message << "\n";
    return status;
}

// Everything the command line chose; serial counts only when bySerial is set.
struct tsOptions
{
    QString source;
    QString html;
    QString csv;
    bool bySerial = false;
    qint64 serial = 0;
    QString mode;
    tcReportFilter filter;
};

// An empty text means the bound was not given, so it passes.
bool isDate(const QString& text)
{
    return text.isEmpty() || QDate::fromString(text, cDateFormat).isValid();
}

// False with the reason when the command line asks for something wrong.
bool readOptions(QCoreApplication& app, tsOptions& options, QString* error)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Yields, failure codes, retests, section times, fixture wear and measurements of production test runs.\n"
        "SOURCE is a results file (results.sqlite), a folder of summary files (WO *.log), or\n"
        "postgresql:'host=... port=... dbname=... user=...' for the line's server.");
    parser.addHelpOption();
    parser.addPositionalArgument("SOURCE", "where the runs are");
    const QCommandLineOption html("html", "write one self-contained HTML page to FILE", "FILE");
    const QCommandLineOption csv("csv", "write each table as a CSV file into DIR", "DIR");
    const QCommandLineOption serial("serial", "list every run of serial number N instead", "N");
    const QCommandLineOption from("from", "only runs on or after DATE (yyyy-MM-dd)", "DATE");
    const QCommandLineOption to("to", "only runs on or before DATE (yyyy-MM-dd)", "DATE");
    const QCommandLineOption station("station", "only runs of station S (its name or its address)", "S");
    const QCommandLineOption workOrder("work-order", "only runs of work order W", "W");
    const QCommandLineOption part("part", "only runs of part number P (with --serial: that board)", "P");
    const QCommandLineOption operatorId("operator", "only runs of operator ID (signed in when the run started)", "ID");
    const QCommandLineOption mode("mode",
                                  "only runs of MODE: " + tnReportMode::words().join(", ")
                                      + " (every mode); runs stored before modes were kept are production runs",
                                  "MODE", tnReportMode::cProduction);
    parser.addOptions({html, csv, serial, from, to, station, workOrder, part, operatorId, mode});
    // Handles --help and rejects unknown options itself. Unless exactly one SOURCE is given,
    // showHelp below prints the usage and exits with status 2.
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(cUsageStatus);
    options.source = parser.positionalArguments().first();
    options.html = parser.value(html);
    options.csv = parser.value(csv);
    // An option that was not given yields an empty string, which leaves that filter unset.
    options.filter = tcReportFilter{parser.value(from), parser.value(to), parser.value(station),
                                    parser.value(workOrder), parser.value(part), parser.value(operatorId)};
    options.mode = parser.value(mode);
    if (!tnReportMode::valid(options.mode)) {
        *error = "--mode takes one of: " + tnReportMode::words().join(", ");
        return false;
    }
    // The summary files keep no mode: every run there is counted, and
    // only a mode that asks for no fewer runs than that is taken.
    const bool modeKept = !tnReportSource::isSummaryFolder(parser.positionalArguments().value(0));
    if (!modeKept && options.mode != tnReportMode::cProduction && options.mode != tnReportMode::cAll) {
        *error = "the summary files keep no run mode: --mode " + options.mode
                 + " needs a results file or the server";
        return false;
    }
    // With summary files runMode stays empty, so no mode is filtered on and production and all
    // count the same runs.
    options.filter.runMode = modeKept ? tnReportMode::filterValue(options.mode) : QString();
    if (!isDate(options.filter.from) || !isDate(options.filter.to)) {
        *error = "--from and --to take a date as yyyy-MM-dd";
        return false;
    }
    // Plain string order is date order here, because yyyy-MM-dd is fixed-width with the biggest
    // unit first.
    if (!options.filter.from.isEmpty() && !options.filter.to.isEmpty() && options.filter.from > options.filter.to) {
        *error = "--from is after --to";
        return false;
    }
    options.bySerial = parser.isSet(serial);
    // number starts true when --serial is absent, so the function succeeds. Otherwise toLongLong
    // decides, and text such as 12a makes it false.
    bool number = !options.bySerial;
    if (options.bySerial)
        options.serial = parser.value(serial).toLongLong(&number);
    if (!number)
        *error = "--serial needs a number";
    return number;
}

// Builds the header shared by the history, text, HTML and CSV outputs.
tcReportHeader headerOf(const tsOptions& options, const tcResultsReport& report, const QStringList& skipped)
{
    tcReportHeader header;
    header.source = options.source;
    // A missing bound falls back to the first or last day seen in the runs. With only --from
    // given, the range runs from that date to the last day. With no bounds and no runs, the range
    // is empty.
    const QString first = options.filter.from.isEmpty() ? report.firstDay : options.filter.from;
    const QString last = options.filter.to.isEmpty() ? report.lastDay : options.filter.to;
    header.range = first.isEmpty() && last.isEmpty() ? QString() : first + cRangeSeparator + last;
    QDateTime now = QDateTime::currentDateTime();
    // Fixing the current offset makes the ISO text carry it, such as +02:00, instead of a bare
    // local time.
    now.setOffsetFromUtc(now.offsetFromUtc());
    header.made = now.toString(Qt::ISODate);
    header.noSectionTimes = tnReportSource::isSummaryFolder(options.source);
    header.skipped = skipped;
    header.mode = options.mode;
    header.modeKept = !tnReportSource::isSummaryFolder(options.source);
    return header;
}

// QSaveFile writes aside, and only commit puts the file in place. A failed or short write
// therefore leaves any existing file as it was.
bool writeFile(const QString& name, const QString& text, QString* error)
{
    QSaveFile file(name);
    const QByteArray bytes = text.toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    *error = "cannot write " + name + ": " + file.errorString();
    return false;
}

// The report as asked; its exit status.
int report(const tsOptions& options)
{
    QString error;
    QStringList skipped;
    // A source that cannot be opened is a wrong SOURCE, as a wrong option is.
    if (!tnReportSource::open(options.source, cConnection, &error, &skipped))
        return fail(error, cUsageStatus);
    QSqlDatabase db = QSqlDatabase::database(cConnection, false);
    tcResultsReport report;
    report.filter = options.filter;
    // Per-board runs are kept only when an HTML page is to be written.
    report.keepBoardRuns = !options.html.isEmpty();
    if (options.bySerial) {
        if (!report.history(db, options.serial, options.filter.partNumber, &error))
            return fail(error);
        QTextStream(stdout) << tnReportWriter::history(report, options.serial, options.filter.partNumber,
                                                       headerOf(options, report, skipped));
        // Status 1 when the serial number has no runs, although the listing is still printed.
        return report.serialRuns.isEmpty() ? 1 : 0;
    }
    if (!report.compute(db, &error))
        return fail(error);
    const tcReportHeader header = headerOf(options, report, skipped);
    // HTML is written before CSV, and a failure returns at once, so a page that cannot be written
    // means no CSV files.
    if (!options.html.isEmpty() && !writeFile(options.html, tnReportWriter::html(report, header), &error))
        return fail(error);
    if (!options.csv.isEmpty() && !tnReportCsv::write(report, header, options.csv, &error))
        return fail(error);
    // Plain text goes to standard output only when neither file output was asked for.
    if (options.html.isEmpty() && options.csv.isEmpty())
        QTextStream(stdout) << tnReportWriter::text(report, header);
    return 0;
}
} // namespace

// Options are read first, so a wrong command line fails before any source is opened. The
// connection is removed whatever status the report returned.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    tsOptions options;
    QString error;
    if (!readOptions(app, options, &error))
        return fail(error, cUsageStatus);
    const int status = report(options);
    QSqlDatabase::removeDatabase(cConnection);
    return status;
}
