#pragma once
#include <QString>

// Outside text (a board's failure text, a work order, a station) as it may
// be shown: every control character, and every character a reader may take
// for a line end, in the visible form the records use (\r, \n, \t, \xNN
// below U+0100, \uNNNN above).
namespace tnReportEscape {
QString visible(const QString& text);
// The same in an HTML page or an SVG chart: visible, then HTML-escaped.
QString html(const QString& text);
// A CSV field as a spreadsheet should take it: quoted when it must be, and
// a leading character that would start a formula (= + - @, a tab or a
// carriage return) made plain text by a leading apostrophe.
QString csvField(const QString& text);
} // namespace tnReportEscape
