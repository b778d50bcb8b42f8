#pragma once
#include "viewer_global.h"
#include <QSettings>
#include <QSharedPointer>

// The host's settings store, shared by the viewer and every plug-in.
class VIEWER_EXPORT tcSettings : public QSettings
{
    Q_OBJECT
public:
    static QSharedPointer<tcSettings> getSettings();

    // Test and tool seam: keep the store in this INI file instead of the
    // user's configuration. The next getSettings() opens the new file.
    static void setStoreFile(const QString& path);
    static QString storeFile();
    // Test seam: a store that is not a file, as a host's registry is. It
    // reports no file name and keeps its values in this process only, until
    // the next setStoreFile().
    static void setStoreWithoutFile();

private:
    explicit tcSettings(const QString& path);
};
