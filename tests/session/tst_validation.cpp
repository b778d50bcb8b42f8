// The pre-run check of the session data: the order of the checks, their
// messages, the work order's normal form and the part-number rules.
#include "common/dialoganswerer.h"
#include "common/ptyboard.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "sessionpanel.h"
#include <QtTest>
#include <memory>

using namespace session;

namespace {
// init creates this folder under the environment root, which becomes the current directory, so the
// relative name resolves and the log path check rewrites it as absolute.
const QString cLogFolder = "logs";
// The check rewrites this raw work order into cNormalWorkOrder, so the field's text shows whether
// the work-order check ran.
const QString cRawWorkOrder = "1-2-3";
const QString cNormalWorkOrder = "01-02-3";
const QString cRelativeBox = "Relative Log Files Base Path";
const QString cBadWorkOrder =
    "warning: A valid work order must be entered to begin the test.\nRequired format is xx-xx-xx(x).";

// The fields of the pre-run check in the order it checks them, each with a
// value that fails its check.
const QVector<QPair<QString, QString>> cCheckOrder{
    {cMainBoardSerialBox, "0"},
    {"mainBoardPnLineEdit", "81-004420"},
    {cMainBoardCountBox, "500"},
    {cDaughterCardSerialBox, "0"},
    {"daughterCardPnLineEdit", "80-00443"},
    {cDaughterCardCountBox, "501"},
    {"workOrderLineEdit", "12-34"},
    {cDeviceSerialBox, "0"},
    {"partNumLineEdit", " 80-004410"},
    {"logPathLineEdit", ""},
    {"serialPortComboBox", ""},
};
} // namespace

// Every test gets a fresh panel, pseudo-terminal and environment from init, so fields filled in
// one row never reach another.
class tst_Validation : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void preRunCheck_data();
    void preRunCheck();
    void emptySessionNamesOnlyTheFirstProblem();
    void workOrderNormalForm_data();
    void workOrderNormalForm();
    void badWorkOrder_data();
    void badWorkOrder();
    void partNumber_data();
    void partNumber();
    void revisionRule_data();
    void revisionRule();

private:
    void breakField(const QString& name, const QString& value);
    void breakFrom(const QString& name, const QString& value);

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<PtyBoard> board;
    std::unique_ptr<tcTestFixtureControlWidget> panel;
    QString savedCurrentDir;
};

void tst_Validation::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    // The log folder is created before the directory change, with the same path the working
    // directory will have afterwards.
    QVERIFY(QDir(env->path(QString())).mkpath(cLogFolder));
    savedCurrentDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(env->path(QString())));
    answerer = std::make_unique<DialogAnswerer>();
    // The pseudo-terminal supplies a real port path for the valid session, so only the fields that
    // are broken on purpose can fail.
    board = std::make_unique<PtyBoard>();
    QVERIFY(board->isOpen());
    // The panel is built last, after the answerer exists and the working directory is in place,
    // and without a parent, so it is owned only by this pointer.
    panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
}

void tst_Validation::cleanup()
{
    // Torn down in reverse order of init, so the panel never outlives the board or the environment
    // it uses.
    panel.reset();
    board.reset();
    answerer.reset();
    QDir::setCurrent(savedCurrentDir);
    env.reset();
}

// Sets one field of the panel by its form name; an empty port list for the
// port combo box.
void tst_Validation::breakField(const QString& name, const QString& value)
{
    // An empty name is the "all valid" row: nothing is broken.
    if (name.isEmpty())
        return;
    // The port field fails by having no ports at all, so the list is emptied and `value` is
    // ignored.
    if (name == portBox(panel.get())->objectName())
        portBox(panel.get())->clear();
    else if (QSpinBox* box = spinBox(panel.get(), name))
        box->setValue(value.toInt());
    else if (QLineEdit* edit = lineEdit(panel.get(), name))
        edit->setText(value);
    else
        QFAIL(qPrintable("no field " + name));
}

