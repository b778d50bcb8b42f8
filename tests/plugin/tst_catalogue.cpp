// The board catalogue, the shared patterns and the catalogue look-ups.
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "testfixtureconstants.h"
#include "errorcodes.h"
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

class tst_Catalogue : public QObject
{
    Q_OBJECT
private slots:
    void catalogueRows();
    void partNumberLookup_data();
    void partNumberLookup();
    void revisionPattern_data();
    void revisionPattern();
    void workOrderPattern_data();
    void workOrderPattern();
    void scriptVersionPattern();
    void barcodeCharacters_data();
    void barcodeCharacters();
    void buttonLabelsTable();
    void barcodeLayouts();
    void fileLabels();
    void errorCodes_data();
    void errorCodes();
    void errorCodeTableIsWhole();
    void noCodeOutsideTheTable();
};

void tst_Catalogue::catalogueRows()
{
    // Compared as a list, so the keys must come back in exactly this order, and no fourth part
    // number may be listed.
    QCOMPARE(boardCatalogue.keys(), (QStringList{"80-004410", "80-004510", "80-004511"}));
    QCOMPARE(boardCatalogue.value("80-004410").description, QString("Power IO USB 3.0 HDMI Brevlor"));
    QCOMPARE(boardCatalogue.value("80-004510").description, QString("Power IO USB 3.0 HDMI Brevlor A10s"));
    QCOMPARE(boardCatalogue.value("80-004511").description, QString("Power IO USB 3.0 HDMI Brevlor Cyclone V"));
    // Every row shares the same test name and starts not booted, so a change to any one row fails
    // here.
    for (const tcBoardEntry& entry : boardCatalogue) {
        QCOMPARE(entry.testName, QString("USB 3 Interface Board"));
        QCOMPARE(entry.initialBooted, false);
    }
}

// The rows trace how a key is derived. "80-" and six digits at the start form the key, and
// anything after them is ignored, so "80-004410-02" gives "80-004410". A leading blank, five
// digits or another prefix give an empty key. A well-formed number not in the catalogue still
// yields a key, but it is not known and has no description.
void tst_Catalogue::partNumberLookup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("description");

    QTest::newRow("catalogue row") << "80-004410" << "80-004410" << true << "Power IO USB 3.0 HDMI Brevlor";
    QTest::newRow("row with suffix") << "80-004410-02" << "80-004410" << true << "Power IO USB 3.0 HDMI Brevlor";
    QTest::newRow("letters after") << "80-004511X" << "80-004511" << true << "Power IO USB 3.0 HDMI Brevlor Cyclone V";
    QTest::newRow("leading blank") << " 80-004410" << "" << false << "";
    QTest::newRow("five digits") << "80-00441" << "" << false << "";
    QTest::newRow("81 prefix") << "81-004410" << "" << false << "";
    QTest::newRow("well-formed, not listed") << "80-123456" << "80-123456" << false << "";
    QTest::newRow("empty") << "" << "" << false << "";
}

// Checks three look-ups against the same row: the free key function, the static known-check, and
// the panel's field-driven look-ups.
void tst_Catalogue::partNumberLookup()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, known);
    QFETCH(QString, description);

    // TestEnv is declared first, so it is built before the panel and destroyed after it, since
    // locals are destroyed in reverse order.
    TestEnv env;
    tcTestFixtureControlWidget panel(nullptr);
    QCOMPARE(partNumberKey(text), key);
    QCOMPARE(tcTestFixtureControlWidget::isKnownDevicePartNumber(text), known);

    // Writing the part-number field drives deviceDescription() and the no-argument
    // boardTestName(), which read the field instead of taking the text.
    panel.findChild<QLineEdit*>("partNumLineEdit")->setText(text);
    QCOMPARE(panel.deviceDescription(), description);
    // Every listed row has this test name, so the expected name depends only on whether the text
    // is known.
    const QString testName = known ? QString("USB 3 Interface Board") : QString();
    QCOMPARE(panel.boardTestName(), testName);
    QCOMPARE(panel.boardTestName(text), testName);
    // An explicit text wins over the field.
    QCOMPARE(panel.boardTestName("80-004510"), QString("USB 3 Interface Board"));
}

// A revision is accepted only as a single ASCII letter of either case. The line-feed and
// carriage-return rows show that the match covers the whole string, with no end-of-line allowance
// on either side.
void tst_Catalogue::revisionPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("upper") << "B" << true;
    QTest::newRow("lower") << "a" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("digit") << "1" << false;
    QTest::newRow("two letters") << "AB" << false;
    QTest::newRow("letter and blank") << "A " << false;
    QTest::newRow("non-ASCII letter") << QString::fromUtf8("\xc3\xa9") << false;
    QTest::newRow("letter and line feed") << "B\n" << false;
    QTest::newRow("line feed and letter") << "\nB" << false;
    QTest::newRow("letter and carriage return") << "B\r" << false;
}

