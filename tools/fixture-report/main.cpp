// fixture-report: first-pass and final yield, failure codes, retests, time
// per section and fixture wear, from a station's results file, the line's
// server or a folder of summary files.
#include "tcreportsource.h"
#include "tcreportwriter.h"
#include "tcresultsreport.h"
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QTextStream>
#include <cstdio>

namespace {
const char* const cConnection = "report";

int fail(const QString& message)
{
    QTextStream(stderr) << "fixture-report: " << message << "\n";
    return 1;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Yields, failure codes, retests, section times and fixture wear of production test runs.\n"
        "SOURCE is a results file (results.sqlite), a folder of summary files (WO *.log), or\n"
        "postgresql:'host=... port=... dbname=... user=...' for the line's server.");
    parser.addHelpOption();
    parser.addPositionalArgument("SOURCE", "where the runs are");
    const QCommandLineOption htmlOption("html", "write one self-contained HTML page to FILE", "FILE");
    const QCommandLineOption serialOption("serial", "also list every run of serial number N", "N");
    parser.addOption(htmlOption);
    parser.addOption(serialOption);
    parser.process(app);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);
    const QString source = parser.positionalArguments().first();

    int status = 0;
    {
        QString error;
        if (!tnReportSource::open(source, cConnection, &error))
            return fail(error);
        QSqlDatabase db = QSqlDatabase::database(cConnection, false);
        tcResultsReport report;
        bool ok = report.compute(db, &error);
        if (ok && parser.isSet(serialOption)) {
            bool number = false;
            const qint64 serial = parser.value(serialOption).toLongLong(&number);
            ok = number ? report.history(db, serial, &error) : (error = "--serial needs a number", false);
        }
        if (!ok) {
            status = fail(error);
        } else if (parser.isSet(htmlOption)) {
            QSaveFile page(parser.value(htmlOption));
            const QByteArray bytes = tnReportWriter::html(report, source).toUtf8();
            if (!page.open(QIODevice::WriteOnly) || page.write(bytes) != bytes.size() || !page.commit())
                status = fail("cannot write " + parser.value(htmlOption) + ": " + page.errorString());
        } else {
            QTextStream(stdout) << tnReportWriter::text(report);
        }
    }
    QSqlDatabase::removeDatabase(cConnection);
    return status;
}
