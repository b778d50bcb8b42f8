// The barcode scanner: real key events through the application's event
// filter, the three label formats with both separators, and the fields the
// panel fills from a scan.
#include "common/dialoganswerer.h"
#include "common/ptyboard.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "sessionpanel.h"
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace session;

namespace {
// The panel's refusal for a label it cannot read. The tests append the captured text to it, so the
// expected message for label L is this prefix followed by L.
const QString cBadBarcode = "warning: Unknown barcode type. Barcode text is:\n\n";
// init puts this in the field that receives the key events. A test finding it unchanged shows that
// the captured characters never reached the field. The device rows also keep it, so a label's own
// work order is not copied into it.
const QString cWorkOrder = "55-66-77";
// init sets this so that a device scan can be seen to clear the revision: the device rows expect
// "revLineEdit=" in place of it.
const QString cOldRevision = "C";
// Expected once for each label scanned while a run's prompt is up, with the session fields left as
// they were.
const QString cScanIgnored = "warning: The scanned label was ignored: a test is running.\n\n"
                             "Scan it again when the test has finished.";
} // namespace

// Each slot gets a fresh environment, dialog answerer and panel from init(). cleanup() destroys
// them again in reverse order.
class tst_Barcode : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void scan_data();
    void scan();
    void ctrlShiftBIsTyping();
    void charactersOutsideThePatternReachTheWidget();
    void captureLeftOpenKeepsCollecting();
    void scanDuringRunIsIgnored();

private:
    // All scans are typed into the work order field. The panel's filter is expected to take the
    // label's characters before they reach it.
    QLineEdit* target() { return lineEdit(panel.get(), "workOrderLineEdit"); }
    // Ctrl+B opens a capture. endScan() closes it with Return, or with the key the row names.
    void startScan() { QTest::keyClick(target(), Qt::Key_B, Qt::ControlModifier); }
    void endScan(Qt::Key key = Qt::Key_Return) { QTest::keyClick(target(), key); }
    // Every session field a scan may fill, as "name=value".
    QStringList sessionFields();

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<tcTestFixtureControlWidget> panel;
};

void tst_Barcode::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    answerer = std::make_unique<DialogAnswerer>();
    panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
    // These values give every field a known starting value, so a scan that wrongly fills or clears
    // a field changes the list that scan() compares.
    target()->setText(cWorkOrder);
    lineEdit(panel.get(), "revLineEdit")->setText(cOldRevision);
}

void tst_Barcode::cleanup()
{
    // Reverse of init's order: the panel goes first, while the answerer and the environment it was
    // made under still exist.
    panel.reset();
    answerer.reset();
    env.reset();
}

// Spin boxes first, then line edits, always in the same order. Two calls therefore compare entry
// by entry.
QStringList tst_Barcode::sessionFields()
{
    QStringList fields;
    for (const QString& name : {cDeviceSerialBox, cDaughterCardSerialBox, cMainBoardSerialBox})
        fields << name + "=" + QString::number(spinBox(panel.get(), name)->value());
    for (const char* name : {"partNumLineEdit", "revLineEdit", "daughterCardPnLineEdit", "mainBoardPnLineEdit",
                             "workOrderLineEdit"})
        fields << QString(name) + "=" + lineEdit(panel.get(), name)->text();
    return fields;
}