void tst_Catalogue::revisionPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(revisionRegex.match(text).hasMatch(), valid);
}

// Three groups of digits separated by single dashes. An empty group, a letter, a blank, path
// characters, or a line feed at either end each reject the text.
void tst_Catalogue::workOrderPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("three groups") << "12-34-567" << true;
    QTest::newRow("single digits") << "1-2-3" << true;
    QTest::newRow("two groups") << "12-34" << false;
    QTest::newRow("four groups") << "1-2-3-4" << false;
    QTest::newRow("letter") << "1-2-3a" << false;
    QTest::newRow("empty group") << "1--3" << false;
    QTest::newRow("trailing blank") << "1-2-3 " << false;
    QTest::newRow("path characters") << "1-2-../3" << false;
    QTest::newRow("trailing line feed") << "1-2-3\n" << false;
    QTest::newRow("leading line feed") << "\n1-2-3" << false;
}

void tst_Catalogue::workOrderPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(workOrderRegex.match(text).hasMatch(), valid);
}

void tst_Catalogue::scriptVersionPattern()
{
    // The version is found on its own line inside multi-line output, and only the digits are
    // captured. A non-numeric version does not match.
    const QRegularExpressionMatch m = scriptVersionRegex.match("boot\nTest script version: 12\nmore");
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1), QString("12"));
    QVERIFY(!scriptVersionRegex.match("Test script version: x").hasMatch());
}

void tst_Catalogue::barcodeCharacters_data()
{
    // Each row is one character or the empty string. Letters, digits, comma, blank and dash are
    // collected, while dot, slash, underscore and the empty string are not.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("collected");
    for (const char* c : {"a", "Z", "7", ",", " ", "-"})
        QTest::addRow("'%s'", c) << QString(c) << true;
    for (const char* c : {".", "/", "_", ""})
        QTest::addRow("'%s'", c) << QString(c) << false;
}

void tst_Catalogue::barcodeCharacters()
{
    QFETCH(QString, text);
    QFETCH(bool, collected);
    QCOMPARE(barcodeCharRegex.match(text).hasMatch(), collected);
}

void tst_Catalogue::buttonLabelsTable()
{
    // Only these four buttons have labels. Any other button, NoButton included, gives an empty
    // string.
    QCOMPARE(buttonLabel(QMessageBox::Yes), QString("Yes"));
    QCOMPARE(buttonLabel(QMessageBox::No), QString("No"));
    QCOMPARE(buttonLabel(QMessageBox::Ok), QString("Ok"));
    QCOMPARE(buttonLabel(QMessageBox::Cancel), QString("Cancel"));
    QCOMPARE(buttonLabel(QMessageBox::Retry), QString());
    QCOMPARE(buttonLabel(QMessageBox::NoButton), QString());
}

void tst_Catalogue::barcodeLayouts()
{
    // Compared as vectors, so each barcode kind's field order is fixed, not just which fields it
    // contains.
    QCOMPARE(deviceBarcodeFormat, (QVector<teBarcodeField>{ePartNumber, eSerialNumber, eWorkOrder}));
    QCOMPARE(daughterCardBarcodeFormat,
             (QVector<teBarcodeField>{eSerialNumber, ePartNumber, eDaughterTag, eWorkOrder, eRevision}));
    QCOMPARE(mainBoardBarcodeFormat,
             (QVector<teBarcodeField>{eSerialNumber, ePartNumber, eMainTag, eWorkOrder, eRevision}));
}

void tst_Catalogue::fileLabels()
{
    QCOMPARE(connectionLabel, QString("Connection"));
    QCOMPARE(consoleLabel, QString("Console"));
    QCOMPARE(usb3Label, QString("USB3"));
}

