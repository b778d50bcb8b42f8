// The guards around a board at the panel: the work order of its label, its
// retest limit with a supervisor's word, and its history line at the scan,
// against a real results.sqlite.
#include "engineharness.h"
#include "controller/settingskeys.h"
#include "controller/tcboardhistoryline.h"
#include "controller/tcpasswordhash.h"
#include "controller/tcretestlimit.h"
#include "records/recordsample.h"
#include "records/tcresultsstore.h"
#include "records/tcrunjournal.h"
#include "tcsettings.h"
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

// Registers the record type so QVector<tcRunRecord> can be a data column and be fetched with
// QFETCH.
Q_DECLARE_METATYPE(tcRunRecord)

namespace {
const QString cPartNumber = "80-004410";
const QString cOtherPart = "80-004411";
const QString cSupervisorPassword = "line-7 supervisor";
const QString cWorkOrderTitle = "Work Order";
const QString cRetestTitle = "Retest Limit";
const QString cPasswordTitle = "Supervisor Override";
const QString cHdmiFailure = "ERR250-2 HDMI output error";
const QString cCaptureFailure = "ERR250-1 Error capturing USB 3 frame";
// Few hash iterations keep making and checking the supervisor password quick in tests.
constexpr int cFastIterations = 1000;

// The hardware address, colons removed, of the first non-loopback interface; seeded runs use it as
// this station, so the rows expect the panel to name its station the same way. With nothing but
// loopback it is an empty string.
QString thisStation()
{
    for (const QNetworkInterface& netInterface : QNetworkInterface::allInterfaces()) {
        if (!netInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
            return netInterface.hardwareAddress().remove(':');
    }
    return QString();
}

// An earlier run of a board, ended `minutes` after 16:00 on 4 December.
tcRunRecord earlierRun(int serial, const QString& partNumber, const QString& station, bool passed,
                       const QString& failure, int minutes)
{
    // Failed runs carry the one failure text; passed runs carry none.
    tcRunRecord record = sampleRunRecord(serial, passed, passed ? QStringList() : QStringList{failure});
    record.session.partNumber = partNumber;
    record.session.station = station;
    // Start is set 90 seconds before the intended end, so endTime lands exactly `minutes` after
    // 16:00: minutes 20 gives start 16:18:30 and end 16:20:00, the time the refusal text quotes.
    record.startTime = QDateTime(QDate(2026, 12, 4), QTime(16, 0)).addSecs(60 * minutes - 90);
    record.endTime = record.startTime.addSecs(90);
    return record;
}

} // namespace

class tst_Guards : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void workOrderQuestion_data();
    void workOrderQuestion();
    void typedSerialIsNotAsked();
    void retestLimit_data();
    void retestLimit();
    void refusalNamesCountAndLastFailure();
    void overrideRecordedWithTheRun();
    void wrongPasswordRefused_data();
    void wrongPasswordRefused();
    void historyLineAtTheScan_data();
    void historyLineAtTheScan();

private:
    void scan(const QString& label);
    QString database() const { return h->logBase() + "/results.sqlite"; }
    QStringList storedRuns() const { return TestEnv::queriedElsewhere(database(), "SELECT run_id FROM runs"); }
    void seed(const QVector<tcRunRecord>& runs);
    // Presses Run Tests; whether a run took place.
    bool runOnce();
    bool asked(const QString& title) const;

    // init remakes the harness before each test function and each data row, so every row starts
    // with a new harness and its own TestEnv.
    std::unique_ptr<EngineHarness> h;
};

void tst_Guards::init()
{
    h = std::make_unique<EngineHarness>();
}

// Types the label into the work order field between Ctrl+B and Return; labels here are part
// number, serial and work order joined by commas.
void tst_Guards::scan(const QString& label)
{
    QLineEdit* target = h->lineEdit("workOrderLineEdit");
    QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(target, label);
    QTest::keyClick(target, Qt::Key_Return);
}

