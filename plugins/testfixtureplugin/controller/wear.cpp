// Fixture wear: insertion counts of the main board and the daughter card.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include "tcrunrecord.h"
#include "tcsettings.h"
#include <QDebug>
#include <QLockFile>
#include <QMessageBox>

namespace {
constexpr int cMainBoardSoonPercent = 90;
constexpr int cDaughterCardSoonPercent = 75;
// The replacement-soon count is the percentage of the maximum.
constexpr int cInsertionsPerPercent = cMaxFixtureInsertions / 100;
constexpr int cNoDaughterCard = -1;
const char* const cMainBoardName = "main board";
const char* const cDaughterCardName = "daughter card";
const char* const cUnknownBoardType = "Unknown board type";
// %1 the board's name with a capital, %2 its serial number, %3 its name.
const char* const cMaxTitle = "Replace %1";
const char* const cMaxReached = "%1 %2 has reached its maximum allowed insertions.\n\n"
                                "Please replace it and validate the new %3.";
// %1 and %2 as above, %3 the replacement-soon percentage.
const char* const cSoonTitle = "Replace %1 Soon";
const char* const cSoonReached = "%1 %2 has reached %3% of its maximum allowed insertions.\n\n"
                                 "It will require replacement soon.";
const QChar cWordSeparator(' ');
// Not "<store>.lock": the settings store takes that one itself while it syncs.
const char* const cLockSuffix = ".wear-lock";
// Another viewer holds the lock only for its own count.
constexpr int cLockWaitMs = 10000;
const char* const cLockWarning = "Counting without the wear lock:";

// The widgets and limits of one fixture board.
struct tcBoardWear
{
    QSpinBox* serial = nullptr;
    QSpinBox* count = nullptr;
    QString name;
    int soonPercent = 0;
};

bool boardWear(Ui::tcTestFixtureControlWidget* form, teBoardType board, tcBoardWear& wear)
{
    switch (board) {
    case eMainBoard:
        wear = {form->mainBoardSnSpinBox, form->mainBoardInsertionsSpinBox, cMainBoardName, cMainBoardSoonPercent};
        return true;
    case eDaughterCard:
        wear = {form->daughterCardSnSpinBox, form->daughterCardInsertionsSpinBox, cDaughterCardName,
                cDaughterCardSoonPercent};
        return true;
    default:
        qDebug() << cUnknownBoardType;
        return false;
    }
}

// Adds one insertion to a board, on screen and in the table.
void countOne(const tcBoardWear& wear, QMap<QString, int>& counts)
{
    const int count = wear.count->value() + 1;
    wear.count->setValue(count);
    counts.insert(wear.serial->cleanText(), count);
}

// Shows the stored count of the board's serial number, when there is one.
void showStoredCount(const tcBoardWear& wear, const QMap<QString, int>& counts)
{
    const QString key = wear.serial->cleanText();
    if (counts.contains(key))
        wear.count->setValue(counts.value(key));
}
} // namespace

void tcTestFixtureControlWidget::countInsertions()
{
    tcBoardWear mainBoard;
    tcBoardWear daughterCard;
    boardWear(ui, eMainBoard, mainBoard);
    boardWear(ui, eDaughterCard, daughterCard);

    // A count is a read-modify-write of the stored tables under a lock file
    // beside the store: two viewers on one store must not count over each
    // other and let a worn board pass its limit.
    QSharedPointer<tcSettings> store = tcSettings::getSettings();
    const QString lockName = store->fileName() + cLockSuffix;
    QLockFile lock(lockName);
    if (!lock.tryLock(cLockWaitMs))
        qWarning() << cLockWarning << lockName << lock.error();
    store->sync();
    reloadWearTables();
    showStoredCount(mainBoard, insertionCounts);
    showStoredCount(daughterCard, insertionCounts);

    const QString mainKey = mainBoard.serial->cleanText();
    const int lastCard = lastDaughterCard.value(mainKey, cNoDaughterCard);
    const int currentCard = daughterCard.serial->value();
    if (currentCard != lastCard) {
        countOne(mainBoard, insertionCounts);
        warnInsertionsSoon(eMainBoard, false);
    }
    countOne(daughterCard, insertionCounts);
    warnInsertionsSoon(eDaughterCard, false);
    lastDaughterCard.insert(mainKey, currentCard);

    // A host that is killed never destroys the panel: keep the shift's
    // counts on disk now rather than at shut-down.
    storeWearTables();
    store->sync();
    if (store->status() != QSettings::NoError)
        qWarning() << "Insertion counts could not be written to" << store->fileName();
}

bool tcTestFixtureControlWidget::checkInsertionLimit(teBoardType aeBoard, bool warnSoon)
{
    tcBoardWear wear;
    if (!boardWear(ui, aeBoard, wear))
        return true;
    if (wear.count->value() >= cMaxFixtureInsertions) {
        QMessageBox::warning(this, QString(cMaxTitle).arg(capitalizeWords(wear.name)),
                             QString(cMaxReached).arg(capitalizeFirst(wear.name), wear.serial->cleanText(), wear.name),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }
    if (warnSoon)
        warnInsertionsSoon(aeBoard, true);
    return true;
}

void tcTestFixtureControlWidget::warnInsertionsSoon(teBoardType aeBoard, bool atOrAbove)
{
    tcBoardWear wear;
    if (!boardWear(ui, aeBoard, wear))
        return;
    const int soonCount = wear.soonPercent * cInsertionsPerPercent;
    const int count = wear.count->value();
    const bool due = atOrAbove ? count >= soonCount : count == soonCount;
    if (!due)
        return;
    QMessageBox::warning(this, QString(cSoonTitle).arg(capitalizeWords(wear.name)),
                         QString(cSoonReached)
                             .arg(capitalizeFirst(wear.name), wear.serial->cleanText(),
                                  QString::number(wear.soonPercent)),
                         QMessageBox::Ok, QMessageBox::NoButton);
}

QString tcTestFixtureControlWidget::capitalizeFirst(const QString& text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString tcTestFixtureControlWidget::capitalizeWords(const QString& text)
{
    QStringList words = text.split(cWordSeparator);
    for (QString& word : words)
        word = capitalizeFirst(word);
    return words.join(cWordSeparator);
}

void tcTestFixtureControlWidget::showInsertionsFor(teBoardType aeBoard, const QString& text)
{
    tcBoardWear wear;
    if (!boardWear(ui, aeBoard, wear))
        return;
    if (!insertionCounts.contains(text)) {
        wear.count->setValue(0);
        return;
    }
    wear.count->setValue(insertionCounts.value(text));
    checkInsertionLimit(aeBoard, true);
}
