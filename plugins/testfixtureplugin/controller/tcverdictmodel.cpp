/*
 * Turns the panel's run reports into one of five banner states and the texts shown for each.
 * runStarted clears the last run's step, failure and cancel reason and enters running. stepStarted
 * and runCancelled are ignored outside a run, and runEnded picks cancelled over passed or failed
 * when a cancel came first. Every change that takes effect emits changed. detail and nextText are
 * worked out afresh from the current state on each read, filling the placeholders in the
 * configured next-step texts.
 */
#include "tcverdictmodel.h"
#include "records/tcrunrecord.h"
#include "testfixtureconstants.h"

namespace {
const char* const cReadyWord = "READY";
const char* const cRunningWord = "RUNNING";
const char* const cPassedWord = "PASS";
const char* const cFailedWord = "FAIL";
const char* const cCancelledWord = "CANCELLED";
// The step running and how many there are: "Step 3/17".
const char* const cStepText = "Step %1/%2";
// The ready banner's text, and the default after a pass.
const char* const cScanNextBoard = "Scan the next board";
const char* const cRepairTray = "Put the board in the repair tray: {failure}";
const char* const cRetest = "Check the board and scan it again to retest it";
// A failed run whose steps reported no error text.
const char* const cNoFailureText = "see the status log";

// Whitespace-only text counts as empty and takes the fallback; text with content is returned as
// given, untrimmed.
QString orDefault(const QString& text, const QString& fallback)
{
    return text.trimmed().isEmpty() ? fallback : text;
}
} // namespace

const QVector<tcVerdictModel::teState> tcVerdictModel::cStates{teState::eReady, teState::eRunning, teState::ePassed,
                                                               teState::eFailed, teState::eCancelled};
const QString tcVerdictModel::cFailurePlaceholder = "{failure}";
const QString tcVerdictModel::cReasonPlaceholder = "{reason}";

tcVerdictModel::tsNextTexts tcVerdictModel::defaultNextTexts()
{
    return {cScanNextBoard, cRepairTray, cRetest};
}

tcVerdictModel::tcVerdictModel(QObject* parent) : QObject(parent), next(defaultNextTexts())
{
}

void tcVerdictModel::setNextTexts(const tsNextTexts& texts)
{
    // Each field falls back on its own: {"", "Call the engineer", ""} keeps the default passed and
    // cancelled texts.
    const tsNextTexts defaults = defaultNextTexts();
    next.passed = orDefault(texts.passed, defaults.passed);
    next.failed = orDefault(texts.failed, defaults.failed);
    next.cancelled = orDefault(texts.cancelled, defaults.cancelled);
    emit changed();
}

void tcVerdictModel::runStarted(int stepCount)
{
    count = stepCount;
    // Back to 0 so the running detail stays empty until the first step reports.
    position = 0;
    sectionName.clear();
    firstFailure.clear();
    reason.clear();
    cancelled = false;
    setState(teState::eRunning);
}

void tcVerdictModel::stepStarted(const QString& section, int stepPosition)
{
    // A step report outside a run is dropped, so a late report cannot overwrite a verdict already
    // shown.
    if (current != teState::eRunning)
        return;
    sectionName = visibleText(section);
    position = stepPosition;
    emit changed();
}

void tcVerdictModel::runCancelled(const QString& text)
{
    // A cancel that comes after the run has ended cannot turn a shown verdict into CANCELLED.
    if (current != teState::eRunning)
        return;
    // As the run's record keeps it.
    reason = visibleText(text.trimmed());
    cancelled = true;
    emit changed();
}

void tcVerdictModel::runEnded(bool passed, const QStringList& failures)
{
    // Only the first failure is kept; an empty list leaves it empty, and nextText then shows the
    // status-log hint instead.
    firstFailure = failures.isEmpty() ? QString() : visibleText(failures.first().trimmed());
    // A cancelled run ends failed; its reason tells more than "FAIL".
    if (cancelled)
        setState(teState::eCancelled);
    else
        setState(passed ? teState::ePassed : teState::eFailed);
}

void tcVerdictModel::runAbandoned()
{
    setState(teState::eReady);
}

void tcVerdictModel::deviceScanned()
{
    // A label scanned during a run is refused by the panel, and would not
    // end the run's banner anyway.
    if (current != teState::eRunning)
        setState(teState::eReady);
}

void tcVerdictModel::setState(teState state)
{
    current = state;
    emit changed();
}

QString tcVerdictModel::wordOf(teState state)
{
    switch (state) {
    case teState::eReady:
        return cReadyWord;
    case teState::eRunning:
        return cRunningWord;
    case teState::ePassed:
        return cPassedWord;
    case teState::eFailed:
        return cFailedWord;
    case teState::eCancelled:
        return cCancelledWord;
    }
    return QString();
}

QString tcVerdictModel::detail() const
{
    switch (current) {
    case teState::eRunning:
        if (position == 0)
            return QString();
        // Without a section name the colon is left out as well, giving just "Step 3/17".
        return QString(cStepText).arg(position).arg(count) + (sectionName.isEmpty() ? QString() : ": " + sectionName);
    case teState::eFailed:
        return firstFailure;
    case teState::eCancelled:
        return reason;
    case teState::eReady:
    case teState::ePassed:
        break;
    }
    return QString();
}

QString tcVerdictModel::nextText() const
{
    switch (current) {
    case teState::eReady:
        return cScanNextBoard;
    case teState::eRunning:
        break;
    case teState::ePassed:
        return visibleText(next.passed);
    case teState::eFailed:
        // Replaced in a copy, so the configured text keeps its placeholder for the next failure.
        return visibleText(QString(next.failed)
                               .replace(cFailurePlaceholder, firstFailure.isEmpty() ? cNoFailureText : firstFailure));
    case teState::eCancelled:
        // With no reason given, the placeholder is replaced by nothing and only the text around it
        // remains.
        return visibleText(QString(next.cancelled).replace(cReasonPlaceholder, reason));
    }
    return QString();
}

QString tcVerdictModel::failureCode() const
{
    return current == teState::eFailed ? tcRunRecord::failureCode(firstFailure) : QString();
}

QString tcVerdictModel::failureText() const
{
    // Everything after the first space: "E12 No video" gives "No video", and a failure with no
    // space gives an empty text.
    return current == teState::eFailed ? firstFailure.section(' ', 1) : QString();
}
