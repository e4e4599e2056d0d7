/*
 * Lays out sheets of text tables with wrapped cells on A4 pages and sends them to a preview, a PDF
 * or an image. measure turns a table and a width into column widths and row heights; layout uses
 * these to cut the tables into pieces on pages, and paintPage measures again to draw each piece.
 * The two must therefore measure with the same width, device and fonts, or text and borders drift
 * apart. A sheet marked fit is scaled down onto one page, while the others run on over as many
 * pages as they need.
 */
#include "platform/report/tablereport.h"

#include "platform/report/report.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <cmath>

namespace fsm {

namespace {

QFont cellFont() { return QFont(QStringLiteral("Sans Serif"), 8); }
QFont boldFont()
{
    QFont f = cellFont();
    f.setBold(true);
    return f;
}
QFont titleFont() { return QFont(QStringLiteral("Sans Serif"), 13, QFont::Bold); }
QFont lineFont() { return QFont(QStringLiteral("Sans Serif"), 9); }

// Shared by measuring and drawing, so text wraps in the cell just as it did when its height was
// taken.
constexpr int kFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

// The measures of a table laid out at a width.
struct Geometry {
    QList<double> x, w;     // per column
    // Heights include the padding above and below the text; titleH is 0 for a table without a
    // title.
    double titleH = 0, headH = 0;
    QList<double> rowH;
    double pad = 0;
};

// Works out one table for the given width. Cells are read with value(), so a row shorter than the
// headings gets empty cells, while cells beyond the last heading are ignored.
Geometry measure(const TableBlock &b, double width, QPaintDevice &dev)
{
    Geometry g;
    const QFontMetricsF cm(cellFont(), &dev), bm(boldFont(), &dev);
    g.pad = cm.height() * 0.25;
    // At least one column, so the lists are never empty and paintPage can take their last element.
    const int n = qMax(1, int(b.columns.size()));
    // the headings' column as wide as its longest word line, within a fifth of the width
    double first = bm.horizontalAdvance(b.columns.value(0));
    for (const QStringList &r : b.rows)
        first = qMax(first, (r.isEmpty() ? 0.0 : bm.horizontalAdvance(r.first())));
    first = n == 1 ? width : qMin(first + 2 * g.pad, width / 5.0);
    // columnSlots lets a table with few columns keep the column width of a wider one. With width
    // 1000, a first column of 150, three columns and five slots, each other column gets 850 / 4 =
    // 212.5 and the table ends at 575.
    const int shares = qMax(n, b.columnSlots);
    const double rest = n == 1 ? 0 : (width - first) / double(shares - 1);
    double x = 0;
    for (int c = 0; c < n; ++c) {
        const double cw = c == 0 ? first : rest;
        g.x.append(x);
        g.w.append(cw);
        x += cw;
    }
    // Empty text still counts as one line, so a blank row keeps its height. The huge height of the
    // rectangle lets the text wrap freely, and the minimum of 1 keeps its width positive.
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
        // The first column is measured in bold whatever the row, because paintPage draws it so.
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

// Must match how far paintPage moves down: 1.3 title lines, 1.2 for each header line, then 0.6 of
// a line shared evenly above and below the rule.
double TTableReport::headerHeight(QPaintDevice &device) const
{
    const QFontMetricsF t(titleFont(), &device), l(lineFont(), &device);
    return t.height() * 1.3 + l.height() * 1.2 * double(headerLines.size()) + l.height() * 0.6;
}

// paintPage uses 1.5 of these 1.8 lines, 1.2 for the text and 0.3 up to the rule; the rest keeps
// the tables off the rule.
double TTableReport::footerHeight(QPaintDevice &device) const
{
    return QFontMetricsF(lineFont(), &device).height() * 1.8;
}

// Places the tables of each sheet. The tops of the pieces are counted from the start of the body,
// in units before scaling, because paintPage moves and scales the painter first.
QList<TTableReport::Page> TTableReport::layout(QPaintDevice &device, const QRectF &area) const
{
    QList<Page> pages;
    const double bodyH = area.height() - headerHeight(device) - footerHeight(device);
    for (int s = 0; s < int(sheets.size()); ++s) {
        const TableSheet &sheet = sheets.at(s);
        if (sheet.fit) {
            // shrink until the tables, laid out at the wider logical width, fit the page
            double scale = 1;
            // A smaller scale means a wider logical page, so text wraps less and the height has to
            // be measured again. With a body of 600 and tables 1000 high, the scale becomes 0.6;
            // if they then measure 900, they print 540 high and the loop ends.
            for (int i = 0; i < 8; ++i) {
                double h = 0;
                for (const TableBlock &b : sheet.blocks)
                    h += blockHeight(measure(b, area.width() / scale, device));
                if (h * scale <= bodyH + 0.5)
                    break;
                // Each round shrinks by at least 2%, so the loop keeps moving even when the height
                // is only just too large. After eight rounds the last scale is used.
                scale = qMin(scale * 0.98, bodyH / h);
            }
            Page page;
            page.scale = scale;
            double top = 0;
            for (int b = 0; b < int(sheet.blocks.size()); ++b) {
                // The whole table in one piece: first row 0 and all of its rows.
                page.pieces.append(Piece{s, b, 0, int(sheet.blocks.at(b).rows.size()), top});
                top += blockHeight(measure(sheet.blocks.at(b), area.width() / scale, device));
            }
            pages.append(page);
            continue;
        }
        Page page;
        double top = 0;
        for (int b = 0; b < int(sheet.blocks.size()); ++b) {
            const Geometry g = measure(sheet.blocks.at(b), area.width(), device);
            int row = 0;
            const int rows = int(g.rowH.size());
            // Runs at least once, so a table without rows still shows its title and headings. Each
            // later round is a continuation on a new page that repeats both.
            do {
                // a table starts where its title, headings and first row fit
                const double need = g.titleH + g.headH + (row < rows ? g.rowH.at(row) : 0);
                // At the top of a page the piece is placed even if it does not fit, since another
                // page would offer no more room.
                if (top > 0 && top + need > bodyH) {
                    pages.append(page);
                    page = Page();
                    top = 0;
                }
                double h = g.titleH + g.headH;
                int n = 0;
                // The first row is taken whatever its height, so every round moves on and the loop
                // ends. With a body of 100, headings of 10 and rows of 30, a page takes three
                // rows: 10 + 90 = 100.
                while (row + n < rows && (n == 0 || top + h + g.rowH.at(row + n) <= bodyH)) {
                    h += g.rowH.at(row + n);
                    ++n;
                }
                page.pieces.append(Piece{s, b, row, n, top});
                row += n;
                top += h + g.pad * 4;
            } while (row < rows);
        }
        // Closes the sheet's last page, so the next sheet starts on a new one.
        pages.append(page);
    }
    // A report without sheets still gets a page with its header and footer, and pageImage can rely
    // on there being one.
    if (pages.isEmpty())
        pages.append(Page());
    return pages;
}

void TTableReport::paintPage(QPainter &p, const QRectF &area, const Page &page, int number, int pages) const
{
    QPaintDevice &dev = *p.device();
    const QFontMetricsF tm(titleFont(), &dev), lm(lineFont(), &dev);
    double y = area.top();
    p.setPen(Qt::black);
    p.setFont(titleFont());
    p.drawText(QRectF(area.left(), y, area.width(), tm.height() * 1.3), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(lineFont());
    p.drawText(QRectF(area.left(), y, area.width(), tm.height() * 1.3), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Impresso em %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"))));
    y += tm.height() * 1.3;
    for (const QString &l : headerLines) {
        p.drawText(QRectF(area.left(), y, area.width(), lm.height() * 1.2), Qt::AlignLeft | Qt::AlignVCenter, l);
        y += lm.height() * 1.2;
    }
    y += lm.height() * 0.3;
    p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    const double bodyTop = area.top() + headerHeight(dev);

    p.save();
    p.translate(area.left(), bodyTop);
    p.scale(page.scale, page.scale);
    // The width that layout measured with: a page at scale 0.5 has twice the logical width.
    const double width = area.width() / page.scale;
    // A pen of width 0 stays one device pixel wide at any scale.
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
        // Draws one row at ty and moves ty down by its height, so the calls must come in order
        // from top to bottom.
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
                // The same choice of font as in measure; a different one here could wrap to more
                // lines than the row has room for.
                p.setFont(heading || bold || c == 0 ? boldFont() : cellFont());
                p.drawText(cell.adjusted(g.pad, g.pad, -g.pad, -g.pad), kFlags, cells.value(c));
            }
            ty += h;
        };
        row(b.columns, g.headH, true, true);
        // firstRow and rowCount select this page's share; r is the index in the whole table, which
        // boldRows and rowH also use.
        for (int r = piece.firstRow; r < piece.firstRow + piece.rowCount; ++r)
            row(b.rows.at(r), g.rowH.at(r), false, b.boldRows.contains(r));
    }
    // Back to page coordinates, so the footer is neither moved nor scaled with the tables.
    p.restore();

    const double fh = lm.height() * 1.2;
    const double fy = area.bottom() - fh;
    p.setFont(lineFont());
    p.setPen(Qt::black);
    p.drawLine(QPointF(area.left(), fy - lm.height() * 0.3), QPointF(area.right(), fy - lm.height() * 0.3));
    p.drawText(QRectF(area.left(), fy, area.width(), fh), Qt::AlignLeft | Qt::AlignVCenter, code);
    p.drawText(QRectF(area.left(), fy, area.width(), fh), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Página %1 de %2").arg(number + 1).arg(pages));
}

int TTableReport::render(QPagedPaintDevice &device)
{
    // Size, orientation and margins are set before the painter starts, as the area read below
    // depends on them.
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    QPainter p(&device);
    const QRectF area(0, 0, device.width(), device.height());
    const QList<Page> pages = layout(device, area);
    for (int i = 0; i < int(pages.size()); ++i) {
        if (i > 0)
            device.newPage();
        paintPage(p, area, pages.at(i), i, int(pages.size()));
    }
    return int(pages.size());
}

// Only lays out, paints nothing. The small image just supplies a 96 dpi resolution for the fonts;
// the area is A4 less 12 mm on each side, about 703 by 1032 in portrait. Another device may break
// pages differently.
int TTableReport::pageCount()
{
    QImage probe(10, 10, QImage::Format_RGB32);
    probe.setDotsPerMeterX(int(96 / 0.0254));
    probe.setDotsPerMeterY(int(96 / 0.0254));
    const double mm = 96 / 25.4;
    const QSizeF paper = landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    return int(layout(probe, QRectF(0, 0, (paper.width() - 24) * mm, (paper.height() - 24) * mm)).size());
}

// page counts from 0 and is held within the pages there are. The margins are part of the area
// here, so the painter needs no shift of its own.
QImage TTableReport::pageImage(int page, int dpi)
{
    const double mm = dpi / 25.4;
    const QSizeF paper = landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    QImage img(int(paper.width() * mm), int(paper.height() * mm), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dpi / 0.0254));
    img.setDotsPerMeterY(int(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double margin = 12 * mm;
    const QRectF area(margin, margin, img.width() - 2 * margin, img.height() - 2 * margin);
    const QList<Page> pages = layout(img, area);
    paintPage(p, area, pages.at(qBound(0, page, int(pages.size()) - 1)), qBound(0, page, int(pages.size()) - 1),
              int(pages.size()));
    return img;
}

void TTableReport::preview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setWindowTitle(title);
    // Each request lays out and paints the report again for the printer as it is then set up.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [this](QPrinter *pr) {
        runEvent([&] { render(*pr); });
    });
    setUpPreview(dlg);
    Dialogs::instance().showModal(dlg);
}

QString TTableReport::exportPdf(const QString &path)
{
    // written whole beside the target first: a failed export leaves an old file as it was
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(path, file.errorString());
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("fsm"));
        pdf.setResolution(300);
        render(pdf);
    }
    if (!file.commit())
        return QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace fsm
