// The results database: each run stored on the station after its files, and
// forwarded to the line's server when one is set. The recorder does the work;
// the panel names the file and the server, and shows what the recorder says.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "settingskeys.h"
#include "tcsettings.h"
#include "tnsystem.h"
#include <QDir>
#include <QMessageBox>

namespace {
using namespace tnSettingsKeys;
const char* const cDefaultFileName = "results.sqlite";
const char* const cNoticeTitle = "Results Server";
// The one notice of each kind shown at a time is found by its name.
const char* const cNoticeName = "resultsNotice";
const char* const cRecordsNoticeTitle = "Run Records";
const char* const cRecordsNoticeName = "recordsNotice";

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

tcResultsServer tcTestFixtureControlWidget::resultsServer() const
{
    // A list-valued entry (an INI line with commas) still reads as words.
    return tcResultsServer::parse(fixtureSetting(cResultsServerKey).toStringList().join(' '));
}

void tcTestFixtureControlWidget::storeRunResults()
{
    recorder->storeResults(resultsDatabaseFile(), resultsServer());
}

void tcTestFixtureControlWidget::connectRecorder()
{
    connect(recorder, &tcRunRecorder::writeFailed, this, [](const QString& text) { tnSystem::critical(text); });
    connect(recorder, &tcRunRecorder::databaseReplaced, this, [](const QString& text) { tnSystem::warning(text); });
    connect(recorder, &tcRunRecorder::serverNotice, this, &tcTestFixtureControlWidget::showResultsNotice);
    connect(recorder, &tcRunRecorder::recordNotice, this, [this](const QString& text) {
        showNotice(cRecordsNoticeName, cRecordsNoticeTitle, QMessageBox::Warning, text);
    });
}

void tcTestFixtureControlWidget::showResultsNotice(const QString& text)
{
    showNotice(cNoticeName, cNoticeTitle, QMessageBox::Information, text);
}

void tcTestFixtureControlWidget::showNotice(const char* name, const QString& title, int icon, const QString& text)
{
    // Non-modal: a run goes on while the operator has not read it.
    delete findChild<QMessageBox*>(name, Qt::FindDirectChildrenOnly);
    auto* notice = new QMessageBox(QMessageBox::Icon(icon), title, text, QMessageBox::Ok, this);
    notice->setObjectName(name);
    notice->setModal(false);
    notice->setWindowModality(Qt::NonModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
}
