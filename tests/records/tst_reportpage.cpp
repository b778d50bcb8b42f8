// The report's page as a real browser lays it out: every text of every
// chart has its own room (no two labels' boxes meet, none leaves its chart)
// at one day, a month and a year of days, and at 3 and 30 failure codes,
// with the measurements' histograms and trends at a year of days.
// The boxes are read by a script added to a copy of the page; the page
// itself has none.
#include "tcreportwriter.h"
#include "tcresultsreport.h"
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int cBrowserTimeoutMs = 120000;
const char* const cBrowser = "chromium";
// Finds the chart texts whose boxes meet, or that leave their chart, and
// writes them into the page for --dump-dom to show.
const char* const cProbe = R"(<script>
(function () {
  const found = [];
  let texts = 0;
  const meet = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
  document.querySelectorAll('svg.chart').forEach(svg => {
    const frame = svg.getBoundingClientRect();
    const boxes = [...svg.querySelectorAll('text')].map(t => ({ label: t.textContent, box: t.getBoundingClientRect() }));
    texts += boxes.length;
    boxes.forEach((a, i) => {
      if (a.box.width === 0 || a.box.left < frame.left - 1 || a.box.right > frame.right + 1
          || a.box.top < frame.top - 1 || a.box.bottom > frame.bottom + 1)
        found.push(svg.id + ' outside: ' + a.label);
      boxes.slice(i + 1).forEach(b => { if (meet(a.box, b.box)) found.push(svg.id + ': ' + a.label + ' / ' + b.label); });
    });
  });
  const out = document.createElement('pre');
  out.id = 'probe';
  out.textContent = 'texts ' + texts + '\n' + found.join('\n');
  document.body.appendChild(out);
})();
</script>)";

QString browser()
{
    return QStandardPaths::findExecutable(cBrowser);
}

// The screenshot is tall enough to hold every chart of the page.
QStringList browserArguments(const QTemporaryDir& dir, int height = 1400)
{
    return {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + dir.filePath("profile"), "--hide-scrollbars",
            QString("--window-size=1000,%1").arg(height)};
}

// A measurement as a year of runs leaves it: every bin and trend point
// filled, limits close together or far apart, one limit or none, values
// far beyond them, runs outside limits up to the list's bound.
tcMeasureStats::tsRow measured(int i, int days)
{
    tcMeasureStats::tsRow row;
    row.partNumber = i % 2 ? "80-004411" : "80-004410";
    row.name = QString("VDD_RAIL_%1_%2").arg(i).arg(QString(20, 'X'));
    row.unit = i % 3 ? "mV" : QString::fromUtf8("\xc2\xb0" "C");
    const double centre = i % 4 == 0 ? -0.00012345 : 1000.0 * (i + 1);
    const double spread = i % 4 == 0 ? 0.00001 : 50.0 + i;
    if (i % 5 != 4)
        row.high = centre + (i % 2 ? 0.5 : 3) * spread;
    if (i % 5 < 3)
        row.low = centre - (i % 2 ? 0.5 : 3) * spread;
    row.count = 3000 * days;
    row.mean = centre;
    row.sd = spread;
    row.min = centre - (i == 3 ? 80 : 4) * spread;
    row.max = centre + 4 * spread;
    row.fails = 700;
    row.binStart = std::min(row.min, row.low.value_or(row.min));
    row.binWidth = (std::max(row.max, row.high.value_or(row.max)) - row.binStart) / tcMeasureStats::cBins;
    for (int b = 0; b < tcMeasureStats::cBins; ++b)
        row.bins << 100 + (b * 37) % 900;
    const int stretch = (days + tcMeasureStats::cMaxTrendPoints - 1) / tcMeasureStats::cMaxTrendPoints;
    for (int d = 0; d < days; d += stretch)
        row.trend << tcMeasureStats::tsPoint{QDate(2026, 1, 1).addDays(d).toString(Qt::ISODate), stretch, 3000,
                                             centre + spread * ((d % 7) - 3) / 3.0, row.min + spread * (d % 3),
                                             row.max - spread * (d % 2)};
    for (int o = 0; o < tcMeasureStats::cMaxOutside; ++o)
        row.outside << tcMeasureStats::tsOutside{"2026-12-31T07:00:00.000+01:00", "Line 1 bench A", 100000 + o,
                                                 row.max};
    return row;
}

