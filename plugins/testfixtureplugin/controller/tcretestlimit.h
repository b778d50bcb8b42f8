#pragma once
#include "tcboardhistory.h"
#include <QString>

// The station's retest limit: a board that has failed TestFixture/
// maxFailedRuns runs here is not tested again without a supervisor's word
// (the debug-mode password, once). No widgets.
class tcRetestLimit
{
public:
    // The setting; 0 (the default) is no limit.
    static int configured();

    // Whether the board's runs so far at `station` (its address) reach
    // `limit`; the refusal's text then names the count and the last failure.
    struct tsJudgement
    {
        bool refused = false;
        int failed = 0;
        QString text;
    };
    static tsJudgement judge(const tcBoardHistory& history, const QString& station, int limit, int serial,
                             const QString& partNumber);

    static const char* const cTitle;
    static const char* const cOverrideQuestion;
    static const char* const cPasswordTitle;
    static const char* const cPasswordLabel;
    static const char* const cWrongPassword;
    // How long a run's start may wait for the line's server's count: inside
    // the second it may take, with room for the station's own count.
    static constexpr int cServerWaitMs = 950;
};
