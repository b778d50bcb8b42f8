// The serial console link to the board: port list, reading, writing.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "tnsystem.h"
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

namespace {
const QString cConsoleLostText =
    "Lost the serial console: the board's side of %1 went away (cable or adapter unplugged). "
    "No more output from the board can arrive; each step that needs the console fails at once.";
} // namespace

void tcTestFixtureControlWidget::scanSerialPorts()
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    for (const QString& added : qAsConst(portChoice.added)) {
        if (!names.contains(added, Qt::CaseSensitive))
            names << added;
    }

    QComboBox* box = ui->serialPortComboBox;
    for (const QString& name : qAsConst(names)) {
        if (box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            box->addItem(name);
    }
    for (int i = box->count() - 1; i >= 0; --i) {
        if (!names.contains(box->itemText(i), Qt::CaseSensitive))
            box->removeItem(i);
    }
}

void tcTestFixtureControlWidget::addSerialPort(const QString& arPort)
{
    // The name the port object reports is the one the settings keep, so a
    // port given again at the next start is recognised as the stored one.
    QSerialPort probe;
    probe.setPortName(arPort);
    const QString name = probe.portName();
    if (name.isEmpty())
        return;
    if (!portChoice.added.contains(name, Qt::CaseSensitive))
        portChoice.added << name;
    QComboBox* box = ui->serialPortComboBox;
    if (box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        box->addItem(name);
    box->setCurrentText(name);
    if (name == portChoice.stored)
        portChoice.storedFound = true;
}

bool tcTestFixtureControlWidget::openSerialPort()
{
    return console->open();
}

void tcTestFixtureControlWidget::closeSerialPort()
{
    console->close();
}

bool tcTestFixtureControlWidget::isSerialPortOpen() const
{
    return console->isOpen();
}

QString tcTestFixtureControlWidget::serialPortName() const
{
    return console->portName();
}

void tcTestFixtureControlWidget::updateSerialPort(const QString& arNewPort)
{
    console->setPortName(arNewPort);
}

void tcTestFixtureControlWidget::serialRead()
{
    console->readAvailable();
}

void tcTestFixtureControlWidget::serialWriteLine(const QString& asCmd)
{
    console->writeLine(asCmd);
}

void tcTestFixtureControlWidget::connectConsole()
{
    connect(console, &tcSerialConsole::dataReceived, this, &tcTestFixtureControlWidget::receivedSerialData);
    connect(console, &tcSerialConsole::lineReceived, this, &tcTestFixtureControlWidget::receivedSerialLine);
    connect(console, &tcSerialConsole::textReceived, this,
            [this](const QString& text) { recorder->appendConsole(consoleWriter->append(text, consoleFormat)); });
    connect(console, &tcSerialConsole::lost, this,
            [this](const QString& port) { log(QString(), cConsoleLostText.arg(port)); });
}

void tcTestFixtureControlWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (portChoice.storedFound || portChoice.checkQueued)
        return;
    portChoice.checkQueued = true;
    // A modal box opened inside the host's show() runs a nested event loop
    // while the host is still showing its widgets; look again once that is
    // done, when a port given to the panel meanwhile may be the stored one.
    QTimer::singleShot(0, this, &tcTestFixtureControlWidget::warnIfLastPortMissing);
}

void tcTestFixtureControlWidget::warnIfLastPortMissing()
{
    if (portChoice.storedFound)
        return;
    portChoice.storedFound = true;
    tnSystem::warning("Can't find last used serial port: " + portChoice.stored + ".\nFalling back on port: "
                      + ui->serialPortComboBox->currentText()
                      + ".\nCheck the Connection tab to update the serial port.");
}
