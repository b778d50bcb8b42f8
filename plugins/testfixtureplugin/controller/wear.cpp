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
} // namespace

void tcTestFixtureControlWidget::countInsertions()
{
    tcBoardWear mainBoard;
    tcBoardWear daughterCard;
    boardWear(ui, eMainBoard, mainBoard);
    boardWear(ui, eDaughterCard, daughterCard);

    // A count is a read-modify-write of the stored tables under the lock:
    // two viewers on one store must not count over each other and let a
    // worn board pass its limit.
    const tcWearCounter::tcLock lock;
    wear.reload();
    const tcWearCounter::tsCounted counted =
        wear.countInsertion(counterBoard(mainBoard), counterBoard(daughterCard), daughterCard.serial->value());
    mainBoard.count->setValue(counted.mainBoard);
    daughterCard.count->setValue(counted.daughterCard);
    if (counted.mainBoardCounted)
        warnInsertionsSoon(eMainBoard, false);
    warnInsertionsSoon(eDaughterCard, false);
    wear.store();
}

bool tcTestFixtureControlWidget::checkInsertionLimit(teBoardType aeBoard, bool warnSoon)
{
    tcBoardWear wear;
    if (!boardWear(ui, aeBoard, wear))
        return true;
    if (tcWearCounter::isWorn(wear.count->value())) {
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
    if (!tcWearCounter::isDueSoon(aeBoard, wear.count->value(), atOrAbove))
        return;
    QMessageBox::warning(this, QString(cSoonTitle).arg(capitalizeWords(wear.name)),
                         QString(cSoonReached)
                             .arg(capitalizeFirst(wear.name), wear.serial->cleanText(),
                                  QString::number(tcWearCounter::soonPercent(aeBoard))),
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
    if (!this->wear.has(text)) {
        wear.count->setValue(0);
        return;
    }
    wear.count->setValue(this->wear.count(text));
    checkInsertionLimit(aeBoard, true);
}
