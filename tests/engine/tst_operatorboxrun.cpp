// A whole production run answered from the keyboard alone, the panel docked
// in a main window as the viewer shows it and another window of the viewer
// active whenever a box opens: every box of the run, the cancel
// confirmation among them (asked by a prompt's Escape and by the panel's
// Cancel button), opens at one place, centred on the viewer's window, with
// buttons fit for gloved hands. With FIXTURE_SHOTS_DIR set on a
// real display, the HDMI question over the panel is kept there as a picture.
#include "engineharness.h"
#include "tcpluginmanager.h"
#include "tcsimcamera.h"
#include <QAbstractButton>
#include <QDir>
#include <QDockWidget>
#include <QMainWindow>
#include <QScreen>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace {
const char* const cShotDirVariable = "FIXTURE_SHOTS_DIR";
const QString cShotFile = "operatorbox-question.png";
const QString cShotAt = "color bars";
// The boot wait: no box of its own; the operator presses the panel's Cancel.
constexpr int cBootWaitStep = 6;
// A gloved finger's button, held here apart from the box's own figures.
constexpr int cFingerHeight = 48;
constexpr int cFingerWidth = 96;

// The box as it opened: where its centre is against the window's, whether
// it belongs to that window, and any button smaller than a gloved finger.
QString boxFit(QWidget* dialog, const QWidget* window)
{
    QStringList wrong;
    const QPoint centre = dialog->geometry().center();
    const QPoint windowCentre = window->geometry().center();
    if (centre != windowCentre)
        wrong << QString("centre %1,%2 not %3,%4")
                     .arg(centre.x())
                     .arg(centre.y())
                     .arg(windowCentre.x())
                     .arg(windowCentre.y());
    if (dialog->windowHandle()->transientParent() != window->windowHandle())
        wrong << "belongs to another window";
    for (QAbstractButton* button : qobject_cast<QMessageBox*>(dialog)->buttons()) {
        if (button->height() < cFingerHeight || button->width() < cFingerWidth)
            wrong << QString("%1 %2x%3").arg(button->text()).arg(button->width()).arg(button->height());
    }
    return wrong.isEmpty() ? QString("fits") : wrong.join(", ");
}

// The whole X display as the operator sees it, once the box and the window
// under it have been painted: a request after theirs, on the same line.
bool keepScreenshot(QWidget* box, QWidget* window)
{
    const QString folder = qEnvironmentVariable(cShotDirVariable);
    if (folder.isEmpty() || QGuiApplication::platformName() != "xcb")
        return true;
    if (!QTest::qWaitForWindowExposed(box))
        return false;
    window->repaint();
    box->repaint();
    return QDir().mkpath(folder)
           && QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(folder).filePath(cShotFile), "PNG");
}
} // namespace

class tst_OperatorBoxRun : public QObject
{
    Q_OBJECT
private slots:
    void everyBoxAtOnePlace();
};

void tst_OperatorBoxRun::everyBoxAtOnePlace()
{
    QMainWindow viewer;
    auto* dock = new QDockWidget("Production Test", &viewer);
    EngineHarness h([dock] {
        auto* panel = new tcTestFixtureControlWidget(nullptr);
        dock->setWidget(panel);
        return panel;
    });
    viewer.addDockWidget(Qt::RightDockWidgetArea, dock);
    viewer.move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(8, 8));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // The viewer's camera view, say: active when each box opens.
    QWidget other;
    other.setWindowTitle("Camera view");
    other.setGeometry(QRect(QGuiApplication::primaryScreen()->availableGeometry().bottomRight() - QPoint(300, 200),
                            QSize(280, 180)));
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));

    tcSimCamera camera;
    tcPluginManager::getInstance()->setCmdRunner(&camera);
    QObject::connect(&camera, &tcSimCamera::cameraChanged, h.panel(),
                     [&h](tcCameraInterface* interface) { h.panel()->setCamera(interface); });
    h.behaveAsHealthyBoard();

    QStringList fits;
    bool shot = false;
    // Each box: its fit noted, the other window made active for the next
    // one, then the key pressed where a keyboard sends it (the box's focus).
    const auto press = [&](Qt::Key key, std::function<void()> first = {}) {
        return [&, key, first](QWidget* box) {
            fits << DialogAnswerer::describe(box).section(" | ", 0, 0) + ": " + boxFit(box, &viewer);
            if (DialogAnswerer::describe(box).contains(cShotAt) && !shot)
                shot = keepScreenshot(box, &viewer);
            if (first)
                first();
            other.activateWindow();
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, key);
        };
    };
    // The panel's own Cancel during the boot wait, not confirmed.
    const QVector<tcTestStep*> steps = *h.panel()->sequences().value(EngineHarness::cTestName);
    bool cancelPressed = false;
    QObject::connect(steps.at(cBootWaitStep - 1), &tcTestStep::log, h.panel(), [&] {
        if (!cancelPressed)
            QTimer::singleShot(0, h.panel(), [&h] { h.button()->click(); });
        cancelPressed = true;
    });
    h.answers()
        .custom("Ensure the main power switch", press(Qt::Key_Return))
        .custom("Did the camera remain off?", press(Qt::Key_Return))
        .custom("Did the camera turn on?", press(Qt::Key_Return))
        .custom(cShotAt, press(Qt::Key_Return))
        // Escape, then "No, go on" in the confirmation: the prompt again.
        .custom("Disable the resistor box", press(Qt::Key_Escape))
        .custom("Are you sure you want to cancel the test?", press(Qt::Key_N))
        .custom("Disable the resistor box", press(Qt::Key_Return))
        .custom("Are you sure you want to cancel the test?", press(Qt::Key_N))
        .custom("Is the LED on?", press(Qt::Key_Return))
        .custom("(File->Open Device)", press(Qt::Key_Return, [&camera] { camera.open(); }))
        .custom("(File->Close Device)", press(Qt::Key_Return, [&camera] { camera.close(); }))
        .custom("Board halted.", press(Qt::Key_Return));

    h.clickRun();
    tcPluginManager::getInstance()->setCmdRunner(nullptr);

    QVERIFY2(h.answers().allAnswered(), qPrintable(h.answers().seen().join("\n")));
    QCOMPARE(h.answers().unexpected(), QStringList());
    QVERIFY2(h.panel()->failureList().isEmpty(), qPrintable(h.panel()->failureList().join("\n")));
    QVERIFY2(h.statusText().contains("| Test Set Summary: Succeeded\n"), qPrintable(h.statusText()));
    QCOMPARE(fits, (QStringList{
                       "Power Override: fits",
                       "Power Override: fits",
                       "Power Override: fits",
                       "HDMI Output: fits",
                       "Disable Resistor Box: fits",
                       "Cancel: fits",
                       "Disable Resistor Box: fits",
                       "Cancel: fits",
                       "Test Script: fits",
                       "Open Device: fits",
                       "Close Device: fits",
                       "Power Off: fits",
                   }));
    QVERIFY(cancelPressed);
    QVERIFY(shot || qEnvironmentVariableIsEmpty(cShotDirVariable) || QGuiApplication::platformName() != "xcb");
}

QTEST_MAIN(tst_OperatorBoxRun)
#include "tst_operatorboxrun.moc"
