#pragma once
// TTableReport: a printed document of tables, A4, landscape by default. Each sheet of the
// document holds one or more tables (a title, column headings, rows whose first cell is
// the row's heading; texts wrap inside their column), under a page header (the title, a
// few lines of what the document is about, the print date) and over a footer (the report
// code, "Página n de m"). A table taller than a page goes on over the next pages with its
// headings repeated; a sheet marked "fit" is scaled down until all its tables fit one page.
//
//   TTableReport r;
//   r.title = "Cardápio do Ciclo"; r.headerLines = {"Ciclo 00001 - VERÃO", …};
//   r.sheets.append({{TableBlock{"Semana 1", {"Tipo de Prato", "001 - Seg", …}, rows}}});
//   r.exportPdf(path);  or  r.preview(this);

#include "platform/report/pagedreport.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QWidget;

namespace fsm {

struct TableBlock {
    QString title;                 // over the table; may be empty
    QStringList columns;           // headings; the first is the row headings' column
    QList<QStringList> rows;       // the first text of each row is its heading
    QList<int> boldRows;           // rows drawn in bold (totals, costs)
    int columnSlots = 0;           // columns the width is shared among when more than the
                                   // headings (a short last week keeps the others' widths)
};

struct TableSheet {
    QList<TableBlock> blocks;
    bool fit = false;              // scaled to one page
};

// The pages, their frame, the PDF and the preview are PagedReport's; this class lays out and
// paints the sheets' tables.
class TTableReport : public PagedReport {
public:
    QString code;                  // in the footer ("PLA10101")
    QString title;
    QStringList headerLines;
    bool landscape = true;
    QList<TableSheet> sheets;

    // Renders every page to the device (a printer or a PDF writer); answers the page count.
    int render(QPagedPaintDevice &device);
    // The page count render gives, without a device.
    int pageCount();
    // One page drawn on an A4 image (the look of the printed page, for screens and tests).
    QImage pageImage(int page, int dpi = 96);
    // The print preview, through the dialogs service.
    void preview(QWidget *parent = nullptr);
    // Empty on success, else why the file could not be written.
    QString exportPdf(const QString &path);

protected:
    bool isLandscape() const override { return landscape; }
    PageFrame frame() const override;
    PageFrameMetrics frameMetrics(const QPaintDevice &device) const override;
    int layOut(const QPaintDevice &device, const QRectF &body) override;
    void paintBody(QPainter &p, const QRectF &body, int page) override;

private:
    struct Piece {          // a part of a table on one page
        int sheet, block;
        int firstRow, rowCount;
        double top;         // where it starts on the page, in the page's (scaled) units
    };
    struct Page {
        QList<Piece> pieces;
        double scale = 1;
    };
    QList<Page> m_layout;   // laid out last
};

} // namespace fsm
