// The operator's boxes at the station: where they open (centred on the
// window that holds the panel, whatever window is active), their buttons'
// size, and their answers from real key presses, with a scanner typing
// into the same application.
#include "common/dialoganswerer.h"
#include "common/testenv.h"
#include "controller/tctestfixturecontrolwidget.h"
#include "dialogs/tcoperatorbox.h"
#include "steps/tctestprompt.h"
#include "steps/tctestquestion.h"
#include <QAbstractButton>
#include <QDockWidget>
#include <QMainWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {
const QString cTitle = "Operator";
const QString cPromptText = "Disable the resistor box and then click OK to continue.";
const QString cQuestion = "Did the camera turn on?";
const QString cError = "ERR230-1 Power override not grounded";
const QString cConfirm = "Are you sure you want to cancel the test?";
// A main board's label, as the scanner types it: its "n" is the No key.
const QString cMainBoardLabel = "77,80-004410,Main,1-2-3,a";
constexpr int cMainBoardSerial = 77;
// A gloved finger's button, held here apart from the box's own figures.
constexpr int cFingerHeight = 48;
constexpr int cFingerWidth = 96;

const QHash<QString, Qt::Key> cKeys = {
    {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Escape", Qt::Key_Escape}, {"N", Qt::Key_N}};

// Where a real keyboard's key goes: the focused widget of the box (one of
// its buttons), or the box itself.
QWidget* keyTarget(QWidget* box, bool toBox)
{
    return toBox || !box->focusWidget() ? box : box->focusWidget();
}

// The answers in the status log, in order: the step's and the confirmation's.
QStringList answersLogged(const QString& log)
{
    QStringList answers;
    const QRegularExpression answer(" \\[(Ok|Yes|No|Cancel)\\]\n");
    for (auto it = answer.globalMatch(log); it.hasNext();)
        answers << it.next().captured(1);
    return answers;
}

// The centre and the buttons of a box as shown: "centre" or what is wrong.
QString boxFit(QWidget* dialog, const QWidget* window)
{
    QStringList wrong;
    if (dialog->geometry().center() != window->geometry().center())
        wrong << QString("centre %1,%2 not the window's %3,%4")
                     .arg(dialog->geometry().center().x())
                     .arg(dialog->geometry().center().y())
                     .arg(window->geometry().center().x())
                     .arg(window->geometry().center().y());
    if (dialog->windowHandle()->transientParent() != window->windowHandle())
        wrong << "belongs to another window";
    const auto* box = qobject_cast<QMessageBox*>(dialog);
    for (QAbstractButton* button : box ? box->buttons() : QList<QAbstractButton*>()) {
        if (button->height() < cFingerHeight || button->width() < cFingerWidth)
            wrong << QString("button %1 is %2x%3").arg(button->text()).arg(button->width()).arg(button->height());
    }
    return wrong.isEmpty() ? QString("centre") : wrong.join("; ");
}
} // namespace

class tst_OperatorBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void centredPlace_data();
    void centredPlace();
    void keysAnswer_data();
    void keysAnswer();
    void placedOnPanelWindow_data();
    void placedOnPanelWindow();
    void heldKeyAnswersOneBox();
    void scanDoesNotAnswer();

private:
    std::unique_ptr<tcTestStep> makeStep(const QString& kind);

    std::unique_ptr<TestEnv> env;
    // Before the panel: its greeting (no port stored) is recorded, not shown.
    std::unique_ptr<DialogAnswerer> answerer;
    std::unique_ptr<QMainWindow> viewer;
    QDockWidget* dock = nullptr;
    tcTestFixtureControlWidget* panel = nullptr;
    // Another window of the application, active when a box opens.
    std::unique_ptr<QWidget> other;
};

void tst_OperatorBox::init()
{
    env = std::make_unique<TestEnv>();
    answerer = std::make_unique<DialogAnswerer>();
    viewer = std::make_unique<QMainWindow>();
    dock = new QDockWidget("Production Test", viewer.get());
    panel = new tcTestFixtureControlWidget(nullptr);
    dock->setWidget(panel);
    viewer->addDockWidget(Qt::RightDockWidgetArea, dock);
    // Off the screen's centre, where Qt puts a box that has no window.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    viewer->move(screen.topLeft() + QPoint(8, 8));
    viewer->show();
    QVERIFY(QTest::qWaitForWindowExposed(viewer.get()));
    other = std::make_unique<QWidget>();
    other->setWindowTitle("Camera view");
    other->setGeometry(QRect(screen.bottomRight() - QPoint(300, 200), QSize(280, 180)));
    other->show();
    other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(other.get()));
}

void tst_OperatorBox::cleanup()
{
    other.reset();
    viewer.reset();
    answerer.reset();
    env.reset();
}

