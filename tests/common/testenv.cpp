#include "testenv.h"
#include "tcrunjournal.h"
#include "tcsettings.h"
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {
constexpr int cReaderWaitMs = 30000;
} // namespace

TestEnv::TestEnv()
{
    QStandardPaths::setTestModeEnabled(true);
    tcSettings::setStoreFile(settingsFile());
    // A fresh station: no run journals left by an earlier test of the suite,
    // whose folders are gone.
    QDir(tcRunJournal::stationFolder()).removeRecursively();
}

TestEnv::~TestEnv()
{
    tcSettings::setStoreFile(QString());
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
