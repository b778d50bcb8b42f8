#include "tcverdictbanner.h"
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
using teState = tcVerdictModel::teState;
const char* const cBannerName = "verdictBanner";
constexpr int cMargin = 14;
constexpr int cGap = 8;
constexpr int cCornerRadius = 10;
// The detail and the next step: large enough to read from a step back.
constexpr int cLinePixelSize = 28;
// The next step gets two lines, three when the detail line is not needed.
constexpr int cNextLines = 2;
// The font's cap height is rounded; the ink of a flat-topped capital, as
// drawn, comes out a pixel short of it.
constexpr int cCapHeightMargin = 2;

// A bold font whose capitals are at least `capHeight` pixels high.
QFont fontWithCapHeight(QFont font, int capHeight)
{
    font.setBold(true);
    int pixelSize = capHeight;
    font.setPixelSize(pixelSize);
    while (QFontMetrics(font).capHeight() < capHeight)
        font.setPixelSize(++pixelSize);
    return font;
}

void drawShape(QPainter& painter, teState state, const QRectF& box, const QColor& colour)
{
    const qreal side = box.width();
    const QRectF r = box.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12);
    QPen pen(colour, side * 0.13, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (state) {
    case teState::eReady: {
        // A barcode: what the operator does next. Bars and gaps in turn,
        // in units of the narrowest.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const int widths[] = {2, 1, 1, 1, 3, 1, 1, 2, 1, 1, 2};
        int units = 0;
        for (int width : widths)
            units += width;
        const qreal unit = r.width() / units;
        qreal x = r.left();
        bool bar = true;
        for (int width : widths) {
            if (bar)
                painter.drawRect(QRectF(x, r.top(), width * unit, r.height()));
            x += width * unit;
            bar = !bar;
        }
        break;
    }
    case teState::eRunning: {
        // Going forward: a play triangle.
        QPainterPath path;
        path.moveTo(r.left() + r.width() * 0.15, r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.left() + r.width() * 0.15, r.bottom());
        path.closeSubpath();
        painter.setBrush(colour);
        painter.drawPath(path);
        break;
    }
    case teState::ePassed: {
        QPainterPath path;
        path.moveTo(r.left(), r.top() + r.height() * 0.55);
        path.lineTo(r.left() + r.width() * 0.38, r.bottom() - r.height() * 0.05);
        path.lineTo(r.right(), r.top() + r.height() * 0.1);
        painter.drawPath(path);
        break;
    }
    case teState::eFailed:
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
        break;
    case teState::eCancelled: {
        // The prohibition sign: a ring crossed by a bar.
        pen.setWidthF(side * 0.1);
        painter.setPen(pen);
        painter.drawEllipse(r);
        const qreal inset = r.width() * 0.15;
        painter.drawLine(r.topLeft() + QPointF(inset, inset), r.bottomRight() - QPointF(inset, inset));
        break;
    }
    }
}
} // namespace

tcVerdictBanner::tcVerdictBanner(const tcVerdictModel* verdictModel, QWidget* parent)
    : QWidget(parent), model(verdictModel)
{
    setObjectName(cBannerName);
    wordFont = fontWithCapHeight(font(), cMinCapHeight + cCapHeightMargin);
    textFont = font();
    textFont.setPixelSize(cLinePixelSize);
    textFont.setBold(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(verdictModel, &tcVerdictModel::changed, this, &tcVerdictBanner::modelChanged);
    modelChanged();
}

QColor tcVerdictBanner::backgroundColour(teState state)
{
    switch (state) {
    case teState::eReady:
        return QColor(0x37, 0x47, 0x4f);
    case teState::eRunning:
        return QColor(0x15, 0x65, 0xc0);
    case teState::ePassed:
        return QColor(0x1b, 0x7a, 0x2e);
    case teState::eFailed:
        return QColor(0xc6, 0x28, 0x28);
    case teState::eCancelled:
        return QColor(0xf9, 0xa8, 0x25);
    }
    return QColor();
}

QColor tcVerdictBanner::textColour(teState state)
{
    // Dark text on the light amber, white on the dark bands.
    return state == teState::eCancelled ? QColor(0x21, 0x21, 0x21) : QColor(Qt::white);
}

tcVerdictBanner::tsLayout tcVerdictBanner::partsLayout() const
{
    const QFontMetrics word(wordFont);
    const QFontMetrics line(textFont);
    tsLayout parts;
    const int side = word.height();
    parts.shape = QRect(cMargin, cMargin, side, side);
    const int textLeft = parts.shape.right() + 1 + cGap * 2;
    parts.headline = QRect(textLeft, cMargin, qMax(0, width() - textLeft - cMargin), side);
    const int full = qMax(0, width() - 2 * cMargin);
    parts.detail = QRect(cMargin, parts.headline.bottom() + 1 + cGap, full, line.height());
    parts.next = QRect(cMargin, parts.detail.bottom() + 1, full, line.lineSpacing() * cNextLines);
    return parts;
}

QSize tcVerdictBanner::sizeHint() const
{
    const QFontMetrics word(wordFont);
    const QFontMetrics line(textFont);
    const int height = cMargin + word.height() + cGap + line.height() + line.lineSpacing() * cNextLines + cMargin;
    // Room for the longest word beside its shape, with a pixel or two over
    // the rounded advance.
    int widest = 0;
    for (teState state : tcVerdictModel::cStates)
        widest = qMax(widest, word.horizontalAdvance(tcVerdictModel::wordOf(state)));
    const int width = cMargin + word.height() + cGap * 2 + widest + cGap + cMargin;
    return QSize(width, height);
}

QSize tcVerdictBanner::minimumSizeHint() const
{
    return sizeHint();
}

void tcVerdictBanner::modelChanged()
{
    if (!model)
        return;
    // Read out as a whole by accessibility tools, and by tests.
    setAccessibleName(QStringList{model->word(), model->detail(), model->nextText()}.join('\n'));
    update();
}

void tcVerdictBanner::paintEvent(QPaintEvent*)
{
    if (!model)
        return;
    const teState state = model->state();
    const QColor ink = textColour(state);
    const tsLayout parts = partsLayout();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColour(state));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cCornerRadius, cCornerRadius);

    drawShape(painter, state, parts.shape, ink);

    painter.setPen(ink);
    painter.setFont(wordFont);
    painter.drawText(parts.headline, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(wordFont).elidedText(model->word(), Qt::ElideRight, parts.headline.width()));

    painter.setFont(textFont);
    const QString detail = model->detail();
    const QString next = model->nextText();
    QRect nextArea = parts.next;
    // The failure that the next step already names is not shown twice.
    if (detail.isEmpty() || next.contains(detail))
        nextArea.setTop(parts.detail.top());
    else
        painter.drawText(parts.detail, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(textFont).elidedText(detail, Qt::ElideRight, parts.detail.width()));
    painter.drawText(nextArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, next);
}