std::unique_ptr<tcTestStep> tst_OperatorBox::makeStep(const QString& kind)
{
    std::unique_ptr<tcTestStep> step;
    if (kind == "prompt")
        step = std::make_unique<tcTestPrompt>(panel, cTitle, cPromptText);
    else
        step = std::make_unique<tcTestQuestion>(panel, cTitle, cQuestion,
                                                kind == "question, expects no" ? QMessageBox::No : QMessageBox::Yes,
                                                cError);
    step->setName("Gloves");
    return step;
}

void tst_OperatorBox::centredPlace_data()
{
    QTest::addColumn<QRect>("over");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("place");
    // On a screen 0,0 800x600.
    QTest::newRow("inside") << QRect(100, 50, 400, 300) << QSize(200, 100) << QPoint(200, 150);
    QTest::newRow("odd sizes: the same centre") << QRect(0, 0, 401, 301) << QSize(201, 101) << QPoint(100, 100);
    QTest::newRow("window at the right edge") << QRect(700, 0, 200, 200) << QSize(300, 100) << QPoint(500, 50);
    QTest::newRow("window above the screen") << QRect(100, -300, 400, 300) << QSize(200, 100) << QPoint(200, 0);
    QTest::newRow("box larger than the screen") << QRect(0, 0, 800, 600) << QSize(900, 700) << QPoint(0, 0);
}

void tst_OperatorBox::centredPlace()
{
    QFETCH(QRect, over);
    QFETCH(QSize, size);
    QFETCH(QPoint, place);
    QCOMPARE(tcOperatorBox::centredPlace(over, size, QRect(0, 0, 800, 600)), place);
}

void tst_OperatorBox::keysAnswer_data()
{
    // `keys`: one entry per box, in the order the boxes open; an entry's
    // keys (blank-separated) go to that box, the last one answers it.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("toBox");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("answers");

    QTest::newRow("prompt: Return is OK") << "prompt" << QStringList{"Return"} << false << int(eNone)
                                          << QStringList{"Ok"};
    QTest::newRow("prompt: keypad Enter is OK") << "prompt" << QStringList{"Enter"} << false << int(eNone)
                                                << QStringList{"Ok"};
    QTest::newRow("prompt: Return to the box") << "prompt" << QStringList{"Return"} << true << int(eNone)
                                               << QStringList{"Ok"};
    QTest::newRow("prompt: N is nothing, Return is OK") << "prompt" << QStringList{"N Return"} << false
                                                        << int(eNone) << QStringList{"Ok"};
    QTest::newRow("prompt: Escape, confirmation N, then OK")
        << "prompt" << QStringList{"Escape", "N", "Return"} << false << int(eNone)
        << QStringList{"Cancel", "No", "Ok"};
    QTest::newRow("prompt: Escape, confirmation Escape, then OK")
        << "prompt" << QStringList{"Escape", "Escape", "Return"} << false << int(eNone)
        << QStringList{"Cancel", "No", "Ok"};
    QTest::newRow("prompt: Escape, confirmation Return cancels")
        << "prompt" << QStringList{"Escape", "Return"} << false << int(eCancelled) << QStringList{"Cancel", "Yes"};
    QTest::newRow("prompt: Escape to the box, confirmation N to the box")
        << "prompt" << QStringList{"Escape", "N", "Return"} << true << int(eNone)
        << QStringList{"Cancel", "No", "Ok"};
    QTest::newRow("question: Return is Yes") << "question" << QStringList{"Return"} << false << int(ePass)
                                             << QStringList{"Yes"};
    QTest::newRow("question: N is No") << "question" << QStringList{"N"} << false << int(eFail)
                                       << QStringList{"No"};
    QTest::newRow("question: N to the box is No") << "question" << QStringList{"N"} << true << int(eFail)
                                                  << QStringList{"No"};
    // Escape in a question is its unexpected answer, never Cancel.
    QTest::newRow("question: Escape is the unexpected No")
        << "question" << QStringList{"Escape"} << false << int(eFail) << QStringList{"No"};
    QTest::newRow("question expecting No: Return is its default")
        << "question, expects no" << QStringList{"Return"} << false << int(ePass) << QStringList{"No"};
    QTest::newRow("question expecting No: N is No") << "question, expects no" << QStringList{"N"} << false
                                                    << int(ePass) << QStringList{"No"};
    QTest::newRow("question expecting No: Escape is the unexpected Yes")
        << "question, expects no" << QStringList{"Escape"} << false << int(eFail) << QStringList{"Yes"};
}

