#pragma once
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// One run of the whole simulated fixture, as a fixture engineer starts it:
// the real fixture-board-sim with a scenario, the real stand-in viewer with
// the plug-in module and a scripted operator, records in a fresh folder.
class FixtureRun
{
public:
    FixtureRun();

    // The shipped operator script, with `overrides` put in front of it (the
    // first rule that matches a dialog answers it).
    static QString healthyOperator(const QString& overrides = QString());

    bool start(const QString& scenario, const QString& operatorText,
               const QProcessEnvironment& extraEnv = QProcessEnvironment(), int timeoutMs = 180000);

    // More options for fixture-board-sim, for example {"--packets", "7"}.
    QStringList boardArgs;
    // Where the panel keeps its results database, when not under the run's
    // own logs (so that several runs can share one).
    QString resultsDatabase;
    // Values the viewer's settings store holds before it starts (key, value),
    // for example a fixture board's stored insertion count.
    QVariantMap settings;

    int exitCode = -1;
    // Wall-clock time of the viewer's whole run.
    qint64 elapsedMs = 0;
    QByteArray output;
    QByteArray errors;
    QString logs() const { return dir.path() + "/logs"; }
    // The viewer's settings store, as it left it.
    QString settingsFile() const { return dir.filePath("settings.ini"); }
    // The viewer's application data (its run journals).
    QString dataFolder() const { return dir.filePath("data"); }

    // The file of the run whose name matches `pattern` (newest first).
    QStringList files(const QString& pattern) const;
    QString text(const QString& pattern) const;
    // The summary file's records, each split into its 15 columns.
    QList<QStringList> records() const;

private:
    QTemporaryDir dir;
};