// Breaks the field `name` with `value`, and every field checked after it
// with its own failing value: only the first failure may be reported, so
// each check's place in the order is pinned.
void tst_Validation::breakFrom(const QString& name, const QString& value)
{
    if (name.isEmpty())
        return;
    int at = 0;
    while (at < cCheckOrder.size() && cCheckOrder.at(at).first != name)
        ++at;
    QVERIFY2(at < cCheckOrder.size(), qPrintable("not a checked field: " + name));
    breakField(name, value);
    // Only fields after `name` in cCheckOrder are broken; fields before it keep the valid values
    // from fillValidSession.
    for (int later = at + 1; later < cCheckOrder.size(); ++later)
        breakField(cCheckOrder.at(later).first, cCheckOrder.at(later).second);
}

// Every field valid up to the failing one, which is broken with every later
// one. The work order and the log path are given in a form that their checks
// rewrite, so each row also shows which checks ran before the failing one
// stopped the rest.
void tst_Validation::preRunCheck_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("workOrderRan");
    QTest::addColumn<bool>("logPathRan");
    QTest::addColumn<bool>("passes");

    // none and relative are the two box lists the rows need: no box at all, or the relative-path
    // conversion box alone.
    const QStringList none;
    const QStringList relative{cRelativeBox};
    // In the all-valid row, both rewriting checks run and the only box is the relative-path
    // conversion.
    QTest::newRow("all valid") << QString() << QString() << none << relative << true << true << true;
    QTest::newRow("main board serial 0")
        << cMainBoardSerialBox << "0"
        << QStringList{"warning: Main board serial number cannot be 0 to configure the device."} << none << false
        << false << false;
    QTest::newRow("main board part number")
        << "mainBoardPnLineEdit" << "81-004420"
        << QStringList{"warning: A valid main board part number must be entered to configure the device."} << none
        << false << false << false;
    // A worn-out board is reported by its own replace box rather than by a system message.
    QTest::newRow("main board worn out") << cMainBoardCountBox << "500" << none << QStringList{"Replace Main Board"}
                                         << false << false << false;
    QTest::newRow("daughter card serial 0")
        << cDaughterCardSerialBox << "0"
        << QStringList{"warning: Daughter card serial number cannot be 0 to configure the device."} << none << false
        << false << false;
    QTest::newRow("daughter card part number")
        << "daughterCardPnLineEdit" << "80-00443"
        << QStringList{"warning: A valid daughter card part number must be entered to configure the device."}
        << none << false << false << false;
    QTest::newRow("daughter card worn out") << cDaughterCardCountBox << "501" << none
                                            << QStringList{"Replace Daughter Card"} << false << false << false;
    // The work-order row expects the raw text to stay, because a failing work-order check leaves
    // the field unchanged.
    QTest::newRow("work order") << "workOrderLineEdit" << "12-34" << QStringList{cBadWorkOrder} << none << false
                                << false << false;
    // From this row on, workOrderRan is true, which shows the work order is checked before the
    // device serial.
    QTest::newRow("device serial 0")
        << cDeviceSerialBox << "0" << QStringList{"warning: Serial number cannot be 0 to configure the device."}
        << none << true << false << false;
    QTest::newRow("device part number")
        << "partNumLineEdit" << " 80-004410"
        << QStringList{"warning: A valid device part number must be entered to configure the device."} << none
        << true << false << false;
    // The same field as the row above, with a well-formed number that is not catalogued, which
    // gets its own message.
    QTest::newRow("unknown device") << "partNumLineEdit" << "80-123456"
                                    << QStringList{"warning: Unkown device part number."} << none << true << false
                                    << false;
    QTest::newRow("no log path") << "logPathLineEdit" << ""
                                 << QStringList{"warning: Please select a valid log file path."} << none << true
                                 << false << false;
    // A relative path to a missing folder fails without being rewritten, so no conversion box
    // appears.
    QTest::newRow("log path missing") << "logPathLineEdit" << "no-such-folder"
                                      << QStringList{"warning: Please select a valid log file path."} << none
                                      << true << false << false;
    // Only the port fails here; the log path has already been converted, so the conversion box is
    // expected together with the port message.
    QTest::newRow("no serial port") << "serialPortComboBox" << ""
                                    << QStringList{"warning: No serial port selected."} << relative << true << true
                                    << false;
}

