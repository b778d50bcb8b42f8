// The operator's badge through the scanner: real key events to the focused
// field, the badge's id rules, the board labels read as before, and the id
// typed by hand in debug mode only.
#include "common/dialoganswerer.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "sessionpanel.h"
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace session;

namespace {
const QString cBadBarcode = "warning: Unknown barcode type. Barcode text is:\n\n";
const QString cBadBadge = "warning: The scanned badge was not accepted. An operator id is 1 to 32 letters, digits, "
                          "'-', '_' or '.'.\n\nBadge text is:\n\n";
const QString cBadTyped = "warning: The operator id was not accepted. An operator id is 1 to 32 letters, digits, "
                          "'-', '_' or '.'.\n\nThe id typed is:\n\n";
const QString cNobody = "Operator: nobody signed in";
const QString cPasswordBox = "Enter Password";
const QString cPassword = "plovertin";
const QString cBefore = "typed-";
} // namespace

class tst_OperatorBadge : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void badge_data();
    void badge();
    void newBadgeSignsTheNextOperatorIn();
    void labelAfterBadgeReadAsBefore();
    void handSignInOnlyInDebugMode();

private:
    QLineEdit* target() { return lineEdit(panel.get(), "workOrderLineEdit"); }
    QLabel* operatorLabel() { return panel->findChild<QLabel*>("operatorLabel"); }
    // Ctrl+B, the text, Return: real key events to the focused widget.
    void scan(const QString& text);

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<tcTestFixtureControlWidget> panel;
};

void tst_OperatorBadge::init()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(env->isValid());
    answerer = std::make_unique<DialogAnswerer>();
    panel = std::make_unique<tcTestFixtureControlWidget>(nullptr);
    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel.get()));
    // The panel's greeting about the stored port, when it has one, is not
    // this suite's.
    QCoreApplication::processEvents();
    answerer->clearSystemMessages();
    target()->setText(cBefore);
    target()->setFocus();
    target()->end(false);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(target()));
}

void tst_OperatorBadge::cleanup()
{
    panel.reset();
    answerer.reset();
    env.reset();
}

void tst_OperatorBadge::scan(const QString& text)
{
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, Qt::Key_B, Qt::ControlModifier);
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(focused, char(c.unicode()));
        } else {
            // A key of a keyboard layout beyond ASCII, with its own text.
            const auto key = Qt::Key(c.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, focused, key, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, focused, key, QString(c), Qt::NoModifier);
        }
    }
    QTest::keyClick(focused, Qt::Key_Return);
}

