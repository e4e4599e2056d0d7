#include "platform/report/report.h"

#include "platform/widgets/datasource.h"

#include <QHash>
#include <QPainter>
#include <cmath>

namespace fsm {

namespace {

// The columns of one table at one width, as parallel lists: index c in each of them is the same
// column. x is counted from the left edge of the printable area.
struct Layout {
    QList<int> fields;
    QList<QString> titles;
    QList<double> x, w;
    QList<Qt::Alignment> align;
};

bool isNumeric(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::Float;
}

// Shares the width among the columns in proportion to a weight in characters. With weights 10 and
// 30 and a width of 800, the columns get 200 and 600, starting at 0 and 200.
Layout columnLayout(const QList<ReportColumn> &columns, const DataSet &ds, int width)
{
    Layout l;
    QList<double> weights;
    auto add = [&](int fi, const ReportColumn *c) {
        const FieldDef &f = ds.fields().at(fi);
        QString title = c && !c->title.isEmpty() ? c->title : (f.label.isEmpty() ? f.name : f.label);
        // The first positive value wins: the report column's width, the field's display width, the
        // field's size, then 12.
        int chars = c && c->width > 0 ? c->width : (f.displayWidth > 0 ? f.displayWidth : (f.size > 0 ? f.size : 12));
        // A title longer than the data widens its column, and the limits 3 and 60 keep one column
        // from vanishing or from taking most of the line: width 2 with a five-letter title weighs
        // 5, width 200 weighs 60.
        chars = qBound(3, qMax(chars, int(title.size())), 60);
        l.fields.append(fi);
        l.titles.append(title);
        l.align.append(c && c->align ? c->align : (isNumeric(f.type) ? Qt::AlignRight : Qt::AlignLeft));
        weights.append(chars);
    };
    if (columns.isEmpty()) {
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.fields().at(i).visible)
                add(i, nullptr);
    } else {
        for (const ReportColumn &c : columns) {
            const int fi = ds.fieldIndex(c.field);
            // A column whose field the dataset does not have is left out, and the others share its
            // space.
            if (fi >= 0)
                add(fi, &c);
        }
    }
    double total = 0;
    for (double w : weights)
        total += w;
    double x = 0;
    for (double w : weights) {
        const double px = total > 0 ? width * w / total : 0;
        l.x.append(x);
        l.w.append(px);
        x += px;
    }
    return l;
}

int rowHeight(const QPaintDevice *device)
{
    return int(std::ceil(QFontMetricsF(PagedReport::lineFont(), const_cast<QPaintDevice *>(device)).height() * 1.3));
}

} // namespace

// One thing on a page: the figure, a table's title, its column titles, one of its rows, or
// the line that says it has none. Table 0 is the definition's rows, n the n-th section.
struct TReportDesigner::Item {
    enum Kind { Figure, Title, Header, Row, Empty } kind;
    int table = 0;
    int row = 0;
    // Device units from the top of the printable area; plan fixes them and paintPage draws there
    // without moving anything.
    int y = 0, height = 0;
};

TReportDesigner::TReportDesigner(QObject *parent) : QObject(parent), m_query(this, QStringLiteral("qryRelatorio"))
{
}

TReportDesigner::~TReportDesigner() = default;

// Looks in the definition's SQL, not in the values given to setParam, so a parameter can exist
// before it has a value.
bool TReportDesigner::ExistParam(const QString &name) const
{
    QStringList names;
    TADOIBQuery::positionalSql(m_def.sql, &names);
    return names.contains(name.toUpper());
}

void TReportDesigner::setParam(const QString &name, const QVariant &value)
{
    // Names are stored in upper case, the form param() also looks up, so callers may use either
    // case.
    m_params.insert(name.toUpper(), value);
}

const DataSet *TReportDesigner::run()
{
    // Cleared first, so that old rows are not kept when neither the SQL nor the data source
    // supplies a dataset.
    m_rows = nullptr;
    if (!m_def.sql.trimmed().isEmpty()) {
        // The hook runs before the values are copied into the query, so a setParam call made
        // inside it still counts for this run.
        if (beforeGetQueryParams)
            beforeGetQueryParams(*this);
        m_query.Close();
        m_query.SQL = m_def.sql;
        // A parameter that was never set receives an invalid QVariant.
        for (const QString &n : m_query.paramNames())
            m_query.ParamByName(n).setValue(m_params.value(n));
        m_query.Open();
        // Points into m_query, so these rows change with the next run; with a data source the
        // dataset belongs to the source and must outlive its use here.
        m_rows = &m_query.dataSet();
    } else if (m_source && m_source->dataSet()) {
        m_rows = m_source->dataSet();
    }
    return m_rows;
}

PageFrame TReportDesigner::frame() const
{
    return PageFrame{m_def.title, QStringLiteral("Emitido em %date — Página %page de %pages"), {m_def.subtitle}, m_def.code,
                     QStringLiteral("%page/%pages")};
}

PageFrameMetrics TReportDesigner::frameMetrics(const QPaintDevice &device) const
{
    // whole device pixels, as the rows are laid out in them
    const int rowH = rowHeight(&device);
    const int pad = rowH / 4;
    const int titleH = int(QFontMetricsF(titleFont(), const_cast<QPaintDevice *>(&device)).height() * 1.2);
    return PageFrameMetrics{double(titleH), double(rowH), double(pad), double(pad)};
}

