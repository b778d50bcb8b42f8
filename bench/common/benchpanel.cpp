/*
 * Sets up a headless production-test panel for benchmarks. Host messages go to a list instead of a
 * dialog, and the settings store names a system port before the widget exists. The requested port
 * is then chosen in the widget's own list. BenchConsole joins such a panel to a board's
 * pseudo-terminal, and ready() must pass before a benchmark drives the console.
 */
#include "benchpanel.h"
#include "benchreport.h"
#include "tcsettings.h"
#include "tnsystem.h"
#include <QComboBox>
#include <QMessageBox>
#include <QSerialPortInfo>
#include <QTextEdit>

namespace {
const char* const cPortCombo = "serialPortComboBox";
const char* const cConsolePane = "consoleText";
const char* const cStatusPane = "testText";
const char* const cSettingsGroup = "TestFixture";
const char* const cPortKey = "port";

void storeSystemPort()
{
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cSettingsGroup);
    store->setValue(cPortKey, ports.isEmpty() ? QString() : ports.first().portName());
    store->endGroup();
    store->sync();
}
} // namespace

BenchPanel::BenchPanel(const QString& portPath)
{
    tnSystem::setMessageHook([this](tnSystem::teMessageKind, const QString& text) {
        messages << text;
        return int(QMessageBox::Ok);
    });
    storeSystemPort();
    widget = std::make_unique<tcTestFixtureControlWidget>(nullptr);
    auto* ports = widget->findChild<QComboBox*>(cPortCombo);
    // A non-editable combo box selects only an entry it lists, so an unknown path is added before
    // it is chosen.
    if (!portPath.isEmpty() && ports->findText(portPath) < 0)
        ports->addItem(portPath);
    if (!portPath.isEmpty())
        ports->setCurrentText(portPath);
    widget->show();
}

BenchPanel::~BenchPanel()
{
    widget->closeSerialPort();
    widget.reset();
    // The hook is cleared last because it captures this: messages raised while the widget closes
    // and is destroyed are still recorded.
    tnSystem::setMessageHook({});
}

QTextEdit* BenchPanel::console() const
{
    return widget->findChild<QTextEdit*>(cConsolePane);
}

QTextEdit* BenchPanel::status() const
{
    return widget->findChild<QTextEdit*>(cStatusPane);
}

bool BenchPanel::openPort()
{
    return widget->openSerialPort();
}

// Relies on board being declared before bench, so the pseudo-terminal exists when its path is
// read.
BenchConsole::BenchConsole() : bench(board.slavePath()) {}

bool BenchConsole::ready(const QString& figure)
{
    if (!board.isOpen()) {
        tnBench::detail(figure + ": no pseudo-terminal available");
        return false;
    }
    if (!bench.openPort()) {
        tnBench::detail(figure + ": the panel could not open " + board.slavePath());
        return false;
    }
    return true;
}
