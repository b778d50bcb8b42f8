#pragma once
#include "viewer_global.h"
#include <QString>

// Base of every object that reports through the host's debug facility.
// Messages below the minimum level are dropped.
class VIEWER_EXPORT tcDebugSource
{
public:
    virtual ~tcDebugSource();
    virtual void SetDbgLevel(int level);

    QString instanceName() const { return mInstanceName; }
    int dbgLevel() const { return mDbgLevel; }
    int minLevel() const { return mMinLevel; }

protected:
    explicit tcDebugSource(const QString& name = QString());
    void setInstanceName(const QString& name);
    void debugMinLevel(int level);

private:
    QString mInstanceName;
    int mDbgLevel = 0;
    int mMinLevel = 0;
};
