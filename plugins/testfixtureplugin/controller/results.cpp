// The results database: each run stored on the station after its files, and
// forwarded to the line's server when one is set.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "settingskeys.h"
#include "tcresultsforwarder.h"
#include "tcresultsstore.h"
#include "tcsettings.h"
#include "tnsystem.h"
#include <QDebug>
#include <QDir>
#include <QMessageBox>

namespace {
using namespace tnSettingsKeys;
const char* const cDefaultFileName = "results.sqlite";
const char* const cWriteError = "Cannot write results database: ";
const char* const cMovedAside = "The results database was damaged. It was moved to %1 and a new one was started; "
                                "this run's files and summary record are complete. %2";
const char* const cAsideUnsent = "%1 runs in it were not yet sent to the results server; those that can be read "
                                 "are sent from the new one at the next start.";
const char* const cAsideUnreadable = "Its runs not yet sent to the results server cannot be read or counted.";
const char* const cNoticeTitle = "Results Server";
const char* const cUnreachableText = "The results server cannot be reached. Testing goes on; the runs are kept "
                                     "on this station and sent when the server is back.";
const char* const cReachableText = "The results server can be reached again; the waiting runs are being sent.";
const char* const cRefusedText = "The results server refuses this station: %1. Testing goes on; the runs are kept "
                                 "on this station.";
const char* const cSetAsideText = "The results server refused run %1: %2. It is kept on this station, set aside; "
                                  "the other runs are sent.";

QVariant fixtureSetting(const char* key)
{
    const auto settings = tcSettings::getSettings();
    settings->beginGroup(cGroup);
    const QVariant value = settings->value(key);
    settings->endGroup();
    return value;
}
} // namespace

QString tcTestFixtureControlWidget::resultsDatabaseFile() const
{
    const QString chosen = fixtureSetting(cResultsDatabaseKey).toString();
    if (!chosen.isEmpty())
        return chosen;
    const QString base = ui->logPathLineEdit->text();
    return base.isEmpty() ? QString() : QDir::cleanPath(base + "/" + cDefaultFileName);
}

void tcTestFixtureControlWidget::storeRunResults()
{
    const QString file = resultsDatabaseFile();
    if (file.isEmpty())
        return;
    if (!resultsStore || resultsStore->fileName() != file)
        resultsStore = std::make_unique<tcResultsStore>(file);
    switch (resultsStore->store(runRecord)) {
    case tcResultsStore::eStored:
        break;
    case tcResultsStore::eStoredAnew: {
        const int unsent = resultsStore->unsentInMovedAside();
        const QString aside = unsent < 0 ? QString(cAsideUnreadable) : QString(cAsideUnsent).arg(unsent);
        qWarning().noquote() << "results database damaged, moved aside:" << resultsStore->movedAsideTo() << aside;
        tnSystem::warning(QString(cMovedAside).arg(resultsStore->movedAsideTo(), aside));
        break;
    }
    case tcResultsStore::eDiskFull:
    case tcResultsStore::eFailed:
        qWarning().noquote() << cWriteError << file << resultsStore->lastError();
        tnSystem::critical(cWriteError + file);
        return;
    }
    startResultsForwarder();
}

void tcTestFixtureControlWidget::startResultsForwarder()
{
    const QString file = resultsDatabaseFile();
    // A list-valued entry (an INI line with commas) still reads as words.
    const tcResultsServer server = tcResultsServer::parse(fixtureSetting(cResultsServerKey).toStringList().join(' '));
    if (file.isEmpty() || !server.isSet() || !QFile::exists(file)) {
        delete resultsForwarder;
        return;
    }
    if (resultsForwarder && resultsForwarder->localFile() == file) {
        resultsForwarder->forwardNow();
        return;
    }
    for (const QString& problem : server.problems())
        qWarning().noquote() << problem;
    delete resultsForwarder;
    resultsForwarder = new tcResultsForwarder(file, server, this);
    connect(resultsForwarder, &tcResultsForwarder::serverUnreachable, this,
            [this] { showResultsNotice(cUnreachableText); });
    connect(resultsForwarder, &tcResultsForwarder::serverReachable, this,
            [this] { showResultsNotice(cReachableText); });
    connect(resultsForwarder, &tcResultsForwarder::serverRefused, this,
            [this](const QString& reason) { showResultsNotice(QString(cRefusedText).arg(reason)); });
    connect(resultsForwarder, &tcResultsForwarder::runSetAside, this, [this](const QString& run, const QString& reason) {
        showResultsNotice(QString(cSetAsideText).arg(run, reason));
    });
}

void tcTestFixtureControlWidget::showResultsNotice(const QString& text)
{
    // Non-modal: a run goes on while the operator has not read it.
    delete resultsNotice;
    resultsNotice = new QMessageBox(QMessageBox::Information, cNoticeTitle, text, QMessageBox::Ok, this);
    resultsNotice->setModal(false);
    resultsNotice->setWindowModality(Qt::NonModal);
    resultsNotice->setAttribute(Qt::WA_DeleteOnClose);
    resultsNotice->show();
}
