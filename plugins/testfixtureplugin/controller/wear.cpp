// Fixture wear: insertion counts of the main board and the daughter card.
#include "tctestfixturecontrolwidget.h"
#include "ui_tctestfixturecontrolwidget.h"
#include <QDebug>
#include <QMessageBox>

namespace {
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
const char* const cBusyTitle = "Insertion Counts in Use";
// %1 why the counts could not be read, %2 what to do.
const char* const cBusyText = "The fixture insertion counts could not be read: %1.\n\n"
                              "No run starts until they can be. %2";
const char* const cCheckStation = "Try again; if this goes on, check that station.";
const char* const cCheckFolder = "Check that this computer may write to the lock's folder.";
// %1 host name, %2 application, %3 process id.
const char* const cHolderKnown = "station %1 is using them (%2, process %3)";
// %1 the lock file.
const char* const cHolderUnknown = "their lock %1 could not be taken";
// %1 the lock file.
const char* const cLockUnmade = "their lock %1 cannot be made";
// The widgets of one fixture board, and its name in the warnings.
struct tcBoardWear
{
    QSpinBox* serial = nullptr;
    QSpinBox* count = nullptr;
    QString name;
};

bool boardWear(Ui::tcTestFixtureControlWidget* form, teBoardType board, tcBoardWear& wear)
{
    switch (board) {
    case eMainBoard:
        wear = {form->mainBoardSnSpinBox, form->mainBoardInsertionsSpinBox, cMainBoardName};
        return true;
    case eDaughterCard:
        wear = {form->daughterCardSnSpinBox, form->daughterCardInsertionsSpinBox, cDaughterCardName};
        return true;
    default:
        qDebug() << cUnknownBoardType;
        return false;
    }
}

tcWearCounter::tsBoard counterBoard(const tcBoardWear& wear)
{
    return {wear.serial->cleanText(), wear.count->value()};
}

void showWarning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::warning(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void showWorn(QWidget* parent, const tcBoardWear& wear)
{
    showWarning(parent, QString(cMaxTitle).arg(tcTestFixtureControlWidget::capitalizeWords(wear.name)),
                QString(cMaxReached)
                    .arg(tcTestFixtureControlWidget::capitalizeFirst(wear.name), wear.serial->cleanText(), wear.name));
}

// Another viewer holds the store's lock: name it, so that the
// operator can find it when it keeps the lock.
void showBusy(QWidget* parent, const tcWearCounter::tsHolder& holder)
{
    // No other station is involved in a lock that cannot be made here.
    if (!holder.held) {
        showWarning(parent, cBusyTitle,
                    QString(cBusyText).arg(QString(cLockUnmade).arg(tcWearCounter::tcLock::fileName()), cCheckFolder));
        return;
    }
    // The names come from the other station's lock file: shown escaped.
    const QString reason = holder.known ? QString(cHolderKnown)
                                              .arg(visibleText(holder.hostName), visibleText(holder.application),
                                                   QString::number(holder.processId))
                                        : QString(cHolderUnknown).arg(tcWearCounter::tcLock::fileName());
    showWarning(parent, cBusyTitle, QString(cBusyText).arg(reason, cCheckStation));
}
} // namespace

bool tcTestFixtureControlWidget::countInsertions()
{
    bool mainBoardCounted = false;
    if (!takeInsertion(mainBoardCounted))
        return false;
    warnCountedSoon(mainBoardCounted);
    return true;
}

bool tcTestFixtureControlWidget::takeInsertion(bool& mainBoardCounted)
{
    tcBoardWear mainBoard;
    tcBoardWear daughterCard;
    boardWear(ui, eMainBoard, mainBoard);
    boardWear(ui, eDaughterCard, daughterCard);

    // The counter holds the lock only while it reads and writes the store;
    // every box comes after, so another viewer is never kept waiting on an
    // operator. A run stopped while the lock is awaited counts nothing.
    const tcWearCounter::tsCounted counted =
        wear.countInsertion(counterBoard(mainBoard), counterBoard(daughterCard), daughterCard.serial->value(),
                            tcWearCounter::cLockWaitMs, [this] { return runState.stopping; });
    switch (counted.outcome) {
    case tcWearCounter::eGivenUp:
        return false;
    case tcWearCounter::eBusy:
        showBusy(this, counted.holder);
        return false;
    case tcWearCounter::eWorn:
    case tcWearCounter::eCounted:
        break;
    }
    mainBoard.count->setValue(counted.mainBoard);
    daughterCard.count->setValue(counted.daughterCard);
    if (counted.outcome == tcWearCounter::eWorn) {
        showWorn(this, counted.wornBoard == eMainBoard ? mainBoard : daughterCard);
        return false;
    }
    mainBoardCounted = counted.mainBoardCounted;
    return true;
}

void tcTestFixtureControlWidget::warnCountedSoon(bool mainBoardCounted)
{
    if (mainBoardCounted)
        warnInsertionsSoon(eMainBoard, false);
    warnInsertionsSoon(eDaughterCard, false);
}

bool tcTestFixtureControlWidget::checkInsertionLimit(teBoardType aeBoard, bool warnSoon)
{
    tcBoardWear wear;
    if (!boardWear(ui, aeBoard, wear))
        return true;
    // The count on screen may be old: another viewer may have counted.
    const tcWearCounter::tsStored stored = this->wear.storedCount(counterBoard(wear));
    if (!stored.read) {
        showBusy(this, stored.holder);
        return false;
    }
    wear.count->setValue(stored.count);
    if (tcWearCounter::isWorn(stored.count)) {
        showWorn(this, wear);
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
    if (!tcWearCounter::isDueSoon(aeBoard, wear.count->value(), atOrAbove))
        return;
    showWarning(this, QString(cSoonTitle).arg(capitalizeWords(wear.name)),
                QString(cSoonReached)
                    .arg(capitalizeFirst(wear.name), wear.serial->cleanText(),
                         QString::number(tcWearCounter::soonPercent(aeBoard))));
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
    this->wear.reload();
    if (!this->wear.has(text)) {
        wear.count->setValue(0);
        return;
    }
    wear.count->setValue(this->wear.count(text));
    checkInsertionLimit(aeBoard, true);
}
