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
#include <cmath>
#include <limits>

namespace {
using namespace tnSettingsKeys;
const char* const cBrowseCaption = "Choose Log Files Base Path";
const char* const cBadLogPath = "Please select a valid log file path.";
const char* const cRelativeTitle = "Relative Log Files Base Path";
// %1 the path as entered, %2 the absolute path.
const char* const cRelativeText = "Log files base path converted to absolute path.\n%1 --> %2";

// A stored count or serial number. The store is outside input: a value that
// is not a number reads as 0, and one too large for an int is held at the
// largest int, so a worn board never comes back as a new one.
int storedInteger(const QVariant& value)
{
    constexpr double cLowest = std::numeric_limits<int>::min();
    constexpr double cHighest = std::numeric_limits<int>::max();
    bool ok = false;
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok || std::isnan(number))
        return 0;
    return int(qBound(cLowest, std::trunc(number), cHighest));
}

void readTable(const QVariant& stored, QMap<QString, int>& table)
{
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        table.insert(it.key(), storedInteger(it.value()));
}

QVariantMap tableToVariant(const QMap<QString, int>& table)
{
    QVariantMap map;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}
} // namespace

void tcTestFixtureControlWidget::loadSettings()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    lastPort = store->value(cPortKey).toString();
    ui->serialPortComboBox->setCurrentText(lastPort);
    if (ui->serialPortComboBox->currentText() != lastPort)
        lastPortFound = false;
    ui->logPathLineEdit->setText(store->value(cLogDirKey).toString());
    store->endGroup();
    reloadWearTables();
}

void tcTestFixtureControlWidget::reloadWearTables()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    readTable(store->value(cInsertionsKey), insertionCounts);
    readTable(store->value(cDaughterCardsKey), lastDaughterCard);
    store->endGroup();
}

void tcTestFixtureControlWidget::storeWearTables()
{
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    store->setValue(cInsertionsKey, tableToVariant(insertionCounts));
    store->setValue(cDaughterCardsKey, tableToVariant(lastDaughterCard));
    store->endGroup();
}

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
    const QString chosen = QFileDialog::getExistingDirectory(this, cBrowseCaption, ui->logPathLineEdit->text(),
                                                             QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty())
        ui->logPathLineEdit->setText(QDir::toNativeSeparators(chosen));
}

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

    ui->logPathLineEdit->setText(QDir::toNativeSeparators(dir.absolutePath()));
    QMessageBox::information(this, cRelativeTitle,
                             QString(cRelativeText).arg(entered, ui->logPathLineEdit->text()),
                             QMessageBox::Ok);
    return true;
}
