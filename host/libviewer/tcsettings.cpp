#include "tcsettings.h"
#include <QStandardPaths>

namespace {
const char* const cStoreEnv = "FIXTURE_SETTINGS_FILE";
const char* const cStoreName = "/standin-viewer.ini";

QString& storePath()
{
    static auto* path = new QString;
    return *path;
}

bool& storeWithoutFile()
{
    static bool withoutFile = false;
    return withoutFile;
}

// Never destroyed: a panel that is torn down during program exit still
// saves its settings, after the statics of this library may be gone.
QSharedPointer<tcSettings>& sharedStore()
{
    static auto* store = new QSharedPointer<tcSettings>;
    return *store;
}

QString defaultStorePath()
{
    const QByteArray fromEnv = qgetenv(cStoreEnv);
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + cStoreName;
}
} // namespace

tcSettings::tcSettings(const QString& path) : QSettings(path, QSettings::IniFormat) {}

QSharedPointer<tcSettings> tcSettings::getSettings()
{
    QSharedPointer<tcSettings>& store = sharedStore();
    if (!store)
        store.reset(new tcSettings(storeWithoutFile() ? QString() : storeFile()));
    return store;
}

void tcSettings::setStoreFile(const QString& path)
{
    if (sharedStore())
        sharedStore()->sync();
    sharedStore().reset();
    storePath() = path;
    storeWithoutFile() = false;
}

void tcSettings::setStoreWithoutFile()
{
    setStoreFile(QString());
    // A QSettings with no file name holds its values in memory.
    storeWithoutFile() = true;
}

QString tcSettings::storeFile()
{
    return storePath().isEmpty() ? defaultStorePath() : storePath();
}
