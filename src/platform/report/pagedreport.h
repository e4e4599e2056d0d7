#pragma once
// PagedReport: what the platform's printed reports share (TReportDesigner, TTableReport).
// A report lays its body out and paints it; this class puts it in the page frame — the
// header (title, the print stamp beside it, a few lines under it, a rule) and the footer
// (a rule, the report code, the page number) — and draws the pages on a printer, a PDF
// file or an A4 page image, and shows the print preview through the dialogs service.

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

class QPaintDevice;
class QPagedPaintDevice;
class QPainter;
class QPrintPreviewDialog;
class QRectF;
class QWidget;

namespace fsm {

// The print preview as the module shows it: open at the page's width, a good share of the
// screen, and keys for the zoom (Ctrl++ / Ctrl+-, Ctrl+0 back to the page's width) and the
// pages (PgDn / PgUp, Ctrl+Home / Ctrl+End).
void setUpPreview(QPrintPreviewDialog &dlg);

// The texts of the page frame. In `stamp` and `pageNumber`, "%date" stands for the print
// date and time, "%page" for the page's number and "%pages" for the page count.
struct PageFrame {
    QString title;
    QString stamp;          // beside the title, on the right
    QStringList lines;      // under the title, one line each (cut with "…" at the page's width)
    QString code;           // in the footer, on the left
    QString pageNumber;     // in the footer, on the right
};

// The frame's measures on a device: the title's line, each other line (the footer's too),
// the gap between a rule and the body, and the header's room under its last line.
struct PageFrameMetrics {
    double title = 0;
    double line = 0;
    double gap = 0;
    double headerGap = 0;
};

class PagedReport {
public:
    virtual ~PagedReport() = default;
    // The frame's fonts: the title's, and the stamp's, the lines' and the footer's.
    static QFont titleFont();
    static QFont lineFont();

protected:
    // Every page drawn on the device; answers the page count, 0 when the device cannot be
    // painted on.
    int renderPages(QPagedPaintDevice &device);
    // The page count on an A4 sheet at 96 dpi, nothing painted.
    int countPages();
    // One page drawn on an A4 image with the printed page's margins.
    QImage pageImageOf(int page, int dpi);
    // The print preview (through the dialogs service), its printer named after the title.
    void showPreview(QWidget *parent, const QString &windowTitle, const QString &objectName);
    // Writes the PDF whole beside the target first, so that a failed export leaves an old
    // file as it was; empty on success, else why it could not be written.
    QString writePdf(const QString &path);
    int pagesPainted() const { return m_pages; }

    virtual bool isLandscape() const = 0;
    // Whether the pages are A4 whatever the device's own paper is.
    virtual bool forcesA4() const { return true; }
    // Whether the body is laid out in whole device pixels: the page image's margins are then
    // whole pixels too, and its lines are not smoothed.
    virtual bool wholePixels() const { return false; }
    virtual PageFrame frame() const = 0;
    virtual PageFrameMetrics frameMetrics(const QPaintDevice &device) const = 0;
    // Lays the body out on pages of the body's size; answers the page count (at least 1).
    virtual int layOut(const QPaintDevice &device, const QRectF &body) = 0;
    // Paints one page's body, after layOut on the same device and body.
    virtual void paintBody(QPainter &p, const QRectF &body, int page) = 0;

private:
    QRectF bodyOf(const QPaintDevice &device, const QRectF &area) const;
    void paintPage(QPainter &p, const QRectF &area, const QRectF &body, const PageFrame &f, int page);
    // the header before the body and the footer after it, as the reports have always drawn them
    void paintHeader(QPainter &p, const QRectF &area, const PageFrame &f, int page, int pages) const;
    void paintFooter(QPainter &p, const QRectF &area, const PageFrame &f, int page, int pages) const;
    int m_pages = 0;
};

} // namespace fsm