// A QCOMPARE failing here returns from seed only; QTest still records the failure, but the calling
// test goes on.
void tst_Guards::seed(const QVector<tcRunRecord>& runs)
{
    tcResultsStore store(database());
    for (const tcRunRecord& run : runs)
        QCOMPARE(store.store(run), tcResultsStore::eStored);
}

// Relies on clickRun returning after the run: a start the guards refuse leaves runsEnded
// unchanged.
bool tst_Guards::runOnce()
{
    h->useSteps({h->scripted(ePass)});
    const int before = h->panel()->runsEnded();
    h->clickRun();
    return h->panel()->runsEnded() == before + 1;
}

bool tst_Guards::asked(const QString& title) const
{
    // Entries are title, " | " and text, as the workOrderQuestion check shows, so a prefix match
    // on the title finds the box.
    const QStringList seen = h->answers().seen();
    return std::any_of(seen.cbegin(), seen.cend(), [&title](const QString& box) { return box.startsWith(title); });
}

void tst_Guards::workOrderQuestion_data()
{
    QTest::addColumn<QString>("labelOrder");
    QTest::addColumn<QString>("typedOrder");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("runs");
    // Orders that look different but are the same in normal form: no box.
    QTest::newRow("same") << "12-34-567" << "12-34-567" << QString() << QString() << true;
    QTest::newRow("label unpadded") << "12-34-5" << "12-34-5" << QString() << QString() << true;
    QTest::newRow("same after padding") << "1-2-3" << "01-02-3" << QString() << QString() << true;
    QTest::newRow("typed unpadded") << "01-02-3" << "1-2-3" << QString() << QString() << true;
    QTest::newRow("leading zeros") << "012-034-3" << "12-34-3" << QString() << QString() << true;
    // When the orders differ in normal form, the question quotes the label's order first and the
    // panel's second.
    const QString question = "The device label says work order 12-34-568; the panel says 12-34-567. "
                             "Test under 12-34-567?";
    QTest::newRow("other order, no") << "12-34-568" << "12-34-567" << "no" << question << false;
    QTest::newRow("other order, yes") << "12-34-568" << "12-34-567" << "yes" << question << true;
    // The question shows normal forms, not what was typed: 1-2-4 and 1-2-3 appear as 01-02-4 and
    // 01-02-3.
    QTest::newRow("normal forms shown") << "1-2-4" << "1-2-3" << "no"
                                        << "The device label says work order 01-02-4; the panel says 01-02-3. "
                                           "Test under 01-02-3?"
                                        << false;
}