// A report of `days` days and `codes` codes, its texts as long as real
// ones get (and one code that carries placeholders of its own).
tcResultsReport shaped(int days, int codes, int measurements)
{
    tcResultsReport report;
    const QDate first(2026, 1, 1);
    for (int d = 0; d < days; ++d) {
        const int boards = 20 + d % 7;
        report.byDay << tcResultsReport::tsYield{first.addDays(d).toString(Qt::ISODate), boards + 5, boards,
                                                 boards * (50 + d % 40) / 100, boards * (80 + d % 20) / 100, 5};
    }
    for (int c = 0; c < codes; ++c)
        report.pareto << tcResultsReport::tsCode{c == 1 ? QString("ERR1%2%7") : QString("ERR260-%1").arg(c + 10),
                                                 1000 / (c + 1), "Status LED off"};
    report.sections = {{"Boot-up and Login", 100, 30000, 41000, 20000, 25000, 36000},
                       {"Capture USB 3 Image", 100, 4000, 5200, 3000, 3500, 4800},
                       {"Power Override Test", 100, 9000, 12000, 6000, 7000, 11000}};
    for (int w = 0; w < 6; ++w)
        report.wear << tcResultsReport::tsWear{w % 2 ? "daughter card" : "main board", 1001 + w, "0242AC11000" + QString::number(w / 2),
                                               80 * w + 40, 500};
    for (int m = 0; m < measurements; ++m)
        report.measures.rows << measured(m, days);
    return report;
}
} // namespace

class tst_ReportPage : public QObject
{
    Q_OBJECT

private slots:
    void labelsHaveRoom_data();
    void labelsHaveRoom();
};

void tst_ReportPage::labelsHaveRoom_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("codes");
    QTest::addColumn<int>("measurements");
    QTest::newRow("1 day, 3 codes") << 1 << 3 << 0;
    QTest::newRow("30 days, 30 codes") << 30 << 30 << 0;
    QTest::newRow("365 days, 3 codes") << 365 << 3 << 0;
    QTest::newRow("365 days, 30 codes") << 365 << 30 << 0;
    QTest::newRow("1 day, 10 measurements") << 1 << 3 << 10;
    QTest::newRow("365 days, 10 measurements") << 365 << 3 << 10;
}

void tst_ReportPage::labelsHaveRoom()
{
    QFETCH(int, days);
    QFETCH(int, codes);
    QFETCH(int, measurements);
    const QString html = tnReportWriter::html(shaped(days, codes, measurements), "synthetic");
    // Two charts per measurement, each of a bounded size: a year of a
    // line's runs is a small page.
    QCOMPARE(html.count("-histogram\""), measurements);
    QCOMPARE(html.count("-trend\""), measurements);
    QVERIFY2(html.size() < 1024 * 1024, qPrintable(QString::number(html.size())));
    // The code's own %2 and %7 stay as they are; the count is its own.
    QVERIFY(html.contains("<title>ERR1%2%7: 500 failed runs."));
    QVERIFY(!html.contains("<script", Qt::CaseInsensitive));
    if (browser().isEmpty())
        QSKIP("no chromium here to lay out the page (./fixture test installs it)");

    QTemporaryDir dir;
    const QString page = dir.filePath("report.html");
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QString(html).replace("</body>", QString(cProbe) + "</body>").toUtf8());
    file.close();
    QProcess process;
    process.start(browser(), browserArguments(dir) << "--dump-dom" << QUrl::fromLocalFile(page).toString());
    QVERIFY(process.waitForFinished(cBrowserTimeoutMs));
    const QString dom = QString::fromUtf8(process.readAllStandardOutput());
    const QRegularExpressionMatch probe =
        QRegularExpression("<pre id=\"probe\">texts (\\d+)\\n?(.*)</pre>", QRegularExpression::DotMatchesEverythingOption)
            .match(dom);
    QVERIFY2(probe.hasMatch(), qPrintable(QString::fromUtf8(process.readAllStandardError()).right(2000)));
    QVERIFY2(probe.captured(1).toInt() > 20, qPrintable(probe.captured(0)));
    QVERIFY2(probe.captured(2).trimmed().isEmpty(), qPrintable(probe.captured(2)));

    // Kept beside the build for a person to look at.
    const QString shot = QDir(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/..")
                             .filePath(QString("report-page-%1d-%2c-%3m.png").arg(days).arg(codes).arg(measurements));
    QFile::remove(shot);
    QProcess screenshot;
    screenshot.start(browser(), browserArguments(dir, 2000 + 20 * days + 1200 * measurements) << "--screenshot=" + shot << QUrl::fromLocalFile(page).toString());
    QVERIFY(screenshot.waitForFinished(cBrowserTimeoutMs));
}

QTEST_GUILESS_MAIN(tst_ReportPage)
#include "tst_reportpage.moc"
