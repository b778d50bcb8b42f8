#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A fresh settings store (an INI file) and a scratch folder for one test.
class TestEnv
{
public:
    TestEnv();
    ~TestEnv();

    QString settingsFile() const;
    QString path(const QString& name) const;
    bool isValid() const { return dir.isValid(); }

    // A key of the panel's group in the settings store, saved to its file;
    // a null value removes it.
    static void setFixture(const QString& key, const QVariant& value);

    // GROUP/KEY of a settings file as another process reads it from disk:
    // the text of a value, or "key=value" lines of a map; empty when absent.
    static QString storedElsewhere(const QString& file, const QString& key);
    // The rows of a query on an SQLite file as another process reads them:
    // a line each, values joined by tabs.
    static QStringList queriedElsewhere(const QString& file, const QString& sql);

private:
    QTemporaryDir dir;
};