void tst_Guards::workOrderQuestion()
{
    QFETCH(QString, labelOrder);
    QFETCH(QString, typedOrder);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    QFETCH(bool, runs);

    // The label's serial 57 equals cDeviceSerial; the check confirms the scan set the serial box.
    scan(cPartNumber + ",57," + labelOrder);
    QCOMPARE(h->serialSpin()->value(), 57);
    // Typed after the scan, so the panel's order can differ from the label's.
    h->lineEdit("workOrderLineEdit")->setText(typedOrder);
    // Reloaded and copied before the start, so a refused start can be shown to leave the insertion
    // counts as they were.
    h->panel()->reloadWearTables();
    const QMap<QString, int> wearBefore = h->panel()->insertionTable();
    if (!answer.isEmpty())
        h->answers().button(cWorkOrderTitle, answer == "yes" ? QMessageBox::Yes : QMessageBox::No);

    QCOMPARE(runOnce(), runs);
    QVERIFY2(h->answers().allAnswered(), qPrintable(h->answers().seen().join('\n')));
    QVERIFY2(h->answers().unexpected().isEmpty(), qPrintable(h->answers().unexpected().join('\n')));
    QCOMPARE(asked(cWorkOrderTitle), !question.isEmpty());
    if (!question.isEmpty())
        QVERIFY2(h->answers().seen().contains(cWorkOrderTitle + " | " + question),
                 qPrintable(h->answers().seen().join('\n')));
    if (runs) {
        // A run that goes ahead is recorded under the panel's order in normal form, never the
        // label's.
        QCOMPARE(h->panel()->lastRunRecord().session.workOrder,
                 tcTestFixtureControlWidget::normalWorkOrder(typedOrder));
        return;
    }
    // No: nothing of the run was made.
    QVERIFY(!QFileInfo::exists(database()));
    // The log base must be wholly empty, hidden entries included.
    QCOMPARE(QDir(h->logBase()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    QCOMPARE(QDir(tcRunJournal::stationFolder()).entryList(QDir::Files), QStringList());
    h->panel()->reloadWearTables();
    QCOMPARE(h->panel()->insertionTable(), wearBefore);
    // A refusal returns the panel to an editable, startable state.
    QCOMPARE(h->button()->isEnabled(), true);
    QCOMPARE(h->lineEdit("workOrderLineEdit")->isEnabled(), true);
}

// A serial number typed in (debug mode) is no longer the label's board:
// there is nothing to hold its work order against.
void tst_Guards::typedSerialIsNotAsked()
{
    scan(cPartNumber + ",57,12-34-568");
    // Changing the serial away from the label's board means no work order question, though the
    // label's order differs.
    h->serialSpin()->setValue(58);
    QVERIFY(runOnce());
    QVERIFY(!asked(cWorkOrderTitle));
    QCOMPARE(h->panel()->lastRunRecord().session.serialNumber, 58);
    // The label's board again: asked.
    h->serialSpin()->setValue(57);
    h->answers().button(cWorkOrderTitle, QMessageBox::No);
    QVERIFY(!runOnce());
    QVERIFY(asked(cWorkOrderTitle));
}

void tst_Guards::retestLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QVector<tcRunRecord>>("earlier");
    QTest::addColumn<bool>("refused");
    const QString here = thisStation();
    // Only has to differ from here.
    const QString elsewhere = "0242AC11FFFF";
    const auto failed = [](const QString& station, int minute, const QString& part = cPartNumber, int serial = 57) {
        return earlierRun(serial, part, station, false, cHdmiFailure, minute);
    };
    const auto passed = [](const QString& station, int minute) {
        return earlierRun(57, cPartNumber, station, true, QString(), minute);
    };
    // Limit 0 turns the guard off; the rows at and over the limit show a start is refused once the
    // failures on this station reach the limit.
    QTest::newRow("no limit set") << 0 << QVector<tcRunRecord>{failed(here, 1), failed(here, 2), failed(here, 3)}
                                  << false;
    QTest::newRow("at the limit") << 3 << QVector<tcRunRecord>{failed(here, 1), failed(here, 2), failed(here, 3)}
                                  << true;
    QTest::newRow("over the limit") << 2 << QVector<tcRunRecord>{failed(here, 1), failed(here, 2), failed(here, 3)}
                                    << true;
    // Two failures stay under the limit of 3 either way; the passes add nothing to the count.
    QTest::newRow("a pass between counts no failure")
        << 3 << QVector<tcRunRecord>{failed(here, 1), passed(here, 2), failed(here, 3), passed(here, 4)} << false;
    // Only failures recorded under this station count: one here against a limit of 2.
    QTest::newRow("failures elsewhere are not this station's")
        << 2 << QVector<tcRunRecord>{failed(here, 1), failed(elsewhere, 2), failed(elsewhere, 3)} << false;
    // A board is part number and serial together, so the other part's failures leave one against
    // 2.
    QTest::newRow("the same serial of another part is another board")
        << 2 << QVector<tcRunRecord>{failed(here, 1), failed(here, 2, cOtherPart), failed(here, 3, cOtherPart)}
        << false;
    QTest::newRow("another serial")
        << 1 << QVector<tcRunRecord>{failed(here, 1, cPartNumber, 56), failed(here, 2, cPartNumber, 58)} << false;
    QTest::newRow("no earlier runs") << 1 << QVector<tcRunRecord>() << false;
}

void tst_Guards::retestLimit()
{
    QFETCH(int, limit);
    QFETCH(QVector<tcRunRecord>, earlier);
    QFETCH(bool, refused);
    seed(earlier);
    TestEnv::setFixture(tnSettingsKeys::cMaxFailedRunsKey, limit);
    if (refused)
        h->answers().button(cRetestTitle, QMessageBox::No);

    // With no seed the database file may be absent, so storedRuns is only queried when it exists.
    const QStringList before = QFileInfo::exists(database()) ? storedRuns() : QStringList();
    QCOMPARE(runOnce(), !refused);
    QVERIFY2(h->answers().allAnswered(), qPrintable(h->answers().seen().join('\n')));
    QVERIFY2(h->answers().unexpected().isEmpty(), qPrintable(h->answers().unexpected().join('\n')));
    QCOMPARE(asked(cRetestTitle), refused);
    if (refused) {
        // A refused start stores no run, makes no log folder and writes no journal file.
        QCOMPARE(storedRuns(), before);
        QVERIFY(!QDir(h->logFolder()).exists());
        QCOMPARE(QDir(tcRunJournal::stationFolder()).entryList(QDir::Files), QStringList());
    } else {
        QCOMPARE(storedRuns().size(), before.size() + 1);
        // Without an override, no stored run carries the retest_override flag.
        QCOMPARE(TestEnv::queriedElsewhere(database(), "SELECT COUNT(*) FROM runs WHERE retest_override <> 0"),
                 QStringList{"0"});
    }
}

void tst_Guards::refusalNamesCountAndLastFailure()
{
    const QString here = thisStation();
    // Passes do not reset the count: failures at minutes 5, 10 and 20 make 3 despite the pass at
    // 30, and the last failure is the one ending latest, at 16:20 with the capture error, not the
    // last one seeded.
    seed({earlierRun(57, cPartNumber, here, false, cHdmiFailure, 5),
          earlierRun(57, cPartNumber, here, false, cCaptureFailure, 20),
          earlierRun(57, cPartNumber, here, true, QString(), 30),
          earlierRun(57, cPartNumber, here, false, cHdmiFailure, 10)});
    TestEnv::setFixture(tnSettingsKeys::cMaxFailedRunsKey, 3);
    h->answers().button(cRetestTitle, QMessageBox::No);
    QVERIFY(!runOnce());
    const QString text = "Device 80-004410 serial number 57 has failed 3 runs on this station; the limit is 3.\n"
                         "The last failure: ERR250-1 Error capturing USB 3 frame, 2026-12-04 16:20:00."
                         "\n\nA supervisor may allow one more run with the debug mode password. Allow it?";
    QVERIFY2(h->answers().seen().contains(cRetestTitle + " | " + text), qPrintable(h->answers().seen().join('\n')));
}

// The supervisor's word lets one run go, and the run says so in the
// results file, as another program reads it; the next start asks again.
void tst_Guards::overrideRecordedWithTheRun()
{
    const QString here = thisStation();
    seed({earlierRun(57, cPartNumber, here, false, cHdmiFailure, 1),
          earlierRun(57, cPartNumber, here, false, cHdmiFailure, 2)});
    TestEnv::setFixture(tnSettingsKeys::cMaxFailedRunsKey, 2);
    // Only a hash of the password is put in the fixture settings; the dialog input is checked
    // against it.
    TestEnv::setFixture(tnSettingsKeys::cPasswordHashKey, tcPasswordHash::make(cSupervisorPassword.toUtf8(), cFastIterations));
    // Yes at the retest box leads to the password prompt, which is given the right password.
    h->answers().button(cRetestTitle, QMessageBox::Yes).input(cPasswordTitle, cSupervisorPassword);

    QVERIFY(runOnce());
    QVERIFY2(h->answers().allAnswered(), qPrintable(h->answers().seen().join('\n')));
    const QString runId = h->panel()->lastRunRecord().runId.toString(QUuid::WithoutBraces);
    // Only the run the override allowed carries the flag, read by a query made outside the panel.
    QCOMPARE(TestEnv::queriedElsewhere(database(), "SELECT run_id FROM runs WHERE retest_override <> 0"),
             QStringList{runId});
    // Two seeded runs plus the allowed one.
    QCOMPARE(TestEnv::queriedElsewhere(database(), "SELECT COUNT(*) FROM runs"), QStringList{"3"});

    // Once: the next run is asked about again, and refused on No.
    h->serialSpin()->setValue(57);
    h->answers().button(cRetestTitle, QMessageBox::No);
    QVERIFY(!runOnce());
    QVERIFY2(h->answers().allAnswered(), qPrintable(h->answers().seen().join('\n')));
    // The refused second start added nothing.
    QCOMPARE(TestEnv::queriedElsewhere(database(), "SELECT COUNT(*) FROM runs"), QStringList{"3"});
}

void tst_Guards::wrongPasswordRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accept");
    // Every row, the cancelled one included, expects the incorrect-password box, since allAnswered
    // is verified; the wrong row differs only in the case of its last letter.
    QTest::newRow("wrong") << "line-7 supervisoR" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("right, but cancelled") << cSupervisorPassword << false;
}

