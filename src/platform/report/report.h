#pragma once
// TReportDesigner (rpdd… components): runs a report definition — title, columns, rows from
// its own query or from a data source's dataset — and renders it page by page, with a page
// header (title, subtitle, issue date, page n of m) and a footer (report code), to the
// print preview or to a PDF file. A definition may put a figure (a chart) above the rows
// and further tables after them, each under its own title; a table that goes on to the
// next page repeats its column titles there.

#include "platform/net/query.h"
#include "platform/report/pagedreport.h"

#include "platform/widgets/datasource.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>

class QPagedPaintDevice;
class QPainter;
class QWidget;

namespace fsm {


struct ReportColumn {
    QString field;
    QString title;          // empty: the field's label, else its name
    int width = 0;          // characters; 0: from the field
    Qt::Alignment align = {};  // empty: right for numbers, left otherwise
};

// Painted into a rectangle of the page's width and heightMm high, above the rows, on the
// first page (on the next one when it does not fit under the header).
struct ReportFigure {
    double heightMm = 0;
    std::function<void(QPainter &, const QRectF &)> paint;
};

// A table after the rows: a title line, then its rows (the visible rows of the dataset).
struct ReportSection {
    QString title;
    const DataSet *rows = nullptr;
    QList<ReportColumn> columns;   // empty: every visible field
};

struct ReportDefinition {
    QString code;           // shown in the footer ("PLA10x")
    QString title;
    QString subtitle;
    QList<ReportColumn> columns;   // empty: every visible field
    QString sql;            // when given, the report runs its own query with the parameters
    bool landscape = false;
    QString rowsTitle;      // a title line over the rows (none when empty)
    ReportFigure figure;    // none without paint
    QList<ReportSection> sections;
};

// The pages, their frame, the PDF and the preview are PagedReport's; this class lays out and
// paints the body: the figure, the tables' titles, column titles and rows.
class TReportDesigner : public QObject, public PagedReport {
    Q_OBJECT
public:
    explicit TReportDesigner(QObject *parent = nullptr);
    ~TReportDesigner() override;

    ReportDefinition &definition() { return m_def; }
    const ReportDefinition &definition() const { return m_def; }
    void setDefinition(const ReportDefinition &d) { m_def = d; }
    void setDataSource(DataSource *s) { m_source = s; }
    DataSource *dataSource() const { return m_source; }

    // Query parameters of the definition's SQL.
    bool ExistParam(const QString &name) const;
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name.toUpper()); }
    // Runs before the parameter values are taken (the screen sets P_NRLISTA there).
    std::function<void(TReportDesigner &)> beforeGetQueryParams;

    // Fetches the rows: the definition's query when it has SQL, else the data source.
    const DataSet *run();
    // Renders the rows fetched last to a paged device; answers the page count (0 when the
    // device cannot be painted on).
    int render(QPagedPaintDevice &device);
    int pageCount() const { return pagesPainted(); }
    // One page drawn on an A4 image (the look of the printed page, for screens and tests).
    QImage pageImage(int page, int dpi = 96);
    // Shows the print preview (through the dialogs service); answers false when there
    // was nothing to show.
    bool preview(QWidget *parent = nullptr);
    bool exportPdf(const QString &path);   // false when the file could not be written

protected:
    bool isLandscape() const override { return m_def.landscape; }
    // the device's own paper, as the report has always been printed
    bool forcesA4() const override { return false; }
    bool wholePixels() const override { return true; }
    PageFrame frame() const override;
    PageFrameMetrics frameMetrics(const QPaintDevice &device) const override;
    int layOut(const QPaintDevice &device, const QRectF &body) override;
    void paintBody(QPainter &p, const QRectF &body, int page) override;

private:
    struct Item;
    using Page = QList<Item>;
    // Where every figure, title, column-title line and row goes, page by page, laid out last.
    QList<Page> m_plan;
    int m_width = 0;
    ReportDefinition m_def;
    QPointer<DataSource> m_source;
    QVariantMap m_params;
    TADOIBQuery m_query;
    const DataSet *m_rows = nullptr;
};

} // namespace fsm