int TReportDesigner::layOut(const QPaintDevice &device, const QRectF &body)
{
    const int rowH = rowHeight(&device);
    const int bottom = int(body.height());
    m_width = int(body.width());
    QList<Page> pages(1);
    int y = 0;
    auto newPage = [&] {
        pages.append(Page());
        y = 0;
    };
    auto put = [&](Item::Kind kind, int table, int row, int h) {
        pages.last().append(Item{kind, table, row, y, h});
        y += h;
    };

    if (m_def.figure.paint && m_def.figure.heightMm > 0) {
        const int h = qMin(int(m_def.figure.heightMm * device.logicalDpiY() / 25.4), bottom);
        put(Item::Figure, 0, 0, h);
        y += rowH / 2;
    }
    auto table = [&](int t, const QString &caption, const DataSet *rows) {
        const int count = rows && rows->active() ? rows->recordCount() : 0;
        if (!caption.isEmpty()) {
            if (y + 3 * rowH > bottom && !pages.last().isEmpty())
                newPage();   // a title stays with its column titles and first row
            put(Item::Title, t, 0, rowH);
        }
        if (!rows || !rows->active()) {
            put(Item::Empty, t, 0, rowH);
            return;
        }
        if (y + 2 * rowH > bottom && !pages.last().isEmpty())
            newPage();
        put(Item::Header, t, 0, rowH);
        if (count == 0)
            put(Item::Empty, t, 0, rowH);
        for (int r = 0; r < count; ++r) {
            if (y + rowH > bottom) {
                newPage();
                put(Item::Header, t, 0, rowH);
            }
            put(Item::Row, t, r, rowH);
        }
    };
    table(0, m_def.rowsTitle, m_rows);
    for (int i = 0; i < m_def.sections.size(); ++i) {
        y += rowH / 2;
        table(i + 1, m_def.sections.at(i).title, m_def.sections.at(i).rows);
    }
    m_plan = pages;
    return int(m_plan.size());
}

int TReportDesigner::render(QPagedPaintDevice &device)
{
    if (!m_rows)
        run();
    return renderPages(device);
}

QImage TReportDesigner::pageImage(int page, int dpi)
{
    if (!m_rows)
        run();
    return pageImageOf(page, dpi);
}

void TReportDesigner::paintBody(QPainter &p, const QRectF &body, int page)
{
    const QFont body9 = lineFont();
    QFont bold = body9;
    bold.setBold(true);
    p.translate(body.topLeft());
    p.setFont(body9);
    const int rowH = rowHeight(p.device());
    const int pad = rowH / 4;

    // the tables' layouts, worked out once per page
    QHash<int, Layout> layouts;
    auto rowsOf = [&](int t) { return t == 0 ? m_rows : m_def.sections.at(t - 1).rows; };
    auto layoutOf = [&](int t) -> const Layout & {
        auto it = layouts.find(t);
        if (it == layouts.end())
            it = layouts.insert(t, columnLayout(t == 0 ? m_def.columns : m_def.sections.at(t - 1).columns, *rowsOf(t), m_width));
        return it.value();
    };
    for (const Item &it : m_plan.at(page)) {
        const QRect line(0, it.y, m_width, it.height);
        switch (it.kind) {
        case Item::Figure:
            p.save();
            m_def.figure.paint(p, QRectF(line));
            p.restore();
            p.setFont(body9);
            break;
        case Item::Title:
            p.setFont(bold);
            p.drawText(line, Qt::AlignLeft | Qt::AlignBottom, it.table == 0 ? m_def.rowsTitle : m_def.sections.at(it.table - 1).title);
            p.setFont(body9);
            break;
        case Item::Empty:
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Não há dados para o relatório."));
            break;
        case Item::Header: {
            const Layout &l = layoutOf(it.table);
            p.setFont(bold);
            for (int c = 0; c < l.fields.size(); ++c)
                p.drawText(QRectF(l.x.at(c) + pad, it.y, l.w.at(c) - 2 * pad, it.height), l.align.at(c) | Qt::AlignVCenter,
                           l.titles.at(c));
            p.setFont(body9);
            p.drawLine(0, it.y + it.height, m_width, it.y + it.height);
            break;
        }
        case Item::Row: {
            const Layout &l = layoutOf(it.table);
            const DataSet *rows = rowsOf(it.table);
            if (it.row % 2 == 1)
                p.fillRect(line, QColor(0xF2, 0xF2, 0xF2));
            for (int c = 0; c < l.fields.size(); ++c) {
                const QString text = rows->displayTextAt(it.row, l.fields.at(c));
                const QRectF cell(l.x.at(c) + pad, it.y, l.w.at(c) - 2 * pad, it.height);
                const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, int(cell.width()));
                p.drawText(cell, l.align.at(c) | Qt::AlignVCenter, shown);
            }
            break;
        }
        }
    }
}

bool TReportDesigner::preview(QWidget *parent)
{
    run();
    showPreview(parent, m_def.title.isEmpty() ? QStringLiteral("Visualizar relatório") : m_def.title,
                QStringLiteral("frmVisualizarRelatorio"));
    return m_rows && m_rows->active() && !m_rows->isEmpty();
}

bool TReportDesigner::exportPdf(const QString &path)
{
    run();
    return writePdf(path).isEmpty() && pagesPainted() > 0;
}

} // namespace fsm