void tst_Guards::wrongPasswordRefused()
{
    QFETCH(QString, typed);
    QFETCH(bool, accept);
    const QString here = thisStation();
    seed({earlierRun(57, cPartNumber, here, false, cHdmiFailure, 1)});
    TestEnv::setFixture(tnSettingsKeys::cMaxFailedRunsKey, 1);
    TestEnv::setFixture(tnSettingsKeys::cPasswordHashKey, tcPasswordHash::make(cSupervisorPassword.toUtf8(), cFastIterations));
    h->answers()
        .button(cRetestTitle, QMessageBox::Yes)
        .input(cPasswordTitle, typed, accept)
        .button("The password was incorrect. The test was not started.", QMessageBox::Ok);
    QVERIFY(!runOnce());
    QVERIFY2(h->answers().allAnswered(), qPrintable(h->answers().seen().join('\n')));
    // Only the seeded run is stored.
    QCOMPARE(storedRuns().size(), 1);
    QVERIFY(!QDir(h->logFolder()).exists());
}

void tst_Guards::historyLineAtTheScan_data()
{
    QTest::addColumn<QVector<tcRunRecord>>("earlier");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("line");
    const QString here = thisStation();
    // Only serial 58 is seeded, so board 57 has no history.
    QTest::newRow("none") << QVector<tcRunRecord>{earlierRun(58, cPartNumber, here, false, cHdmiFailure, 1)}
                          << "80-004410,57,12-34-567" << "History: no earlier runs of this board";
    // The other part's later run is not this board's: 2 runs, the last a failure at minute 42,
    // shown by its code alone with the time to the minute.
    QTest::newRow("last failed")
        << QVector<tcRunRecord>{earlierRun(57, cPartNumber, here, true, QString(), 1),
                                earlierRun(57, cPartNumber, here, false, cCaptureFailure, 42),
                                earlierRun(57, cOtherPart, here, true, QString(), 50)}
        << "80-004410,57,12-34-567" << "History: 2 run(s); last: Failed ERR250-1 at " + here + ", 2026-12-04 16:42";
    // Scanning the other part's label selects its runs; both count, the pass at minute 9 being
    // last.
    QTest::newRow("last passed")
        << QVector<tcRunRecord>{earlierRun(57, cOtherPart, here, false, cHdmiFailure, 7),
                                earlierRun(57, cOtherPart, here, true, QString(), 9)}
        << "80-004411,57,12-34-567" << "History: 2 run(s); last: Passed at " + here + ", 2026-12-04 16:09";
}

void tst_Guards::historyLineAtTheScan()
{
    QFETCH(QVector<tcRunRecord>, earlier);
    QFETCH(QString, label);
    QFETCH(QString, line);
    seed(earlier);
    auto* shown = h->panel()->findChild<QLabel*>("boardHistoryLabel");
    QVERIFY(shown);
    // Hidden until a scan gives it something to show.
    QVERIFY(shown->isHidden());
    scan(label);
    QCOMPARE(shown->text(), line);
    QVERIFY(!shown->isHidden());
    // Plain text, so record contents reach the label as written, without rich-text markup.
    QCOMPARE(shown->textFormat(), Qt::PlainText);
}

QTEST_MAIN(tst_Guards)
#include "tst_guards.moc"