// The expected changes are "name=value" entries replacing those of the
// fields before the scan; an empty list means the scan is refused.
void tst_Barcode::scan_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("endKey");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("message");

    // The end key is kept as an int column and cast back to Qt::Key in scan().
    const int ret = Qt::Key_Return;
    const int enter = Qt::Key_Enter;
    const QString bad = "bad";
    // A device label is "part number, serial, work order". It sets the serial and part number and
    // empties the revision.
    const QStringList device{"serialNumSpinBox=1234", "partNumLineEdit=80-004410", "revLineEdit="};
    QTest::newRow("device, commas") << "80-004410,1234,12-34-56" << ret << device << QString();
    QTest::newRow("device, blanks, keypad Enter") << "80-004410 1234 12-34-56" << enter << device << QString();
    QTest::newRow("device, part number with suffix")
        << "80-004410X,1234,12-34-56" << ret
        << QStringList{"serialNumSpinBox=1234", "partNumLineEdit=80-004410X", "revLineEdit="} << QString();
    // Board labels have five elements: serial, part number, tag, work order, revision. Only the
    // tagged board's serial and part number change.
    QTest::newRow("daughter card, blanks")
        << "1234 80-004410 Daughter 12-34-56 B" << ret
        << QStringList{"daughterCardSnSpinBox=1234", "daughterCardPnLineEdit=80-004410"} << QString();
    QTest::newRow("daughter card, commas")
        << "1234,80-004430,Daughter,12-34-56,b" << enter
        << QStringList{"daughterCardSnSpinBox=1234", "daughterCardPnLineEdit=80-004430"} << QString();
    // A board label's work order may have single-digit groups, as in 1-2-3. A device label with
    // only two groups, as in "work order of two groups", is refused.
    QTest::newRow("main board, commas") << "77,80-004410,Main,1-2-3,a" << ret
                                        << QStringList{"mainBoardSnSpinBox=77", "mainBoardPnLineEdit=80-004410"}
                                        << QString();
    QTest::newRow("main board, blanks") << "77 80-004420 Main 1-2-3 Z" << ret
                                        << QStringList{"mainBoardSnSpinBox=77", "mainBoardPnLineEdit=80-004420"}
                                        << QString();
    // Each "bad" row expects every field unchanged and a single message of cBadBarcode followed by
    // the label. For "empty scan" that is the prefix alone.
    QTest::newRow("mixed separators") << "80-004410, 1234, 12-34-56" << ret << QStringList() << bad;
    QTest::newRow("tag in lower case") << "1234,80-004410,daughter,12-34-56,B" << ret << QStringList() << bad;
    QTest::newRow("main tag on daughter layout") << "1234,80-004410,Main,12-34-56,BB" << ret << QStringList() << bad;
    QTest::newRow("serial number 0") << "80-004410,0,12-34-56" << ret << QStringList() << bad;
    QTest::newRow("serial number not a number") << "80-004410,12a4,12-34-56" << ret << QStringList() << bad;
    QTest::newRow("serial number beyond an int") << "80-004410,99999999999,12-34-56" << ret << QStringList() << bad;
    QTest::newRow("work order of two groups") << "80-004410,1234,12-34" << ret << QStringList() << bad;
    QTest::newRow("bad part number") << "80-00441,1234,12-34-56" << ret << QStringList() << bad;
    QTest::newRow("element missing") << "1234,80-004410,Daughter,12-34-56" << ret << QStringList() << bad;
    QTest::newRow("empty scan") << "" << enter << QStringList() << bad;
    // The spin box would clamp it to another board's number.
    QTest::newRow("serial number beyond the field")
        << "80-004410,1234567890,12-34-56" << ret << QStringList()
        << "warning: The scanned label was ignored: its serial number 1234567890 is larger than 999999999.";
}

// Each row starts from the fields as init() left them and replaces only the entries its changes
// name.
void tst_Barcode::scan()
{
    QFETCH(QString, label);
    QFETCH(int, endKey);
    QFETCH(QStringList, changes);
    QFETCH(QString, message);

    // For example, for "device, commas", serialNumSpinBox=0 becomes serialNumSpinBox=1234,
    // partNumLineEdit becomes 80-004410 and revLineEdit=C becomes revLineEdit=. The other five
    // entries stay as they were.
    QStringList expected = sessionFields();
    for (const QString& change : qAsConst(changes)) {
        const QString name = change.section('=', 0, 0);
        for (QString& field : expected) {
            if (field.section('=', 0, 0) == name)
                field = change;
        }
    }

    startScan();
    QTest::keyClicks(target(), label);
    endScan(static_cast<Qt::Key>(endKey));

    QCOMPARE(sessionFields(), expected);
    // An empty message means none is expected. "bad" expands to the refusal for this row's label,
    // and any other text is taken as the exact message.
    const QStringList messages = message.isEmpty() ? QStringList()
                               : message == "bad"  ? QStringList{cBadBarcode + label}
                                                   : QStringList{message};
    QCOMPARE(answerer->systemMessages(), messages);
    // Any dialog the answerer was not told to expect fails the row, even when the fields came out
    // right.
    QCOMPARE(answerer->unexpected(), QStringList());
}