void tst_Validation::preRunCheck()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, boxes);
    QFETCH(bool, workOrderRan);
    QFETCH(bool, logPathRan);
    QFETCH(bool, passes);

    // fillValidSession fills every field with a valid value, using the relative log folder and the
    // pseudo-terminal's port.
    fillValidSession(panel.get(), cLogFolder, board->slavePath());
    lineEdit(panel.get(), "workOrderLineEdit")->setText(cRawWorkOrder);
    breakFrom(field, value);
    // Boxes must be queued before the check runs, since the answerer answers them as they appear.
    for (const QString& box : qAsConst(boxes))
        answerer->button(box, QMessageBox::Ok);
    // Snapshots taken after breaking the fields, so a check that never ran is seen as leaving
    // these texts untouched.
    const QString workOrderBefore = lineEdit(panel.get(), "workOrderLineEdit")->text();
    const QString logPathBefore = lineEdit(panel.get(), "logPathLineEdit")->text();

    QCOMPARE(panel->validateSessionData(), passes);

    QCOMPARE(answerer->systemMessages(), messages);
    QVERIFY2(answerer->allAnswered(), qPrintable(answerer->seen().join("; ")));
    QCOMPARE(answerer->unexpected(), QStringList());
    QCOMPARE(lineEdit(panel.get(), "workOrderLineEdit")->text(), workOrderRan ? cNormalWorkOrder : workOrderBefore);
    const QString absolute = QDir(env->path(cLogFolder)).absolutePath();
    // When the log path check ran, the field holds the absolute form of "logs" under the
    // environment root.
    QCOMPARE(lineEdit(panel.get(), "logPathLineEdit")->text(), logPathRan ? absolute : logPathBefore);
    if (logPathRan) {
        QCOMPARE(answerer->seen().size(), 1);
        QCOMPARE(answerer->seen().first(), cRelativeBox + " | Log files base path converted to absolute path.\n"
                                               + cLogFolder + " --> " + absolute);
    }
}

// Nothing filled in: the first check, main board serial 0, is the only one reported, and no box is
// shown.
void tst_Validation::emptySessionNamesOnlyTheFirstProblem()
{
    QVERIFY(!panel->validateSessionData());
    QCOMPARE(answerer->systemMessages(),
             QStringList{"warning: Main board serial number cannot be 0 to configure the device."});
    QVERIFY(answerer->seen().isEmpty());
}

void tst_Validation::workOrderNormalForm_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<QString>("normal");
    // Example: "1-2-3" becomes "01-02-3", since the first two groups are padded to two digits and
    // the last group loses leading zeros without padding.
    QTest::newRow("short groups") << "1-2-3" << "01-02-3";
    // A first group longer than two digits is kept whole; "045" in the last group loses its zero.
    QTest::newRow("long first group") << "2023-7-045" << "2023-07-45";
    QTest::newRow("leading zeros") << "01-02-003" << "01-02-3";
    QTest::newRow("already normal") << "12-34-567" << "12-34-567";
    // Zeros collapse to padded zeros in the first two groups and to one "0" in the last.
    QTest::newRow("all zero") << "000-0-000" << "00-00-0";
    // The largest 32-bit value is kept as it is.
    QTest::newRow("largest int") << "2147483647-1-1" << "2147483647-01-1";
    // A group beyond a 32-bit integer used to turn into 0 and so file the
    // records under another work order.
    QTest::newRow("first group overflows") << "2147483648-5-6" << "2147483648-05-6";
    // Groups too large for 32 bits keep their digits rather than becoming 0.
    QTest::newRow("last group overflows") << "12-34-99999999999" << "12-34-99999999999";
    // Leading zeros are dropped even from groups too large for 32 bits: "0099999999999" becomes
    // "99999999999".
    QTest::newRow("overflow with zeros") << "0099999999999-007-0004294967296" << "99999999999-07-4294967296";
}

