#pragma once
#include <QHash>
#include <QString>

// The text shown beside a failure code: the fixture's own table for its
// codes ("…" where a step fills in details), and for a board's codes the
// text seen most often after the code (the fewest bytes first on a tie).
class tcCodeCatalogue
{
public:
    // `failure` is the whole recorded text, code first.
    void seen(const QString& code, const QString& failure, int times);
    QString text(const QString& code) const;

private:
    QHash<QString, QHash<QString, int>> counts;
};
