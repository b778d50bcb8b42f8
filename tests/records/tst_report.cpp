// The report over the records of a few runs of the panel (healthy, a partial
// failure and its retest, a cancel): the numbers from the station's file and
// from the folder of summary files, the terminal table, and the HTML page as
// a real browser draws it.
#include "engine/engineharness.h"
#include "tccsvimport.h"
#include "tcreportsource.h"
#include "tcresultsreport.h"
#include "tcresultsstore.h"
#include "recordsample.h"
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// A minute for each run of the report tool; a run still going then counts as a failure, in runTool
// as a null text and elsewhere as a failed QVERIFY on waitForFinished.
constexpr int cToolTimeoutMs = 60000;
// The browser gets twice the tool's time, since a headless start makes a new profile before it
// draws and saves the page.
constexpr int cBrowserTimeoutMs = 120000;
// Looked up on PATH in pageInABrowser only; where it is not found, the drawing check is skipped,
// not failed, after the page's text has been checked.
const char* const cBrowser = "chromium";

// The tool is looked for in the folder FIXTURE_BIN_DIR names; every test that runs the tool,
// through runTool or its own QProcess, starts this path.
QString tool()
{
    return qEnvironmentVariable("FIXTURE_BIN_DIR") + "/fixture-report";
}

// Runs the tool; returns its standard output, or a null text on failure.
QString runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(tool(), arguments);
    // A run still going at the timeout, or one that exits with a nonzero code, gives a null text;
    // its standard error goes to the test log so the reason shows beside the failed check.
    if (!process.waitForFinished(cToolTimeoutMs) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return QString();
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // QString::fromUtf8 of an empty output can give a null text, which callers take to mean
    // failure; an empty, non-null text keeps a successful run with no output apart from a failed
    // one.
    return out.isNull() ? QStringLiteral("") : out;
}

// Counts the pixels within 11 of the colour on each of red, green and blue, so antialiased edges
// and small colour shifts still count: for qRgb(0x2b, 0x6c, 0xb0), red may be from 0x20 to 0x36.
int pixelsNear(const QImage& image, QRgb colour)
{
    int count = 0;
    // Every pixel is read with QImage::pixel; at the 1000 by 1400 window the browser is given,
    // that is 1.4 million reads per colour.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) < 12 && qAbs(qGreen(p) - qGreen(colour)) < 12
                && qAbs(qBlue(p) - qBlue(colour)) < 12)
                ++count;
        }
    }
    return count;
}
} // namespace

// The panel's four runs are made once in initTestCase and read by numbers, terminalTable,
// serialHistory, boardWithoutRuns, operators and pageInABrowser; the other tests build their own
// small sources in temporary folders.
class tst_Report : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void numbers_data();
    void numbers();
    void csvQuotingAndShape();
    void terminalTable();
    void serialHistory();
    void boardWithoutRuns_data();
    void boardWithoutRuns();
    void outsideText();
    void stationNames();
    void operators();
    void summaryGarbage();
    void summaryFileSkipped_data();
    void summaryFileSkipped();
    void sourceNotOpened_data();
    void sourceNotOpened();
    void pageInABrowser();
    void cleanupTestCase();

private:
    // Sets the serial number, gives the step the one section name every run here shares, and runs
    // it to its end through the harness.
    void runOnce(EngineHarness& h, int serial, tcTestStep* step);

    // Kept for the whole case: logBase and resultsFile name files in the folder this harness's
    // runs wrote.
    std::unique_ptr<EngineHarness> harness;
    QString resultsFile;
    QString logBase;
};

void tst_Report::runOnce(EngineHarness& h, int serial, tcTestStep* step)
{
    h.serialSpin()->setValue(serial);
    step->setName("Power Override Test");
    h.useSteps({step});
    h.clickRun();
}

