/*
 * Splits sheets of tables into pages and paints them from that plan. The layout step cuts each
 * sheet into pieces, which are index ranges of rows with a top position, and keeps them in
 * m_layout; the painting step replays the pieces of one page. Both steps take column widths and
 * row heights from measure, so they agree only while the sheets, the width and the device's font
 * metrics stay the same. A layout must therefore come before painting, and again after the sheets
 * change.
 */
#include "platform/report/tablereport.h"

#include <QPainter>

namespace fsm {

namespace {

QFont cellFont() { return QFont(QStringLiteral("Sans Serif"), 8); }
QFont boldFont()
{
    QFont f = cellFont();
    f.setBold(true);
    return f;
}

// Shared by measuring and painting: with other flags in one of them, text would wrap differently
// from the height reserved for it.
constexpr int kFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// The measures of a table laid out at a width.
struct Geometry {
    QList<double> x, w;     // per column
    double titleH = 0, headH = 0;
    QList<double> rowH;
    double pad = 0;
};

Geometry measure(const TableBlock &b, double width, const QPaintDevice &device)
{
    auto &dev = const_cast<QPaintDevice &>(device);
    Geometry g;
    const QFontMetricsF cm(cellFont(), &dev), bm(boldFont(), &dev);
    g.pad = cm.height() * 0.25;
    // A table without headings still gets one column, so x and w are never empty and paintBody can
    // call last() on them.
    const int n = qMax(1, int(b.columns.size()));
    // the headings' column as wide as its longest word line, within a fifth of the width
    double first = bm.horizontalAdvance(b.columns.value(0));
    for (const QStringList &r : b.rows)
        first = qMax(first, (r.isEmpty() ? 0.0 : bm.horizontalAdvance(r.first())));
    first = n == 1 ? width : qMin(first + 2 * g.pad, width / 5.0);
    // With width 700, a first column of 140, 3 headings and columnSlots 8, each other column gets
    // 560 / 7 = 80 and the table ends at 300. With two or more headings shares is at least 2, so
    // the division is defined.
    const int shares = qMax(n, b.columnSlots);
    const double rest = n == 1 ? 0 : (width - first) / double(shares - 1);
    double x = 0;
    for (int c = 0; c < n; ++c) {
        const double cw = c == 0 ? first : rest;
        g.x.append(x);
        g.w.append(cw);
        x += cw;
    }
    // An empty cell counts as one line, so a blank row keeps its height. The very tall rectangle
    // lets wrapping alone decide the height, and the minimum of 1 keeps its width positive in a
    // narrow column.
    auto textH = [&](const QString &t, const QFontMetricsF &m, double cw) {
        if (t.isEmpty())
            return m.height();
        return m.boundingRect(QRectF(0, 0, qMax(1.0, cw - 2 * g.pad), 1e6), kFlags, t).height();
    };
    g.titleH = b.title.isEmpty() ? 0 : bm.height() * 1.6;
    double h = 0;
    for (int c = 0; c < n; ++c)
        h = qMax(h, textH(b.columns.value(c), bm, g.w.at(c)));
    g.headH = h + 2 * g.pad;
    for (int r = 0; r < int(b.rows.size()); ++r) {
        const QFontMetricsF &m = b.boldRows.contains(r) ? bm : cm;
        double rh = 0;
        // The first cell is measured in bold in every row because paintBody draws it so.
        for (int c = 0; c < n; ++c)
            rh = qMax(rh, textH(b.rows.at(r).value(c), c == 0 ? bm : m, g.w.at(c)));
        g.rowH.append(rh + 2 * g.pad);
    }
    return g;
}

double blockHeight(const Geometry &g)
{
    double h = g.titleH + g.headH;
    for (double r : g.rowH)
        h += r;
    return h + g.pad * 4;   // a gap under the table
}

} // namespace

int TTableReport::render(QPagedPaintDevice &device)
{
    return renderPages(device);
}

int TTableReport::pageCount()
{
    return countPages();
}

QImage TTableReport::pageImage(int page, int dpi)
{
    return pageImageOf(page, dpi);
}

void TTableReport::preview(QWidget *parent)
{
    showPreview(parent, title, {});
}

QString TTableReport::exportPdf(const QString &path)
{
    return writePdf(path);
}

PageFrame TTableReport::frame() const
{
    return PageFrame{title, QStringLiteral("Impresso em %date"), headerLines, code, QStringLiteral("Página %page de %pages")};
}

PageFrameMetrics TTableReport::frameMetrics(const QPaintDevice &device) const
{
    const QFontMetricsF t(titleFont(), const_cast<QPaintDevice *>(&device)), l(lineFont(), const_cast<QPaintDevice *>(&device));
    return PageFrameMetrics{t.height() * 1.3, l.height() * 1.2, l.height() * 0.3, l.height() * 0.6};
}

int TTableReport::layOut(const QPaintDevice &device, const QRectF &body)
{
    QList<Page> pages;
    const double bodyH = body.height();
    for (int s = 0; s < int(sheets.size()); ++s) {
        const TableSheet &sheet = sheets.at(s);
        if (sheet.fit) {
            // shrink until the tables, laid out at the wider logical width, fit the page
            double scale = 1;
            // A smaller scale widens the logical width, so texts wrap less and the height must be
            // measured again. With bodyH 800 and h 1000 the scale goes from 1 to 0.8, and the next
            // pass measures at 1.25 times the width. Each pass shrinks by at least 2 percent, for
            // at most eight passes.
            for (int i = 0; i < 8; ++i) {
                double h = 0;
                for (const TableBlock &b : sheet.blocks)
                    h += blockHeight(measure(b, body.width() / scale, device));
                if (h * scale <= bodyH + 0.5)
                    break;
                scale = qMin(scale * 0.98, bodyH / h);
            }
            Page page;
            page.scale = scale;
            double top = 0;
            for (int b = 0; b < int(sheet.blocks.size()); ++b) {
                page.pieces.append(Piece{s, b, 0, int(sheet.blocks.at(b).rows.size()), top});
                top += blockHeight(measure(sheet.blocks.at(b), body.width() / scale, device));
            }
            pages.append(page);
            continue;
        }
        Page page;
        double top = 0;
        for (int b = 0; b < int(sheet.blocks.size()); ++b) {
            const Geometry g = measure(sheet.blocks.at(b), body.width(), device);
            int row = 0;
            const int rows = int(g.rowH.size());
            // Runs at least once, so a table without rows still gets its title and headings.
            do {
                // a table starts where its title, headings and first row fit
                const double need = g.titleH + g.headH + (row < rows ? g.rowH.at(row) : 0);
                // The top > 0 test avoids leaving a blank page before a piece that is too tall
                // even for an empty one.
                if (top > 0 && top + need > bodyH) {
                    pages.append(page);
                    page = Page();
                    top = 0;
                }
                double h = g.titleH + g.headH;
                int n = 0;
                // The first row is taken whatever its height, so each turn advances and the loop
                // ends. On an empty page with bodyH 100, title and headings 30 and rows of 20,
                // three rows reach 90 and the fourth goes to the next page.
                while (row + n < rows && (n == 0 || top + h + g.rowH.at(row + n) <= bodyH)) {
                    h += g.rowH.at(row + n);
                    ++n;
                }
                page.pieces.append(Piece{s, b, row, n, top});
                row += n;
                top += h + g.pad * 4;
            } while (row < rows);
        }
        pages.append(page);
    }
    // Without sheets there is still one empty page, so page index 0 is valid in paintBody.
    if (pages.isEmpty())
        pages.append(Page());
    m_layout = pages;
    return int(m_layout.size());
}

void TTableReport::paintBody(QPainter &p, const QRectF &body, int number)
{
    QPaintDevice &dev = *p.device();
    const Page &page = m_layout.at(number);
    // Moving the origin before scaling keeps the body's offset unscaled; after both, piece tops
    // and cell sizes are in the page's logical units.
    p.translate(body.topLeft());
    p.scale(page.scale, page.scale);
    const double width = body.width() / page.scale;
    // Width 0 makes a cosmetic pen, one device pixel wide even on a scaled page.
    const QPen grid(QColor(0x80, 0x80, 0x80), 0);
    for (const Piece &piece : page.pieces) {
        const TableBlock &b = sheets.at(piece.sheet).blocks.at(piece.block);
        const Geometry g = measure(b, width, dev);
        double ty = piece.top;
        if (!b.title.isEmpty()) {
            p.setFont(boldFont());
            p.setPen(Qt::black);
            p.drawText(QRectF(0, ty, width, g.titleH), Qt::AlignLeft | Qt::AlignVCenter, b.title);
            ty += g.titleH;
        }
        // Draws one row at ty and moves ty down by its height, so calls must follow the order of
        // the rows.
        auto row = [&](const QStringList &cells, double h, bool heading, bool bold) {
            if (heading)
                p.fillRect(QRectF(0, ty, g.x.last() + g.w.last(), h), QColor(0xE4, 0xEA, 0xF2));
            for (int c = 0; c < int(g.w.size()); ++c) {
                const QRectF cell(g.x.at(c), ty, g.w.at(c), h);
                if (!heading && c == 0)
                    p.fillRect(cell, QColor(0xF4, 0xF4, 0xF4));
                p.setPen(grid);
                p.drawRect(cell);
                p.setPen(Qt::black);
                p.setFont(heading || bold || c == 0 ? boldFont() : cellFont());
                p.drawText(cell.adjusted(g.pad, g.pad, -g.pad, -g.pad), kFlags, cells.value(c));
            }
            ty += h;
        };
        row(b.columns, g.headH, true, true);
        for (int r = piece.firstRow; r < piece.firstRow + piece.rowCount; ++r)
            row(b.rows.at(r), g.rowH.at(r), false, b.boldRows.contains(r));
    }
}

} // namespace fsm