void tst_Catalogue::errorCodes_data()
{
    // Each row gives the full text of one code, placeholders included. The code is the text up to
    // the first blank, e.g. "ERR0-0" for the port row.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("port") << int(eOpenPortError) << "ERR0-0 Error opening serial port";
    QTest::newRow("time-out") << int(eTimeoutError) << "ERR0-1 Timed out waiting for %1 (regex: %2)";
    QTest::newRow("custom cancel") << int(eCustomCancel) << "ERR0-2 %1";
    QTest::newRow("did not boot") << int(eDidNotBootCancel) << "ERR0-3 Did not boot";
    QTest::newRow("did not power on") << int(eDidNotPowerOnCancel) << "ERR0-4 Did not power on";
    QTest::newRow("no handler") << int(eNoCommandHandler) << "ERR0-5 Error getting command handler";
    QTest::newRow("command failed") << int(eCommandFailed) << "ERR0-6 Error executing command: %1";
    QTest::newRow("console lost") << int(eConsoleLost) << "ERR0-7 Lost the serial console on %1";
    QTest::newRow("board restarted") << int(eBoardRestarted) << "ERR0-8 The board restarted during the test";
    QTest::newRow("viewer closed") << int(eViewerClosed) << "ERR0-9 The viewer was closed during the test";
    QTest::newRow("interrupted") << int(eRunInterrupted)
                                 << "ERR0-10 The run was interrupted: the viewer ended before the run did";
    QTest::newRow("measurement out of limits") << int(eMeasureOutOfLimits) << "ERR0-12 Measurement outside its limits: %1";
    QTest::newRow("measurement unreadable") << int(eMeasureUnreadable) << "ERR0-13 Measurement could not be read: %1";
    QTest::newRow("not grounded") << int(eOverrideNotGrounded) << "ERR230-1 Power override not grounded";
    QTest::newRow("stuck grounded") << int(eOverrideStuckGrounded) << "ERR230-2 Power override stuck grounded";
    QTest::newRow("capture") << int(eCaptureError) << "ERR250-1 Error capturing USB 3 frame";
    QTest::newRow("hdmi") << int(eHdmiError) << "ERR250-2 HDMI output error";
    QTest::newRow("frame load") << int(eFrameLoadError) << "ERR250-3 Error loading captured frame: %1";
    QTest::newRow("frame mismatch") << int(eFrameMismatch)
                                    << "ERR250-4 Captured frame does not match reference image: %1";
}

void tst_Catalogue::errorCodes()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    // The id travels as int and is cast back to the enum for each look-up. errorCode() must equal
    // the first word of errorText(), so "ERR230-1 Power override not grounded" gives "ERR230-1".
    QCOMPARE(errorText(teErrorCode(id)), text);
    QCOMPARE(errorCode(teErrorCode(id)), text.section(' ', 0, 0));
}

void tst_Catalogue::errorCodeTableIsWhole()
{
    // Looked up by position: each row sits at its own id, codes are unique,
    // and every row says where it is raised.
    QCOMPARE(errorCodeTable.size(), int(eFrameMismatch) + 1);
    // Anchored, so a code must be exactly ERR, digits, a dash and digits, with nothing around it.
    const QRegularExpression codeForm("\\AERR[0-9]+-[0-9]+\\z");
    QSet<QString> codes;
    // Walks by index. The id check proves row i describes id i, the set rejects a code already
    // seen, and both text and step must be non-empty C strings.
    for (int i = 0; i < errorCodeTable.size(); ++i) {
        const tcErrorCode& entry = errorCodeTable.at(i);
        QCOMPARE(int(entry.id), i);
        QVERIFY2(codeForm.match(entry.code).hasMatch(), entry.code);
        QVERIFY2(!codes.contains(entry.code), entry.code);
        codes.insert(entry.code);
        QVERIFY(qstrlen(entry.text) > 0);
        QVERIFY(qstrlen(entry.step) > 0);
    }
}

void tst_Catalogue::noCodeOutsideTheTable()
{
    // Every code the plug-in records comes from the table: no source file
    // but the table itself spells one out.
    const QString root = qEnvironmentVariable("FIXTURE_SOURCE_DIR") + "/plugins/testfixtureplugin";
    QVERIFY2(QDir(root).exists(), qPrintable(root));
    // Unanchored, so a code anywhere in a file's text is found; only the first match is reported
    // with the path.
    const QRegularExpression code("ERR[0-9]+-[0-9]+");
    int files = 0;
    // Recurses through every subdirectory, taking sources, headers and designer forms.
    QDirIterator it(root, {"*.cpp", "*.h", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        // Matched by file name alone, so a file named errorcodes.cpp in any subdirectory is
        // skipped as well.
        if (QFileInfo(path).fileName() == "errorcodes.cpp")
            continue;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch found = code.match(QString::fromUtf8(file.readAll()));
        QVERIFY2(!found.hasMatch(), qPrintable(path + ": " + found.captured(0)));
    }
    // Guards against a tree that exists but holds too few files, where the loop would pass having
    // read almost nothing.
    QVERIFY(files > 10);
}

QTEST_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
