#include "testenv.h"
#include "tcrunjournal.h"
#include "controller/settingskeys.h"
#include "tcsettings.h"
#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

namespace {
constexpr int cReaderWaitMs = 30000;
// A test's runs are simulated ones: never a production run, should one
// reach a line's server. A test of the mode itself sets its own.
const char* const cTestRunMode = "simulation";
} // namespace

TestEnv::TestEnv()
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings(settingsFile(), QSettings::IniFormat)
        .setValue(QString(tnSettingsKeys::cGroup) + "/" + tnSettingsKeys::cRunModeKey, cTestRunMode);
    tcSettings::setStoreFile(settingsFile());
    // A fresh station: no run journals left by an earlier test of the suite,
    // whose folders are gone.
    QDir(tcRunJournal::stationFolder()).removeRecursively();
}

TestEnv::~TestEnv()
{
    // A test that makes its next environment before it drops this one
    // must keep the new store: reset only a store that is still ours.
    if (tcSettings::storeFile() == settingsFile())
        tcSettings::setStoreFile(QString());
}

void TestEnv::setFixture(const QString& key, const QVariant& value)
{
    const auto store = tcSettings::getSettings();
    store->beginGroup(tnSettingsKeys::cGroup);
    if (value.isNull())
        store->remove(key);
    else
        store->setValue(key, value);
    store->endGroup();
    store->sync();
}

QString TestEnv::settingsFile() const { return dir.filePath("settings.ini"); }

QString TestEnv::path(const QString& name) const { return dir.filePath(name); }

QString TestEnv::storedElsewhere(const QString& file, const QString& key)
{
    QProcess reader;
    reader.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/settingsdump", {file, key});
    if (!reader.waitForFinished(cReaderWaitMs))
        return QStringLiteral("<settingsdump did not finish>");
    return QString::fromUtf8(reader.readAllStandardOutput());
}

QStringList TestEnv::queriedElsewhere(const QString& file, const QString& sql)
{
    QProcess reader;
    reader.start(qEnvironmentVariable("FIXTURE_BIN_DIR") + "/sqlquery", {file, sql});
    if (!reader.waitForFinished(cReaderWaitMs) || reader.exitCode() != 0)
        return {QStringLiteral("<sqlquery failed: ") + QString::fromUtf8(reader.readAllStandardError()) + ">"};
    return QString::fromUtf8(reader.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}