// `signedIn`: the id the panel shows afterwards (empty: nobody); `message`:
// "bad badge", "bad label" or none; `leaked`: what the focused field got.
void tst_OperatorBadge::badge_data()
{
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<QString>("signedIn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("leaked");

    const QString badBadge = "bad badge";
    const QString badLabel = "bad label";
    QTest::newRow("letters") << "OP:anna" << "anna" << QString() << QString();
    QTest::newRow("every kind of character") << "OP:Ab9-_.x" << "Ab9-_.x" << QString() << QString();
    QTest::newRow("dots and underscores only") << "OP:._" << "._" << QString() << QString();
    QTest::newRow("one character") << "OP:7" << "7" << QString() << QString();
    QTest::newRow("32 characters") << "OP:" + QString(32, 'k') << QString(32, 'k') << QString() << QString();
    QTest::newRow("33 characters") << "OP:" + QString(33, 'k') << QString() << badBadge << QString();
    QTest::newRow("prefix alone") << "OP:" << QString() << badBadge << QString();
    QTest::newRow("blank in the id") << "OP:an na" << QString() << badBadge << QString();
    QTest::newRow("comma in the id") << "OP:an,na" << QString() << badBadge << QString();
    QTest::newRow("slash in the id, kept from the field") << "OP:an/na" << QString() << badBadge << QString();
    QTest::newRow("second colon") << "OP:anna:" << QString() << badBadge << QString();
    QTest::newRow("not ASCII") << QString::fromUtf8("OP:j\xc3\xb6rg") << QString() << badBadge << QString();
    // Not a badge: read as a label, as ever, its ':' typing in the field.
    QTest::newRow("prefix in lower case") << "op:anna" << QString() << badLabel << ":";
    QTest::newRow("prefix without its colon") << "OPanna" << QString() << badLabel << QString();
    QTest::newRow("colon in a board label") << "80-004410,12:34,12-34-56" << QString() << QString() << ":";
    QTest::newRow("blank before the prefix") << " OP:anna" << QString() << badLabel << ":";
}

void tst_OperatorBadge::badge()
{
    QFETCH(QString, scanned);
    QFETCH(QString, signedIn);
    QFETCH(QString, message);
    QFETCH(QString, leaked);

    scan(scanned);

    QCOMPARE(panel->findChild<QObject*>("operatorLabel") != nullptr, true);
    QCOMPARE(operatorLabel()->text(), signedIn.isEmpty() ? cNobody : "Operator: " + signedIn);
    QCOMPARE(target()->text(), cBefore + leaked);
    QStringList messages;
    if (message == "bad badge")
        messages << cBadBadge + scanned;
    else if (message == "bad label")
        messages << cBadBarcode + QString(scanned).remove(':');
    QCOMPARE(answerer->systemMessages(), messages);
    QCOMPARE(answerer->unexpected(), QStringList());
}

void tst_OperatorBadge::newBadgeSignsTheNextOperatorIn()
{
    scan("OP:first.one");
    QCOMPARE(operatorLabel()->text(), QString("Operator: first.one"));
    scan("OP:second_one");
    QCOMPARE(operatorLabel()->text(), QString("Operator: second_one"));
    // A bad badge signs nobody out.
    scan("OP:");
    QCOMPARE(operatorLabel()->text(), QString("Operator: second_one"));
    QCOMPARE(answerer->systemMessages(), QStringList{cBadBadge + "OP:"});
    QCOMPARE(target()->text(), cBefore);
}

// A badge leaves the grabber as it was: the next label, its '.' typing in
// the field as before, fills the device fields.
void tst_OperatorBadge::labelAfterBadgeReadAsBefore()
{
    scan("OP:anna");
    scan("80-004410,12.34/,12-34-56");
    QCOMPARE(spinBox(panel.get(), cDeviceSerialBox)->value(), 1234);
    QCOMPARE(lineEdit(panel.get(), "partNumLineEdit")->text(), QString("80-004410"));
    QCOMPARE(target()->text(), cBefore + "./");
    QCOMPARE(operatorLabel()->text(), QString("Operator: anna"));
    QCOMPARE(answerer->systemMessages(), QStringList());
}

void tst_OperatorBadge::handSignInOnlyInDebugMode()
{
    QLineEdit* idEdit = lineEdit(panel.get(), "operatorIdLineEdit");
    auto* signIn = panel->findChild<QPushButton*>("operatorSignInButton");
    QVERIFY(idEdit && signIn);
    QVERIFY(!idEdit->isEnabled());
    QVERIFY(!signIn->isEnabled());
    // Disabled widgets take no clicks: nobody signs in.
    QTest::mouseClick(signIn, Qt::LeftButton);
    QCOMPARE(operatorLabel()->text(), cNobody);

    answerer->input(cPasswordBox, cPassword);
    panel->findChild<QCheckBox*>("debugModeCheckBox")->click();
    QVERIFY(answerer->allAnswered());
    QVERIFY(idEdit->isEnabled());
    QVERIFY(signIn->isEnabled());

    idEdit->setFocus();
    QTest::keyClicks(idEdit, "bad id");
    QTest::mouseClick(signIn, Qt::LeftButton);
    QCOMPARE(operatorLabel()->text(), cNobody);
    QCOMPARE(answerer->systemMessages(), QStringList{cBadTyped + "bad id"});

    idEdit->clear();
    // Typed by hand, ':' '_' '.' are ordinary typing outside a scan.
    QTest::keyClicks(idEdit, "op_7.b");
    QTest::keyClick(idEdit, Qt::Key_Return);
    QCOMPARE(operatorLabel()->text(), QString("Operator: op_7.b"));
    QCOMPARE(idEdit->text(), QString());

    panel->findChild<QCheckBox*>("debugModeCheckBox")->click();
    QVERIFY(!idEdit->isEnabled());
    QVERIFY(!signIn->isEnabled());
    QCOMPARE(operatorLabel()->text(), QString("Operator: op_7.b"));
}

QTEST_MAIN(tst_OperatorBadge)
#include "tst_operatorbadge.moc"