void tst_Report::initTestCase()
{
    harness = std::make_unique<EngineHarness>();
    EngineHarness& h = *harness;
    // The answer to the cancel's question is set before the runs; the cancelled run's failure code
    // ERR0-3 then carries this text, as the terminal's Pareto row shows.
    h.answers().cancelReason("Did not boot");
    // 101 passes at once, 102 fails and passes on its retest, 103 is cancelled: 4 runs of 3
    // boards, 1 passed first time (33.3%), 2 passed in the end (66.7%), one board retested.
    runOnce(h, 101, h.scripted(ePass));
    runOnce(h, 102, h.scripted(eFail)->withError("ERR260-1 Status LED off"));
    runOnce(h, 102, h.scripted(ePass));
    // Declared before the step so the lambda can capture it by reference: when the step starts it
    // cancels its own run.
    tcWaitingStep* waiting = nullptr;
    waiting = new tcWaitingStep(h.panel(), [&] { emit waiting->cancelTests(); });
    runOnce(h, 103, waiting);
    logBase = h.logBase();
    resultsFile = QDir(logBase).filePath("results.sqlite");
    // One summary line for each of the four runs, the cancelled one included, so the summary files
    // hold the same runs as the station's file.
    QCOMPARE(h.summaryLines().size(), 4);
}

void tst_Report::cleanupTestCase()
{
    harness.reset();
}

void tst_Report::numbers_data()
{
    QTest::addColumn<bool>("fromCsv");
    QTest::newRow("station's file") << false;
    QTest::newRow("summary files") << true;
}

void tst_Report::numbers()
{
    QFETCH(bool, fromCsv);
    tcResultsReport report;
    {
        QString error;
        QVERIFY2(tnReportSource::open(fromCsv ? logBase : resultsFile, "numbers", &error), qPrintable(error));
        QVERIFY2(report.compute(QSqlDatabase::database("numbers"), &error), qPrintable(error));
    }
    QSqlDatabase::removeDatabase("numbers");

    QCOMPARE(report.totalRuns, 4);
    QCOMPARE(report.byWorkOrder.size(), 1);
    const tcResultsReport::tsYield& wo = report.byWorkOrder.first();
    QCOMPARE(wo.key, EngineHarness::cWorkOrder);
    QCOMPARE(wo.runs, 4);
    QCOMPARE(wo.boards, 3);
    QCOMPARE(wo.firstPass, 1);  // 101
    // 101 counts in both; 102 counts only for final pass, and 103, cancelled, in neither: 1 and 2
    // of 3 boards.
    QCOMPARE(wo.finalPass, 2);  // 101, and 102 on its retest
    QCOMPARE(report.byDay.size(), 1);
    QCOMPARE(report.byDay.first().key, QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE(report.byPartNumber.first().key, QString("80-004410"));
    // Two failure codes, once each: ERR0-3 from the cancel of 103 and ERR260-1 from 102's first
    // run, so their counts add to 2.
    QCOMPARE(report.pareto.size(), 2);
    QCOMPARE(report.pareto[0].code, QString("ERR0-3"));
    QCOMPARE(report.pareto[1].code, QString("ERR260-1"));
    QCOMPARE(report.pareto[0].count + report.pareto[1].count, 2);
    QCOMPARE(report.retests.size(), 1);
    QCOMPARE(report.retests.first().serial, qint64(102));
    QCOMPARE(report.retests.first().runs, 2);
    QCOMPARE(report.retests.first().passes, 1);
    QVERIFY(report.retests.first().lastPassed);
    // The daughter card gains one insertion per run.
    QVERIFY(!report.wear.isEmpty());
    for (const auto& w : report.wear)
        QCOMPARE(w.maximum, 500);
    // Section times come only from the station's file: the summary files keep no step times, as
    // the tool's own output says.
    if (!fromCsv) {
        QCOMPARE(report.sections.size(), 1);
        QCOMPARE(report.sections.first().section, QString("Power Override Test"));
        QCOMPARE(report.sections.first().runs, 4);
    }
}

void tst_Report::csvQuotingAndShape()
{
    // One line holds a quoted comma, a doubled quote, a quoted line break, a CRLF end, an empty
    // field, a blank line and a last record with no line end; the blank line gives no record, so
    // there are three.
    const QVector<QStringList> records =
        tcCsvImport::parse("LogEntry7,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\nx,,y\n\nlast");
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[0], (QStringList{"LogEntry7", "a,b", "say \"hi\"", "two\nlines"}));
    QCOMPARE(records[1], (QStringList{"x", "", "y"}));
    QCOMPARE(records[2], QStringList{"last"});
}