// With Shift added, Ctrl+B does not open a capture. The whole label is ordinary typing in the
// field, and nothing is parsed.
void tst_Barcode::ctrlShiftBIsTyping()
{
    target()->clear();
    QTest::keyClick(target(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClicks(target(), "80-004410,1234,12-34-56");
    endScan();
    QCOMPARE(target()->text(), QString("80-004410,1234,12-34-56"));
    QCOMPARE(spinBox(panel.get(), cDeviceSerialBox)->value(), 0);
    QCOMPARE(answerer->systemMessages(), QStringList());
}

// '.' and '/' are outside a label's characters and pass to the field while the capture goes on.
// "80-004410,12.34/,12-34-56" is read as "80-004410,1234,12-34-56", and the field gets "./".
void tst_Barcode::charactersOutsideThePatternReachTheWidget()
{
    target()->clear();
    startScan();
    QTest::keyClicks(target(), "80-004410,12.34/,12-34-56");
    QCOMPARE(target()->text(), QString("./"));
    endScan();
    QCOMPARE(spinBox(panel.get(), cDeviceSerialBox)->value(), 1234);
    QCOMPARE(target()->text(), QString("./"));
    QCOMPARE(answerer->systemMessages(), QStringList());
}

// A scan cut off before its end key stays open: a new Ctrl+B does not
// discard it, so the next label fails; the one after that is read again.
void tst_Barcode::captureLeftOpenKeepsCollecting()
{
    // The first capture holds "1234 80". The second Ctrl+B keeps it, so the text read is "1234
    // 8080-004410,1234,12-34-56", which is refused.
    startScan();
    QTest::keyClicks(target(), "1234 80");
    startScan();
    QTest::keyClicks(target(), "80-004410,1234,12-34-56");
    endScan();
    QCOMPARE(answerer->systemMessages(), QStringList{cBadBarcode + "1234 8080-004410,1234,12-34-56"});
    QCOMPARE(spinBox(panel.get(), cDeviceSerialBox)->value(), 0);
    QCOMPARE(target()->text(), cWorkOrder);

    // The refused end closed the capture, so this one starts empty and is read. The message count
    // stays at the one refusal.
    startScan();
    QTest::keyClicks(target(), "80-004410,1234,12-34-56");
    endScan();
    QCOMPARE(spinBox(panel.get(), cDeviceSerialBox)->value(), 1234);
    QCOMPARE(answerer->systemMessages().size(), 1);
}

// The run's log files and record are made from the session fields when it
// ends; a label scanned meanwhile must not change whose record it is.
void tst_Barcode::scanDuringRunIsIgnored()
{
    // The board end of a pseudo-terminal. Its slave path serves as the panel's serial port.
    PtyBoard board;
    QVERIFY(board.isOpen());
    const QString logBase = env->path("records");
    QVERIFY(QDir().mkpath(logBase));
    fillValidSession(panel.get(), logBase, board.slavePath());
    const QStringList before = sessionFields();

    QStringList duringRun;
    QStringList messagesDuringRun;
    // The scans go to the prompt itself, which has focus while it is shown: one device label and
    // one main board label. The fields and messages are recorded before Cancel is pressed.
    answerer->custom("Power Override", [&](QWidget* prompt) {
        // The operator scans while the first prompt of the run is shown.
        for (const QString& label : {QString("80-004511,999,12-34-56"), QString("555 80-004499 Main 9-9-9 D")}) {
            QTest::keyClick(prompt, Qt::Key_B, Qt::ControlModifier);
            QTest::keyClicks(prompt, label);
            QTest::keyClick(prompt, Qt::Key_Return);
        }
        duringRun = sessionFields();
        messagesDuringRun = answerer->systemMessages();
        auto* box = qobject_cast<QMessageBox*>(prompt);
        QVERIFY(box);
        box->button(QMessageBox::Cancel)->click();
    });
    // Cancel is confirmed with Yes and then given a reason. With these answers the click below
    // returns with the run over, as the isRunning check requires.
    answerer->button("Are you sure you want to cancel the test?", QMessageBox::Yes);
    answerer->cancelReason("Did not power on");

    panel->findChild<QPushButton*>("runCancelButton")->click();

    QVERIFY2(answerer->allAnswered(), qPrintable(answerer->seen().join("; ")));
    QCOMPARE(answerer->unexpected(), QStringList());
    QCOMPARE(duringRun, before);
    QCOMPARE(messagesDuringRun, (QStringList{cScanIgnored, cScanIgnored}));
    QVERIFY(!panel->isRunning());

    // The run's files carry the device it started with.
    const QStringList files =
        QDir(logBase).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name) +
        QDir(panel->logDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    // fillValidSession's device serial 4321 must appear in a file name, and the scanned 999 must
    // not. Both the log base and the panel's log directory are searched.
    QVERIFY2(!files.filter("-4321-").isEmpty(), qPrintable(files.join(", ")));
    QVERIFY2(files.filter("-999-").isEmpty(), qPrintable(files.join(", ")));

    // Between runs a scan is read again.
    startScan();
    QTest::keyClicks(target(), "80-004511,999,12-34-56");
    endScan();
    // Once the run is over, the same device label fills the serial again.
    QCOMPARE(spinBox(panel.get(), cDeviceSerialBox)->value(), 999);
}

QTEST_MAIN(tst_Barcode)
#include "tst_barcode.moc"
