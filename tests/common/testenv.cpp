#include "testenv.h"
#include "tcsettings.h"
#include <QStandardPaths>

TestEnv::TestEnv()
{
    QStandardPaths::setTestModeEnabled(true);
    tcSettings::setStoreFile(settingsFile());
}

TestEnv::~TestEnv()
{
    tcSettings::setStoreFile(QString());
}

QString TestEnv::settingsFile() const { return dir.filePath("settings.ini"); }

QString TestEnv::path(const QString& name) const { return dir.filePath(name); }