void tst_Validation::workOrderNormalForm()
{
    QFETCH(QString, entered);
    QFETCH(QString, normal);
    QLineEdit* edit = lineEdit(panel.get(), "workOrderLineEdit");
    edit->setText(entered);
    QVERIFY(panel->validateWorkOrder());
    QCOMPARE(edit->text(), normal);
    // The normal form is its own normal form, so running the check twice changes nothing more.
    QCOMPARE(tcTestFixtureControlWidget::normalWorkOrder(normal), normal);
    QCOMPARE(answerer->systemMessages(), QStringList());
}

void tst_Validation::badWorkOrder_data()
{
    QTest::addColumn<QString>("entered");
    QTest::newRow("empty") << "";
    QTest::newRow("two groups") << "12-34";
    QTest::newRow("four groups") << "1-2-3-4";
    QTest::newRow("letter") << "1-2a-3";
    // Each of the three groups must hold at least one digit.
    QTest::newRow("empty group") << "1--3";
    // Blanks are refused, not trimmed, at either end.
    QTest::newRow("trailing blank") << "1-2-3 ";
    QTest::newRow("leading blank") << " 1-2-3";
}

void tst_Validation::badWorkOrder()
{
    QFETCH(QString, entered);
    QLineEdit* edit = lineEdit(panel.get(), "workOrderLineEdit");
    edit->setText(entered);
    QVERIFY(!panel->validateWorkOrder());
    // A refused work order leaves the field exactly as entered.
    QCOMPARE(edit->text(), entered);
    QCOMPARE(answerer->systemMessages(), QStringList{cBadWorkOrder});
}

void tst_Validation::partNumber_data()
{
    QTest::addColumn<int>("boardType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const QString device = "warning: A valid device part number must be entered to configure the device.";
    const QString mainBoard = "warning: A valid main board part number must be entered to configure the device.";
    // A device number of six digits after "80-" passes, with or without a "-02" style suffix.
    QTest::newRow("device with suffix") << int(eDevice) << "80-004410-02" << QString();
    QTest::newRow("device variant") << int(eDevice) << "80-004511" << QString();
    // Five digits, a leading blank or the "81-" prefix each fail the device format.
    QTest::newRow("device five digits") << int(eDevice) << "80-00441" << device;
    QTest::newRow("device leading blank") << int(eDevice) << " 80-004410" << device;
    QTest::newRow("device 81-") << int(eDevice) << "81-004410" << device;
    // A well-formed number missing from the device catalogue gets its own message.
    QTest::newRow("device not catalogued") << int(eDevice) << "80-999999" << "warning: Unkown device part number.";
    // A main board number with a trailing letter still passes.
    QTest::newRow("main board any 80- number") << int(eMainBoard) << "80-999999X" << QString();
    QTest::newRow("main board empty") << int(eMainBoard) << "" << mainBoard;
    QTest::newRow("daughter card five digits")
        << int(eDaughterCard) << "80-12345"
        << "warning: A valid daughter card part number must be entered to configure the device.";
    // A board type outside the enum has no rule and passes with no message.
    QTest::newRow("unknown board type passes") << 7 << "" << QString();
}

void tst_Validation::partNumber()
{
    QFETCH(int, boardType);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Picks the field that belongs to the board type; type 7 falls through to the main board
    // field.
    const char* field = boardType == eDevice         ? "partNumLineEdit"
                      : boardType == eDaughterCard ? "daughterCardPnLineEdit"
                                                   : "mainBoardPnLineEdit";
    lineEdit(panel.get(), field)->setText(text);
    QCOMPARE(panel->validatePartNumber(static_cast<teBoardType>(boardType)), message.isEmpty());
    QCOMPARE(answerer->systemMessages(), message.isEmpty() ? QStringList() : QStringList{message});
}

void tst_Validation::revisionRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("lower case") << "a" << true;
    QTest::newRow("upper case") << "B" << true;
    QTest::newRow("two letters") << "ab" << false;
    QTest::newRow("digit") << "1" << false;
    QTest::newRow("empty") << "" << false;
    // The letter 0x00e9 is refused, although it is a letter, because it is outside ASCII.
    QTest::newRow("non-ASCII letter") << QString(QChar(0x00e9)) << false;
}

void tst_Validation::revisionRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(tcTestFixtureControlWidget::isValidRevision(text), valid);
}

QTEST_MAIN(tst_Validation)
#include "tst_validation.moc"
