// The status log, the run's log files, the image file name and the CSV record.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"

namespace {
const QString cRule = "+" + QString(79, '-');
} // namespace

void tcTestFixtureControlWidget::log(const QString& arName, const QString& arMsg, teTestResult aeRes)
{
    if (!arName.isEmpty())
        appendStatus("\n" + cRule + "\n| " + arName + "\n" + cRule + "\n\n", Qt::black);
    if (!arMsg.isEmpty())
        appendStatus("* " + arMsg + "\n", Qt::black);
    logResult(aeRes);
}

void tcTestFixtureControlWidget::logResult(teTestResult aeRes)
{
    switch (aeRes) {
    case ePass:
        appendStatus("----> Pass\n", Qt::darkGreen);
        break;
    case eFail:
        appendStatus("----> Fail\n", Qt::red);
        break;
    case eCancelled:
        appendStatus("----> Cancelled\n", Qt::red);
        break;
    default:
        break;
    }
}

void tcTestFixtureControlWidget::appendStatus(const QString& text, const QColor& colour)
{
    QTextCharFormat format = statusCursor.charFormat();
    format.setForeground(colour);
    statusCursor.movePosition(QTextCursor::End);
    statusCursor.setCharFormat(format);
    statusCursor.insertText(text);
    format.setForeground(Qt::black);
    statusCursor.setCharFormat(format);
    ui->testText->moveCursor(QTextCursor::End);
}

// TODO(engine): folder and file writers.
QString tcTestFixtureControlWidget::logDirectory() const { return QString(); }
void tcTestFixtureControlWidget::writeLogFiles() {}
QString tcTestFixtureControlWidget::imageFileName(bool) const { return QString(); }
void tcTestFixtureControlWidget::writeSummaryRecord(bool) {}
QString tcTestFixtureControlWidget::stationAddress() const { return QString(); }
QString tcTestFixtureControlWidget::scriptVersion() const { return QString(); }
QString tcTestFixtureControlWidget::failureCodes() const { return QString(); }
