// Persisted settings and the log files base path.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "settingskeys.h"
#include "tcsettings.h"
#include "tnsystem.h"
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QSerialPort>

namespace {
using namespace tnSettingsKeys;
// The caption, warning and title below are passed straight to Qt calls and tnSystem::warning, and
// they are not translated.
const char* const cBrowseCaption = "Choose Log Files Base Path";
const char* const cBadLogPath = "Please select a valid log file path.";
const char* const cRelativeTitle = "Relative Log Files Base Path";
// %1 the path as entered, %2 the absolute path.
const char* const cRelativeText = "Log files base path converted to absolute path.\n%1 --> %2";

} // namespace

// The stored port is only selected here; it is not opened. If the box does not end up showing the
// stored name, storedFound is cleared so that the first show of the panel queues the missing-port
// warning, unless a later addSerialPort call with that name sets it again.
void tcTestFixtureControlWidget::loadSettings()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    portChoice.stored = store->value(cPortKey).toString();
    ui->serialPortComboBox->setCurrentText(portChoice.stored);
    if (ui->serialPortComboBox->currentText() != portChoice.stored)
        portChoice.storedFound = false;
    ui->logPathLineEdit->setText(store->value(cLogDirKey).toString());
    // The list is ordered passed, failed, cancelled. These texts are only read here and
    // saveSettings never writes them back.
    verdict->setNextTexts({store->value(cVerdictPassedTextKey).toString(), store->value(cVerdictFailedTextKey).toString(),
                           store->value(cVerdictCancelledTextKey).toString()});
    store->endGroup();
    reloadWearTables();
}

void tcTestFixtureControlWidget::reloadWearTables()
{
    wear.reload();
}

// The port saved is the console's current port name rather than the box's text. Only the port and
// the log path are written.
void tcTestFixtureControlWidget::saveSettings()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    store->setValue(cPortKey, serialPortName());
    store->setValue(cLogDirKey, ui->logPathLineEdit->text());
    store->endGroup();
}

void tcTestFixtureControlWidget::browseLogPath()
{
    // A cancelled dialog returns an empty string, and then the path already entered is kept.
    const QString chosen = QFileDialog::getExistingDirectory(this, cBrowseCaption, ui->logPathLineEdit->text(),
                                                             QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        ui->logPathLineEdit->setText(QDir::toNativeSeparators(chosen));
}

// The isEmpty test is needed because QDir with an empty path means the current directory, which
// always exists.
bool tcTestFixtureControlWidget::validateLogPath()
{
    const QString entered = ui->logPathLineEdit->text();
    const QDir dir(entered);
    if (entered.isEmpty() || !dir.exists()) {
        tnSystem::warning(cBadLogPath);
        return false;
    }
    if (!dir.isRelative())
        return true;

    // A relative entry is resolved against the process's current directory. For example, "logs"
    // becomes that directory plus "/logs", written with the platform's separators, and the
    // operator is told of the change.
    ui->logPathLineEdit->setText(QDir::toNativeSeparators(dir.absolutePath()));
    QMessageBox::information(this, cRelativeTitle,
                             QString(cRelativeText).arg(entered, ui->logPathLineEdit->text()),
                             QMessageBox::Ok);
    return true;
}