void tst_Report::terminalTable()
{
    // The panel's runs here are simulated ones, as every test's.
    const QString out = runTool({resultsFile, "--mode", "all"});
    QVERIFY2(!out.isNull(), "the tool failed");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    QVERIFY2(out.startsWith("Source: " + resultsFile + "\nDays: " + today + " to " + today + "\nMade: "),
             qPrintable(out));
    // The time the report was made, in ISO form with whatever follows the seconds (a zone or
    // fraction), then the run count on the next line.
    QVERIFY2(out.contains(QRegularExpression("\\nMade: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\S*\\nRuns: 4\\n")),
             qPrintable(out));
    // The work order's row: runs, boards, first-pass yield (1 of 3), final yield (2 of 3) and
    // boards retested (102).
    QVERIFY2(out.contains(QRegularExpression("\\n12-34-567 +4 +3 +33\\.3% +66\\.7% +1\\n")), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\ntotal +4 +3 +33\\.3% +66\\.7% +1\\n")), qPrintable(out));
    // A Pareto row: code, count, share of the 2 failures, cumulative share, and the text after the
    // code; ERR0-3 reaches 50%, ERR260-1 brings it to 100%.
    QVERIFY2(out.contains(QRegularExpression("\\nERR0-3 +1 +50\\.0% +50\\.0% +Did not boot\\n")), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\nERR260-1 +1 +50\\.0% +100\\.0% +Status LED off\\n")),
             qPrintable(out));
    // The retest table: part number, serial number, its 2 runs, 1 pass, and its last run passed.
    QVERIFY2(out.contains(QRegularExpression("\\n80-004410 +102 +2 +1 +passed")), qPrintable(out));
    QCOMPARE(out.count("\nYield per day\n"), 1);
    QVERIFY(!out.contains("summary files keep no step times"));
    // The same numbers from the summary files, which say why they have no
    // section times.
    const QString fromCsv = runTool({logBase, "--mode", "all"});
    QVERIFY(fromCsv.contains(QRegularExpression("\\n12-34-567 +4 +3 +33\\.3% +66\\.7% +1\\n")));
    QVERIFY2(fromCsv.contains("Time per section: the summary files keep no step times"), qPrintable(fromCsv));
}

void tst_Report::serialHistory()
{
    // One board's runs only: the header names the board, and no per-day yield table is printed.
    const QString out = runTool({resultsFile, "--serial", "102", "--mode", "all"});
    // What is shown, from where, and when, as the other outputs say.
    QVERIFY2(out.startsWith("Board: serial number 102 (every part number)\nSource: " + resultsFile + "\nMade: "),
             qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\nMade: \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\S*\\nRuns: 2\\n")),
             qPrintable(out));
    QVERIFY2(out.contains("Runs of the serial number"), qPrintable(out));
    // One row per run of 102: start time, a station column that may be empty, work order, part
    // number and result.
    QCOMPARE(out.count(QRegularExpression("\\n\\d{4}-\\d\\d-\\d\\dT\\S+ +\\S* +12-34-567 +80-004410 +(passed|failed)")),
             2);
    QVERIFY(out.contains(QRegularExpression("failed +ERR260-1\\n")));
    QVERIFY(!out.contains("Yield per day"));
    // A serial number is a number: nothing else reaches the query.
    QProcess bad;
    bad.start(tool(), {resultsFile, "--serial", "102 OR 1=1"});
    QVERIFY(bad.waitForFinished(cToolTimeoutMs));
    // Exit code 2 is the tool's answer to a bad argument or an unopened source; 1 says no runs
    // were found, 0 that a report was printed.
    QCOMPARE(bad.exitCode(), 2);
}

void tst_Report::boardWithoutRuns_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("said");
    // A serial number never run, and a run serial number asked for under a part number it was
    // never run as: both must find nothing.
    QTest::newRow("unknown serial") << QStringList{"--serial", "999"} << "serial number 999 (every part number)"
                                    << "No runs of serial number 999.\n";
    QTest::newRow("serial of another part") << QStringList{"--serial", "102", "--part", "80-004411"}
                                            << "serial number 102 of part number 80-004411"
                                            << "No runs of serial number 102 of part number 80-004411.\n";
}

// A board with no runs is said to have none, under the header that names
// it, and the exit status says so.
void tst_Report::boardWithoutRuns()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, board);
    QFETCH(QString, said);
    QProcess process;
    process.start(tool(), QStringList{resultsFile, "--mode", "all"} + arguments);
    QVERIFY(process.waitForFinished(cToolTimeoutMs));
    // Nothing found is exit code 1, with the report's header still printed.
    QCOMPARE(process.exitCode(), 1);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Anchored at both ends, so nothing but the header, the mode line, a blank line and the one
    // sentence may be printed; board names and the path hold dots and parentheses, hence the
    // escapes.
    const QRegularExpression shape("^Board: " + QRegularExpression::escape(board) + "\\nSource: "
                                   + QRegularExpression::escape(resultsFile)
                                   + "\\nMade: \\d{4}-\\d\\d-\\d\\dT\\S+\\nRuns: 0\\n"
                                   + "Mode: all runs \\(production, engineering and simulation\\)\\n\\n"
                                   + QRegularExpression::escape(said) + "$");
    QVERIFY2(shape.match(out).hasMatch(), qPrintable(out));
}

