#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// What the verdict banner shows: the state of the station from the operator's
// side (ready for a board, a run going on, the last run's verdict) and what to
// do next. The panel tells it about the run as the run goes and about the
// device labels scanned; it knows nothing of widgets, so its tests need no
// panel.
//
// A verdict stays until the next board's device label is scanned or the next
// run starts.
class tcVerdictModel : public QObject
{
    Q_OBJECT
public:
    enum class teState { eReady, eRunning, ePassed, eFailed, eCancelled };
    Q_ENUM(teState)

    // What to do next after each verdict, as the fixture engineer set it. In
    // the failed text `cFailurePlaceholder` stands for the first failure (its
    // code and text), in the cancelled text `cReasonPlaceholder` for the
    // cancel reason. An empty text takes its default.
    struct tsNextTexts
    {
        QString passed;
        QString failed;
        QString cancelled;
    };
    static const QString cFailurePlaceholder;
    static const QString cReasonPlaceholder;
    static tsNextTexts defaultNextTexts();

    explicit tcVerdictModel(QObject* parent = nullptr);

    void setNextTexts(const tsNextTexts& texts);

    // ---- what the panel reports ----
    // A run starts with `stepCount` steps: the last verdict goes.
    void runStarted(int stepCount);
    // The step at `position` (from 1) begins, in the named section.
    void stepStarted(const QString& section, int position);
    // The operator cancelled, giving this reason (empty when none was given).
    void runCancelled(const QString& reason);
    // The run ended; `failures` as its record keeps them, in arrival order.
    void runEnded(bool passed, const QStringList& failures);
    // A start that ended before anything of it was recorded.
    void runAbandoned();
    // A device label was taken into the panel: the next board is here.
    void deviceScanned();

    // ---- what the banner shows ----
    teState state() const { return current; }
    // The state in one word, in capitals: "READY", "RUNNING", "PASS", ...
    QString word() const { return wordOf(current); }
    static QString wordOf(teState state);
    // Every state, for whoever lays out their words.
    static const QVector<teState> cStates;
    // Running: the step and its section ("Step 3/17: HDMI Output"); failed:
    // the first failure; cancelled: the reason. Empty otherwise.
    QString detail() const;
    // What the operator does next; empty while running.
    QString nextText() const;

    // The step running, from 1; 0 before the first.
    int stepPosition() const { return position; }
    // The first failure of the failed run, split into its code and its text.
    QString failureCode() const;
    QString failureText() const;
    QString cancelReason() const { return reason; }

signals:
    void changed();

private:
    void setState(teState state);

    teState current = teState::eReady;
    tsNextTexts next;
    int count = 0;
    int position = 0;
    QString sectionName;
    QString firstFailure;
    QString reason;
    bool cancelled = false;
};
