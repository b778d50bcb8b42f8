// The board catalogue, the shared patterns and the catalogue look-ups.
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "testfixtureconstants.h"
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
};

void tst_Catalogue::catalogueRows()
{
    QCOMPARE(boardCatalogue.keys(), (QStringList{"80-004410", "80-004510", "80-004511"}));
    QCOMPARE(boardCatalogue.value("80-004410").description, QString("Power IO USB 3.0 HDMI Brevlor"));
    QCOMPARE(boardCatalogue.value("80-004510").description, QString("Power IO USB 3.0 HDMI Brevlor A10s"));
    QCOMPARE(boardCatalogue.value("80-004511").description, QString("Power IO USB 3.0 HDMI Brevlor Cyclone V"));
    for (const tcBoardEntry& entry : boardCatalogue) {
        QCOMPARE(entry.testName, QString("USB 3 Interface Board"));
        QCOMPARE(entry.initialBooted, false);
    }
}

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

void tst_Catalogue::partNumberLookup()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(bool, known);
    QFETCH(QString, description);

    TestEnv env;
    tcTestFixtureControlWidget panel(nullptr);
    QCOMPARE(partNumberKey(text), key);
    QCOMPARE(tcTestFixtureControlWidget::isKnownDevicePartNumber(text), known);

    panel.findChild<QLineEdit*>("partNumLineEdit")->setText(text);
    QCOMPARE(panel.deviceDescription(), description);
    const QString testName = known ? QString("USB 3 Interface Board") : QString();
    QCOMPARE(panel.boardTestName(), testName);
    QCOMPARE(panel.boardTestName(text), testName);
    // An explicit text wins over the field.
    QCOMPARE(panel.boardTestName("80-004510"), QString("USB 3 Interface Board"));
}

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
}

void tst_Catalogue::revisionPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(revisionRegex.match(text).hasMatch(), valid);
}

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
}

void tst_Catalogue::workOrderPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(workOrderRegex.match(text).hasMatch(), valid);
}

void tst_Catalogue::scriptVersionPattern()
{
    const QRegularExpressionMatch m = scriptVersionRegex.match("boot\nTest script version: 12\nmore");
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1), QString("12"));
    QVERIFY(!scriptVersionRegex.match("Test script version: x").hasMatch());
}

void tst_Catalogue::barcodeCharacters_data()
{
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
    QCOMPARE(buttonLabel(QMessageBox::Yes), QString("Yes"));
    QCOMPARE(buttonLabel(QMessageBox::No), QString("No"));
    QCOMPARE(buttonLabel(QMessageBox::Ok), QString("Ok"));
    QCOMPARE(buttonLabel(QMessageBox::Cancel), QString("Cancel"));
    QCOMPARE(buttonLabel(QMessageBox::Retry), QString());
    QCOMPARE(buttonLabel(QMessageBox::NoButton), QString());
}

void tst_Catalogue::barcodeLayouts()
{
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

QTEST_MAIN(tst_Catalogue)
#include "tst_catalogue.moc"