void tst_OperatorBox::keysAnswer()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, keys);
    QFETCH(bool, toBox);
    QFETCH(int, result);
    QFETCH(QStringList, answers);

    std::unique_ptr<tcTestStep> step = makeStep(kind);
    QStringList problems;
    for (int at = 0; at < keys.size(); ++at) {
        const QString entry = keys.at(at);
        const QString match = at == 0 ? cTitle : QString();
        answerer->custom(match, [entry, toBox, &problems](QWidget* box) {
            const QStringList pressed = entry.split(' ');
            for (int i = 0; i < pressed.size(); ++i) {
                QTest::keyClick(keyTarget(box, toBox), cKeys.value(pressed.at(i)));
                // An answer is taken at its key press, a non-answer leaves the box.
                const bool last = i == pressed.size() - 1;
                if (box->isVisible() == last)
                    problems << QString("%1 at %2").arg(pressed.at(i), DialogAnswerer::describe(box));
            }
        });
    }
    QCOMPARE(int(step->runTest()), result);
    QVERIFY2(answerer->allAnswered(), qPrintable(answerer->seen().join("; ")));
    QVERIFY2(answerer->unexpected().isEmpty(), qPrintable(answerer->unexpected().join("; ")));
    QCOMPARE(problems, QStringList());
    QCOMPARE(answersLogged(panel->statusLogText()), answers);
}

void tst_OperatorBox::placedOnPanelWindow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("floating");
    QTest::newRow("prompt") << "prompt" << false;
    QTest::newRow("question") << "question" << false;
    QTest::newRow("prompt, floating dock") << "prompt" << true;
    QTest::newRow("question, floating dock") << "question" << true;
}

// The prompt or question, then its cancel confirmation, then the same box
// again: all at one place, another window active when each opens.
void tst_OperatorBox::placedOnPanelWindow()
{
    QFETCH(QString, kind);
    QFETCH(bool, floating);
    if (floating) {
        dock->setFloating(true);
        // Its centre off the viewer's, boxes centred on it still on the screen.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center() - QPoint(150, 100);
        dock->move(centre - QPoint(dock->width() / 2, dock->height() / 2));
        QVERIFY(QTest::qWaitForWindowExposed(dock));
        other->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(other.get()));
    }
    const QWidget* window = panel->window();
    QCOMPARE(window, floating ? static_cast<QWidget*>(dock) : viewer.get());

    std::unique_ptr<tcTestStep> step = makeStep(kind);
    QStringList fits;
    const auto answer = [&](QMessageBox::StandardButton which) {
        return [&fits, window, which, this](QWidget* box) {
            fits << boxFit(box, window);
            // The next box opens while another window is active again.
            other->activateWindow();
            qobject_cast<QMessageBox*>(box)->button(which)->click();
        };
    };
    const QMessageBox::StandardButton answered = kind == "prompt" ? QMessageBox::Ok : QMessageBox::Yes;
    answerer->custom(cTitle, answer(QMessageBox::Cancel))
        .custom(cConfirm, answer(QMessageBox::No))
        .custom(cTitle, answer(answered));
    step->runTest();
    QVERIFY2(answerer->allAnswered(), qPrintable(answerer->seen().join("; ")));
    QCOMPARE(fits, (QStringList{"centre", "centre", "centre"}));
}

// A key held down sends repeats: they must not answer the box that opens
// next. A repeat alone answers nothing; the next real press does.
void tst_OperatorBox::heldKeyAnswersOneBox()
{
    std::unique_ptr<tcTestStep> step = makeStep("question");
    bool stayed = false;
    answerer->custom(cTitle, [&stayed](QWidget* box) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_N, Qt::Key_Escape}) {
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(keyTarget(box, false), &repeat);
        }
        stayed = box->isVisible();
        QTest::keyClick(keyTarget(box, false), Qt::Key_N);
    });
    QCOMPARE(step->runTest(), eFail);
    QVERIFY(stayed);
    QCOMPARE(answersLogged(panel->statusLogText()), QStringList{"No"});
}

// The scanner types its label (Ctrl+B, the label, Return) into whatever has
// the focus, here the box: the label reaches the panel, and neither its
// Return nor its "n" answers the box.
void tst_OperatorBox::scanDoesNotAnswer()
{
    std::unique_ptr<tcTestStep> step = makeStep("question");
    auto* mainSerial = panel->findChild<QSpinBox*>("mainBoardSnSpinBox");
    QVERIFY(mainSerial);
    QVERIFY(mainSerial->value() != cMainBoardSerial);
    bool stayed = false;
    int scanned = 0;
    answerer->custom(cTitle, [&](QWidget* box) {
        QWidget* target = keyTarget(box, false);
        QTest::keyClick(target, Qt::Key_B, Qt::ControlModifier);
        QTest::keyClicks(target, cMainBoardLabel);
        QTest::keyClick(target, Qt::Key_Return);
        stayed = box->isVisible();
        scanned = mainSerial->value();
        QTest::keyClick(keyTarget(box, false), Qt::Key_Return);
    });
    QCOMPARE(step->runTest(), ePass);
    QVERIFY(stayed);
    QCOMPARE(scanned, cMainBoardSerial);
    QCOMPARE(answersLogged(panel->statusLogText()), QStringList{"Yes"});
}

QTEST_MAIN(tst_OperatorBox)
#include "tst_operatorbox.moc"