// Outside text reaches the terminal in its visible form, and a spreadsheet
// as text, never as a formula.
void tst_Report::outsideText()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("outside.sqlite");
    {
        tcResultsStore store(file);
        // The failure text carries a formula, an escape sequence, a carriage return, a tab and a
        // line break; the work order begins with a minus sign, which a spreadsheet also reads as a
        // formula.
        tcRunRecord record =
            sampleRunRecord(7, false, {"ERR260-9 =HYPERLINK(\"x\") \x1b[31mred\rover\tand\nnext"});
        record.session.workOrder = "-1+2";
        record.session.stationName = "Bench\x1b[1m\r\n\tA";
        QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    const QString out = runTool({file});
    QVERIFY(!out.isNull());
    QVERIFY2(!out.contains(QChar(0x1b)) && !out.contains('\r'), qPrintable(out));
    // Control characters reach the terminal as backslash escapes such as \x1b and \r, so the text
    // is shown, not obeyed.
    QVERIFY2(out.contains("=HYPERLINK(\"x\") \\x1b[31mred\\rover"), qPrintable(out));

    const QString folder = dir.filePath("csv");
    QVERIFY(!runTool({file, "--csv", folder}).isNull());
    // No control character reaches a CSV file but its own line ends.
    for (const QString& name : QDir(folder).entryList({"*.csv"}, QDir::Files)) {
        QFile csv(folder + "/" + name);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        // Lines are split at each line feed and one trailing carriage return is dropped, so a CSV
        // line may end only in CRLF; the message percent-encodes the line so any control character
        // in it is visible.
        for (const QByteArray& line : bytes.split('\n')) {
            const QByteArray cells = line.endsWith('\r') ? line.chopped(1) : line;
            QVERIFY2(!cells.contains('\x1b') && !cells.contains('\r') && !cells.contains('\t'),
                     qPrintable(name + ": " + cells.toPercentEncoding(" ,\"'=()[]\\")));
        }
    }
    QFile codes(folder + "/failure-codes.csv");
    QVERIFY(codes.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(codes.readAll()).split("\r\n");
    QCOMPARE(lines.value(0), QString("code,failed runs,share,cumulative,text"));
    // Shares are numbers a program reads: 1 is all of them.
    QCOMPARE(lines.value(1),
             QString("ERR260-9,1,1,1,\"'=HYPERLINK(\"\"x\"\") \\x1b[31mred\\rover\\tand\\nnext\""));
    // The total row leaves share and cumulative empty and names what it counts.
    QCOMPARE(lines.value(2), QString("total,1,,,failed runs"));
    QFile orders(folder + "/yield-per-work-order.csv");
    QVERIFY(orders.open(QIODevice::ReadOnly));
    // The work order beginning with a minus sign also gets the apostrophe; its one failed run
    // gives 1 run, 1 board, and zero first-pass yield, final yield and retests.
    QVERIFY(QString::fromUtf8(orders.readAll()).contains("\r\n'-1+2,1,1,0,0,0\r\n"));
    QFile stations(folder + "/yield-per-station.csv");
    QVERIFY(stations.open(QIODevice::ReadOnly));
    const QString perStation = QString::fromUtf8(stations.readAll());
    // The station's name is kept as escaped text in the CSV, as in the terminal.
    QVERIFY2(perStation.contains("\r\nBench\\x1b[1m\\r\\n\\tA,1,1,0,0,0\r\n"), qPrintable(perStation));
    QVERIFY(QFile::exists(folder + "/yield-per-day.csv"));
    QVERIFY(QFile::exists(folder + "/retests.csv"));
    QVERIFY(QFile::exists(folder + "/fixture-wear.csv"));
}

// Each board counts for the operator of its first run, its retests with it;
// runs from before sign-in count for nobody. --operator selects one
// operator's runs. A report of runs without operators has no such table.
void tst_Report::operators()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("operators.sqlite");
    {
        tcResultsStore store(file);
        // Board 21 fails under anna.k_2 and passes an hour later under bob; board 22 passes under
        // bob, board 23 under nobody: 4 runs of 3 boards, 2 first-time passes (66.7%), all 3 in
        // the end.
        tcRunRecord first = sampleRunRecord(21, false, {"ERR250-2 HDMI output error"});
        first.operatorId = "anna.k_2";
        tcRunRecord retest = sampleRunRecord(21, true);
        retest.startTime = retest.startTime.addSecs(3600);
        retest.operatorId = "bob";
        tcRunRecord other = sampleRunRecord(22, true);
        other.startTime = other.startTime.addSecs(7200);
        other.operatorId = "bob";
        tcRunRecord nobody = sampleRunRecord(23, true);
        nobody.startTime = nobody.startTime.addSecs(10800);
        for (const tcRunRecord& record : {first, retest, other, nobody})
            QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    const QString out = runTool({file});
    QVERIFY2(out.contains("Yield per operator"), qPrintable(out));
    const QString table = out.mid(out.indexOf("Yield per operator"));
    QVERIFY2(table.contains(QRegularExpression("\\n\\(none\\) +1 +1 +100\\.0% +100\\.0% +0\\n")), qPrintable(out));
    // Board 21 counts for anna.k_2, its first run's operator: 2 runs, 1 board, 0% first pass, 100%
    // final, one retest; bob's row holds only board 22.
    QVERIFY2(table.contains(QRegularExpression("\\nanna\\.k_2 +2 +1 +0\\.0% +100\\.0% +1\\n")), qPrintable(out));
    QVERIFY2(table.contains(QRegularExpression("\\nbob +1 +1 +100\\.0% +100\\.0% +0\\n")), qPrintable(out));
    QVERIFY2(table.contains(QRegularExpression("\\ntotal +4 +3 +66\\.7% +100\\.0% +1\\n")), qPrintable(out));

    const QString bob = runTool({file, "--operator", "bob"});
    // Bob ran 2 runs, the retest of 21 and board 22, but his table row is board 22 alone, and
    // anna.k_2 is named nowhere in the report.
    QVERIFY2(bob.contains("\nRuns: 2\n"), qPrintable(bob));
    QVERIFY2(bob.contains(QRegularExpression("\\nbob +1 +1 +100\\.0% +100\\.0% +0\\n")), qPrintable(bob));
    QVERIFY2(!bob.contains("anna.k_2"), qPrintable(bob));
    const QString anna = runTool({file, "--operator", "anna.k_2"});
    // Only anna.k_2's own run is selected, yet her table row shows 2 runs: the board's retest goes
    // with her.
    QVERIFY2(anna.contains("\nRuns: 1\n"), qPrintable(anna));
    QVERIFY2(anna.contains(QRegularExpression("\\nanna\\.k_2 +2 +1 +0\\.0% +100\\.0% +1\\n")), qPrintable(anna));
    QVERIFY2(anna.contains(QRegularExpression("\\nERR250-2 +1 ")), qPrintable(anna));
    // An operator with no runs still gives exit code 0 here, since runTool returns a null text
    // otherwise; only --serial treats finding nothing as exit code 1.
    const QString none = runTool({file, "--operator", "carl"});
    QVERIFY2(none.contains("\nRuns: 0\n"), qPrintable(none));

    const QString folder = dir.filePath("csv");
    QVERIFY(!runTool({file, "--csv", folder}).isNull());
    QFile perOperator(folder + "/yield-per-operator.csv");
    QVERIFY(perOperator.open(QIODevice::ReadOnly));
    QVERIFY2(perOperator.readAll().contains("anna.k_2,2,1,"), qPrintable(folder));
    const QString page = dir.filePath("page.html");
    QVERIFY(!runTool({file, "--html", page}).isNull());
    QFile html(page);
    QVERIFY(html.open(QIODevice::ReadOnly));
    QVERIFY(html.readAll().contains("Yield per operator"));

    // The panel's runs here had nobody signed in: the report is as before.
    const QString before = runTool({resultsFile, "--mode", "all"});
    // Runs with no operator give no operator table and no "(none)" row, in the terminal or in the
    // CSV folder, while the other tables are still written.
    QVERIFY2(!before.contains("operator") && !before.contains("(none)"), qPrintable(before));
    const QString beforeCsv = dir.filePath("csv-before");
    QVERIFY(!runTool({resultsFile, "--mode", "all", "--csv", beforeCsv}).isNull());
    QVERIFY(!QFile::exists(beforeCsv + "/yield-per-operator.csv"));
    QVERIFY(QFile::exists(beforeCsv + "/yield-per-station.csv"));
}

// A station shows by its name, and by its address where a run has none: in
// the terminal, the CSV export, a board's runs and the page's run lists.
// --station takes either the name or the address.
void tst_Report::stationNames()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("named.sqlite");
    {
        tcResultsStore store(file);
        // Board 11 fails at station 0242AC11000A, named Bench A, and passes on its retest at
        // 0242AC11000B, which has no name; board 12 passes there too.
        tcRunRecord first = sampleRunRecord(11, false, {"ERR250-2 HDMI output error"});
        first.session.station = "0242AC11000A";
        first.session.stationName = "Bench A";
        tcRunRecord retest = sampleRunRecord(11, true);
        retest.startTime = retest.startTime.addSecs(3600);
        retest.session.station = "0242AC11000B";
        tcRunRecord other = sampleRunRecord(12, true);
        other.startTime = other.startTime.addSecs(7200);
        other.session.station = "0242AC11000B";
        for (const tcRunRecord& record : {first, retest, other})
            QCOMPARE(store.store(record), tcResultsStore::eStored);
    }
    const QString out = runTool({file});
    // Board 11 counts for Bench A, where its first run was, 2 runs with the retest; 0242AC11000B,
    // having no name, shows by its address with board 12 only.
    QVERIFY2(out.contains(QRegularExpression("\\nBench A +2 +1 +0\\.0% +100\\.0% +1\\n")), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\n0242AC11000B +1 +1 +100\\.0% +100\\.0% +0\\n")), qPrintable(out));
    // The retest row lists the stations of the board's runs; the named one appears only by its
    // name.
    QVERIFY2(out.contains(QRegularExpression("\\n80-004410 +11 +2 +1 +passed +0242AC11000B, Bench A\\n")),
             qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\nmain board +1234 +Bench A +3 / 500")), qPrintable(out));
    QVERIFY2(!out.contains("0242AC11000A"), qPrintable(out));

    // The name and the address select the same single run, and its board's row still shows both
    // runs.
    for (const QString station : {"Bench A", "0242AC11000A"}) {
        const QString one = runTool({file, "--station", station});
        QVERIFY2(one.contains("\nRuns: 1\n"), qPrintable(one));
        QVERIFY2(one.contains(QRegularExpression("\\nBench A +2 +1 +0\\.0% +100\\.0% +1\\n")), qPrintable(one));
        QVERIFY2(!one.contains(QRegularExpression("\\n0242AC11000B +1")), qPrintable(one));
    }
    // The unnamed address selects its 2 runs, the retest of 11 and board 12, and its table row
    // holds board 12 alone.
    const QString unnamed = runTool({file, "--station", "0242AC11000B"});
    QVERIFY2(unnamed.contains("\nRuns: 2\n"), qPrintable(unnamed));
    QVERIFY2(unnamed.contains(QRegularExpression("\\n0242AC11000B +1 +1 +100\\.0% +100\\.0% +0\\n")),
             qPrintable(unnamed));

    const QString history = runTool({file, "--serial", "11"});
    QVERIFY2(history.contains(QRegularExpression("\\n\\S+ +Bench A +12-34-567 +80-004410 +failed +ERR250-2\\n")),
             qPrintable(history));
    QVERIFY2(history.contains(QRegularExpression("\\n\\S+ +0242AC11000B +12-34-567 +80-004410 +passed\\n")),
             qPrintable(history));

    const QString folder = dir.filePath("csv");
    QVERIFY(!runTool({file, "--csv", folder}).isNull());
    QFile stations(folder + "/yield-per-station.csv");
    QVERIFY(stations.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(stations.readAll());
    // In the CSV the yields are fractions: 1 for 100%, 0 for none.
    QVERIFY2(csv.contains("\r\n0242AC11000B,1,1,1,1,0\r\n"), qPrintable(csv));
    QVERIFY2(csv.contains("\r\nBench A,2,1,0,1,1\r\n"), qPrintable(csv));
    QVERIFY2(!csv.contains("0242AC11000A"), qPrintable(csv));

    const QString page = dir.filePath("named.html");
    QVERIFY(!runTool({file, "--html", page}).isNull());
    QFile html(page);
    QVERIFY(html.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(html.readAll());
    const int runsOf11 = text.indexOf("Runs of 80-004410 serial 11</h3>");
    QVERIFY2(runsOf11 > 0, qPrintable(text));
    // The run list is the text from board 11's heading to the first table end after it, so both
    // stations must be in that board's own table.
    const QString list = text.mid(runsOf11, text.indexOf("</table>", runsOf11) - runsOf11);
    QVERIFY2(list.contains("<td>Bench A</td>") && list.contains("<td>0242AC11000B</td>"), qPrintable(list));
    QVERIFY2(!text.contains("0242AC11000A"), qPrintable(text));
}

// Records that do not parse are skipped, counted and named; a quote that
// never closes takes no good record with it.
void tst_Report::summaryGarbage()
{
    QTemporaryDir dir;
    const QString name = dir.filePath("WO 12-34-567 12-04-26 0242AC110002.log");
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // %1 is the serial number, %2 whether the run passed, %3 the failure text, %4 the minute, so
    // each record has its own start time.
    const QString good = "LogEntry7,USB 3 Interface Board,%1,Power IO,12,,%2,%3,12/4/2026 4:%4:15 PM,12-34-567,4321,12,1234,3,80-004410\r\n";
    // Records 2 and 3 are bad; 1, 4 and 5 remain: serial 5 fails then passes on its retest, serial
    // 7 passes, so 3 runs of 2 boards, 50% first pass, 100% final, one retest.
    file.write((good.arg("5", "False", "ERR260-1 ", "30") + good.arg("abc", "True", "", "31")
                + good.arg("\"6", "True", "", "32") + good.arg("7", "True", "", "33") + good.arg("5", "True", "", "34"))
                   .toUtf8());
    file.close();
    const QString out = runTool({dir.path()});
    QVERIFY(!out.isNull());
    QVERIFY2(out.contains("\nRuns: 3\n"), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\ntotal +3 +2 +50\\.0% +100\\.0% +1\\n")), qPrintable(out));
    QVERIFY2(out.contains("Skipped records: 2"), qPrintable(out));
    // Each skipped record is named by its file and line number, the line counted from 1.
    QVERIFY2(out.contains(name + ":2: serial number is not a number\n"), qPrintable(out));
    QVERIFY2(out.contains(name + ":3: a quote that never closes\n"), qPrintable(out));
}

void tst_Report::summaryFileSkipped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // A link to a device that never ends, and a file with one line far
    // longer than any summary line before a good record.
    QTest::newRow("link to /dev/zero") << "WO 12-34-567 12-04-26 0242AC110003.log"
                                       << "a line longer than 65536 bytes";
    QTest::newRow("over-long line") << "WO 12-34-567 12-04-26 0242AC110004.log" << "a line longer than 65536 bytes";
}

// A summary file that cannot be read, or that has a line no summary line
// could be, is named on the warning stream and skipped whole; the files
// beside it are reported.
void tst_Report::summaryFileSkipped()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString record = "LogEntry7,USB 3 Interface Board,%1,Power IO,12,,True,,12/4/2026 4:30:15 PM,12-34-567,"
                           "4321,12,1234,3,80-004410\r\n";
    QFile good(dir.filePath("WO 12-34-567 12-04-26 0242AC110002.log"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(record.arg(5).toUtf8());
    good.close();
    const QString bad = dir.filePath(name);
    // The data tag chooses how the bad file is made: a symbolic link to /dev/zero, or a real file.
    if (QTest::currentDataTag() == QByteArray("link to /dev/zero")) {
        QVERIFY(QFile::link("/dev/zero", bad));
    } else {
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit, then a good record of serial 6 that must not be counted, since
        // the file is skipped whole; the report holds only serial 5 from the good file.
        file.write(QByteArray(int(tcCsvImport::cMaxLineBytes) + 1, 'x') + "\r\n" + record.arg(6).toUtf8());
    }
    QProcess process;
    process.start(tool(), {dir.path()});
    QVERIFY(process.waitForFinished(cToolTimeoutMs));
    // A skipped file is a warning, not an error: the tool ends normally with exit code 0.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(err.contains(bad + ": " + reason + "\n"), qPrintable(err));
    QVERIFY2(out.contains("\nRuns: 1\n"), qPrintable(out));
    QVERIFY2(out.contains(QRegularExpression("\\n80-004410 +1 +1 +100\\.0% +100\\.0% +0\\n")), qPrintable(out));
}

void tst_Report::sourceNotOpened_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("said");
    // Three malformed connection strings that name no server get the same message, before any
    // connection is tried.
    const QString unread = "postgresql: names no server";
    QTest::newRow("unclosed quote") << "postgresql:host='results.line dbname=fixture" << unread;
    QTest::newRow("key without =") << "postgresql:host results.line" << unread;
    QTest::newRow("no words") << "postgresql:" << unread;
    // Nothing listens on port 1: refused at once.
    QTest::newRow("server not reached") << "postgresql:host=127.0.0.1 port=1 dbname=fixture"
                                        << "cannot reach the server @127.0.0.1:1/fixture: ";
    // A missing file must not be made as a new empty database; the error names it.
    QTest::newRow("no such file") << "/nonexistent/results.sqlite" << "no such file or folder: ";
}

// A source that cannot be opened is an error, never a report of some other
// database (libpq's default one).
void tst_Report::sourceNotOpened()
{
    QFETCH(QString, source);
    QFETCH(QString, said);
    QProcess process;
    process.start(tool(), {source});
    QVERIFY(process.waitForFinished(cToolTimeoutMs));
    QCOMPARE(process.exitCode(), 2);
    // Nothing on standard output, so no empty report can be taken for a real one.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // The message begins with the tool's name, then what went wrong.
    QVERIFY2(err.startsWith("fixture-report: " + said), qPrintable(err));
}

void tst_Report::pageInABrowser()
{
    QTemporaryDir dir;
    const QString page = dir.filePath("report.html");
    QVERIFY(!runTool({resultsFile, "--mode", "all", "--html", page}).isNull());
    QFile file(page);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    QVERIFY(html.contains("<svg class=\"chart\" id=\"yield-chart\""));
    QVERIFY(html.contains("<svg class=\"chart\" id=\"pareto-chart\""));
    // Each retested board's serial number leads to its runs.
    const QRegularExpressionMatch link = QRegularExpression("<a href=\"#(board-[0-9a-f]+-102)\">102</a>").match(html);
    QVERIFY2(link.hasMatch(), qPrintable(html));
    QVERIFY(html.contains("<h3 id=\"" + link.captured(1) + "\">Runs of 80-004410 serial 102</h3>"));
    // One section each for yield per day and fixture wear.
    QCOMPARE(html.count("<h2 id=\"yield-per-day\">"), 1);
    QCOMPARE(html.count("<h2 id=\"fixture-wear\">"), 1);
    // Self-contained: no scripts, nothing fetched from elsewhere.
    QVERIFY(!html.contains("<script", Qt::CaseInsensitive));
    QVERIFY(!html.contains("http://", Qt::CaseInsensitive) || !html.contains("src=", Qt::CaseInsensitive));

    const QString browser = QStandardPaths::findExecutable(cBrowser);
    if (browser.isEmpty())
        QSKIP("no chromium here to draw the page (./fixture test installs it)");
    const QString shot = dir.filePath("shot.png");
    QProcess process;
    // A headless screenshot of the page at a fixed size, from a fresh profile in the temporary
    // folder, with background network services, syncing and updates turned off.
    process.start(browser, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                            "--disable-background-networking", "--disable-component-update", "--disable-sync",
                            "--user-data-dir=" + dir.filePath("profile"), "--hide-scrollbars",
                            "--window-size=1000,1400", "--screenshot=" + shot, QUrl::fromLocalFile(page).toString()});
    QVERIFY(process.waitForFinished(cBrowserTimeoutMs));
    const QImage image(shot);
    // A null image means no screenshot was written; the browser's standard error is shown to say
    // why.
    QVERIFY2(!image.isNull(), qPrintable(QString::fromUtf8(process.readAllStandardError())));
    // The charts' bars are drawn: first-pass, final yield, failure codes.
    QVERIFY(pixelsNear(image, qRgb(0x2b, 0x6c, 0xb0)) > 500);
    QVERIFY(pixelsNear(image, qRgb(0x38, 0xa1, 0x69)) > 500);
    QVERIFY(pixelsNear(image, qRgb(0xc5, 0x30, 0x30)) > 500);
    // The screenshot is copied beside the tool's folder for a person to look at; QFile::copy does
    // not overwrite, and its result is not checked.
    QFile::copy(shot, qEnvironmentVariable("FIXTURE_BIN_DIR") + "/../report-screenshot.png");
}

QTEST_MAIN(tst_Report)
#include "tst_report.moc"
