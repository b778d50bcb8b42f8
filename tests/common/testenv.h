#pragma once
#include <QString>
#include <QTemporaryDir>

// A fresh settings store (an INI file) and a scratch folder for one test.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();

    QString settingsFile() const;
    QString path(const QString& name) const;
    bool isValid() const { return dir.isValid(); }

private:
    QTemporaryDir dir;
};
