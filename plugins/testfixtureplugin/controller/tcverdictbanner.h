#pragma once
#include "tcverdictmodel.h"
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

// The verdict banner at the top of the panel, read from two metres: a band in
// the state's colour with a drawn shape and the state's word in capitals at
// least `cMinCapHeight` pixels high (the height of a capital letter, which
// is what the eye reads at a distance; a font's pixel size is larger), then
// the detail and what to do next. The colour is never the only sign: the
// word and the shape tell the state as well.
class tcVerdictBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cMinCapHeight = 48;

    explicit tcVerdictBanner(const tcVerdictModel* model, QWidget* parent = nullptr);

    static QColor backgroundColour(tcVerdictModel::teState state);
    static QColor textColour(tcVerdictModel::teState state);

    // Where the parts are drawn at the banner's present size.
    struct tsLayout
    {
        QRect shape;
        QRect headline;
        QRect detail;
        QRect next;
    };
    tsLayout partsLayout() const;
    QFont headlineFont() const { return wordFont; }
    QFont lineFont() const { return textFont; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void modelChanged();

    // The panel's; it may go first when the panel is deleted.
    QPointer<const tcVerdictModel> model;
    QFont wordFont;
    QFont textFont;
};
