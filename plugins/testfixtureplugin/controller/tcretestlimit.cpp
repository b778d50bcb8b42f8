/*
 * Reads the station's retest limit from settings and judges a board's failed runs at a station
 * against it, building the refusal text once the limit is reached.
 */
#include "tcretestlimit.h"
#include "settingskeys.h"
#include "tcsettings.h"

namespace {
const char* const cRefused = "Device %1 serial number %2 has failed %3 runs on this station; the limit is %4.\n"
                             "The last failure: %5, %6.";
const char* const cNoCode = "no failure code";
const char* const cTimeFormat = "yyyy-MM-dd HH:mm:ss";
} // namespace

const char* const tcRetestLimit::cTitle = "Retest Limit";
const char* const tcRetestLimit::cOverrideQuestion =
    "\n\nA supervisor may allow one more run with the debug mode password. Allow it?";
const char* const tcRetestLimit::cPasswordTitle = "Supervisor Override";
const char* const tcRetestLimit::cPasswordLabel = "Debug mode password:";
const char* const tcRetestLimit::cWrongPassword = "The password was incorrect. The test was not started.";

int tcRetestLimit::configured()
{
    using namespace tnSettingsKeys;
    const auto store = tcSettings::getSettings();
    store->beginGroup(cGroup);
    const int limit = store->value(cMaxFailedRunsKey, 0).toInt();
    store->endGroup();
    // A negative stored value counts as 0, which means no limit.
    return qMax(0, limit);
}

tcRetestLimit::tsJudgement tcRetestLimit::judge(const tcBoardHistory& history, const QString& station, int limit,
                                                int serial, const QString& partNumber)
{
    tsJudgement judgement;
    judgement.failed = history.failedAt(station);
    // With a limit of 3, a board with 3 failures here is refused; a limit of 0 never refuses.
    judgement.refused = limit > 0 && judgement.failed >= limit;
    if (!judgement.refused)
        return judgement;
    const tcBoardRun* last = history.lastFailureAt(station);
    // The trimmed failure codes are used, or the no-code text when they are empty; the run's first
    // failure text replaces both when it has any.
    QString failure = last->failureCodes.trimmed();
    if (failure.isEmpty())
        failure = cNoCode;
    // The code leads the run's first failure text already; the text alone
    // then says it.
    if (!last->firstFailure.isEmpty())
        failure = last->firstFailure;
    // The placeholders are filled in order: part number, serial, failure count, limit, failure and
    // the run's end time.
    judgement.text = QString(cRefused).arg(partNumber, QString::number(serial), QString::number(judgement.failed),
                                           QString::number(limit), failure, last->endTime.toString(cTimeFormat));
    return judgement;
}
