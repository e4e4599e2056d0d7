#include "platform/report/report.h"

#include "platform/widgets/datasource.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"

#include <QDateTime>
#include <QPainter>
#include <QPdfWriter>
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QShortcut>
#include <QPrinter>
#include <cmath>

namespace fsm {

namespace {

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

Layout columnLayout(const ReportDefinition &def, const DataSet &ds, int width)
{
    Layout l;
    QList<double> weights;
    auto add = [&](int fi, const ReportColumn *c) {
        const FieldDef &f = ds.fields().at(fi);
        QString title = c && !c->title.isEmpty() ? c->title : (f.label.isEmpty() ? f.name : f.label);
        int chars = c && c->width > 0 ? c->width : (f.displayWidth > 0 ? f.displayWidth : (f.size > 0 ? f.size : 12));
        chars = qBound(3, qMax(chars, int(title.size())), 60);
        l.fields.append(fi);
        l.titles.append(title);
        l.align.append(c && c->align ? c->align : (isNumeric(f.type) ? Qt::AlignRight : Qt::AlignLeft));
        weights.append(chars);
    };
    if (def.columns.isEmpty()) {
        for (int i = 0; i < ds.fieldCount(); ++i)
            if (ds.fields().at(i).visible)
                add(i, nullptr);
    } else {
        for (const ReportColumn &c : def.columns) {
            const int fi = ds.fieldIndex(c.field);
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

} // namespace

TReportDesigner::TReportDesigner(QObject *parent) : QObject(parent), m_query(this, QStringLiteral("qryRelatorio"))
{
}

TReportDesigner::~TReportDesigner() = default;

bool TReportDesigner::ExistParam(const QString &name) const
{
    QStringList names;
    TADOIBQuery::positionalSql(m_def.sql, &names);
    return names.contains(name.toUpper());
}

void TReportDesigner::setParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.toUpper(), value);
}

const DataSet *TReportDesigner::run()
{
    m_rows = nullptr;
    if (!m_def.sql.trimmed().isEmpty()) {
        if (beforeGetQueryParams)
            beforeGetQueryParams(*this);
        m_query.Close();
        m_query.SQL = m_def.sql;
        for (const QString &n : m_query.paramNames())
            m_query.ParamByName(n).setValue(m_params.value(n));
        m_query.Open();
        m_rows = &m_query.dataSet();
    } else if (m_source && m_source->dataSet()) {
        m_rows = m_source->dataSet();
    }
    return m_rows;
}

int TReportDesigner::rowsPerPage(QPaintDevice *device, const QRect &area) const
{
    QFont body(QStringLiteral("Sans Serif"), 9);
    const int rowH = int(std::ceil(QFontMetricsF(body, device).height() * 1.3));
    const int headerH = rowH * 6;
    const int footerH = rowH * 2;
    return qMax(1, (area.height() - headerH - footerH) / rowH);
}

int TReportDesigner::render(QPagedPaintDevice &device)
{
    if (!m_rows)
        run();
    device.setPageOrientation(m_def.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    QPainter p(&device);
    const QRect area(0, 0, device.width(), device.height());
    const int rows = m_rows && m_rows->active() ? m_rows->recordCount() : 0;
    const int perPage = rowsPerPage(&device, area);
    const int pages = qMax(1, (rows + perPage - 1) / perPage);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            device.newPage();
        paintPage(p, area, page, pages, page * perPage, qMin(perPage, rows - page * perPage));
    }
    m_pages = pages;
    return pages;
}

QImage TReportDesigner::pageImage(int page, int dpi)
{
    if (!m_rows)
        run();
    // An A4 sheet with the same margins as the printed one.
    const double mm = dpi / 25.4;
    QSizeF paper = m_def.landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    QImage img(int(paper.width() * mm), int(paper.height() * mm), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dpi / 0.0254));
    img.setDotsPerMeterY(int(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    const int margin = int(12 * mm);
    p.translate(margin, margin);
    const QRect area(0, 0, img.width() - 2 * margin, img.height() - 2 * margin);
    const int rows = m_rows && m_rows->active() ? m_rows->recordCount() : 0;
    const int perPage = rowsPerPage(&img, area);
    const int pages = qMax(1, (rows + perPage - 1) / perPage);
    page = qBound(0, page, pages - 1);
    paintPage(p, area, page, pages, page * perPage, qMin(perPage, rows - page * perPage));
    m_pages = pages;
    return img;
}

void TReportDesigner::paintPage(QPainter &p, const QRect &area, int page, int pages, int firstRow, int rowCount)
{
    QFont body(QStringLiteral("Sans Serif"), 9);
    QFont bold = body;
    bold.setBold(true);
    QFont title(QStringLiteral("Sans Serif"), 13, QFont::Bold);
    p.setFont(body);
    const int rowH = int(std::ceil(QFontMetricsF(body, p.device()).height() * 1.3));
    const int pad = rowH / 4;
    int y = 0;

    // page header
    p.setFont(title);
    const int titleH = int(QFontMetricsF(title, p.device()).height() * 1.2);
    p.drawText(QRect(0, y, area.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter, m_def.title);
    p.setFont(body);
    const QString issued = QStringLiteral("Emitido em %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")));
    p.drawText(QRect(0, y, area.width(), titleH), Qt::AlignRight | Qt::AlignVCenter, issued);
    y += titleH;
    p.drawText(QRect(0, y, area.width(), rowH), Qt::AlignLeft | Qt::AlignVCenter, m_def.subtitle);
    p.drawText(QRect(0, y, area.width(), rowH), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Página %1 de %2").arg(page + 1).arg(pages));
    y += rowH;
    p.drawLine(0, y, area.width(), y);
    y += pad;

    if (!m_rows || !m_rows->active()) {
        p.drawText(QRect(0, y, area.width(), rowH), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Não há dados para o relatório."));
    } else {
        const Layout l = columnLayout(m_def, *m_rows, area.width());
        p.setFont(bold);
        for (int c = 0; c < l.fields.size(); ++c)
            p.drawText(QRectF(l.x.at(c) + pad, y, l.w.at(c) - 2 * pad, rowH), l.align.at(c) | Qt::AlignVCenter, l.titles.at(c));
        y += rowH;
        p.drawLine(0, y, area.width(), y);
        p.setFont(body);
        if (m_rows->recordCount() == 0) {
            p.drawText(QRect(0, y, area.width(), rowH), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Não há dados para o relatório."));
        }
        for (int r = 0; r < rowCount; ++r) {
            const int row = firstRow + r;
            if (r % 2 == 1)
                p.fillRect(QRect(0, y, area.width(), rowH), QColor(0xF2, 0xF2, 0xF2));
            for (int c = 0; c < l.fields.size(); ++c) {
                const QString text = m_rows->displayTextAt(row, l.fields.at(c));
                const QRectF cell(l.x.at(c) + pad, y, l.w.at(c) - 2 * pad, rowH);
                const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, int(cell.width()));
                p.drawText(cell, l.align.at(c) | Qt::AlignVCenter, shown);
            }
            y += rowH;
        }
    }

    // footer
    const int fy = area.height() - rowH;
    p.drawLine(0, fy - pad, area.width(), fy - pad);
    p.drawText(QRect(0, fy, area.width(), rowH), Qt::AlignLeft | Qt::AlignVCenter, m_def.code);
    p.drawText(QRect(0, fy, area.width(), rowH), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1/%2").arg(page + 1).arg(pages));
}

void setUpPreview(QPrintPreviewDialog &dlg)
{
    auto *view = dlg.findChild<QPrintPreviewWidget *>();
    if (!view)
        return;
    // the dialog's own "fit width" item, so its tool bar shows the zoom the page opens at
    const QString fitWidth = QCoreApplication::translate("QPrintPreviewDialog", "Fit width");
    QAction *fitItem = nullptr;
    for (QAction *a : dlg.findChildren<QAction *>())
        if (a->text() == fitWidth || a->text() == QLatin1String("Fit width"))
            fitItem = a;
    auto toWidth = [view, fitItem] {
        if (fitItem && fitItem->isCheckable())
            fitItem->trigger();
        else
            view->fitToWidth();
        view->setZoomMode(QPrintPreviewWidget::FitToWidth);
    };
    toWidth();
    if (const QScreen *sc = dlg.screen() ? dlg.screen() : QGuiApplication::primaryScreen()) {
        const QRect room = sc->availableGeometry();
        dlg.resize(room.width() * 3 / 4, room.height() * 9 / 10);
    }
    auto key = [&dlg](const QList<QKeySequence> &keys, auto run) {
        for (const QKeySequence &k : keys) {
            auto *sc = new QShortcut(k, &dlg);
            sc->setContext(Qt::WindowShortcut);
            QObject::connect(sc, &QShortcut::activated, &dlg, [run] { runEvent(run); });
        }
    };
    key({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::Key_Plus)},
        [view] { view->zoomIn(); });
    key({QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence(Qt::Key_Minus)}, [view] { view->zoomOut(); });
    key({QKeySequence(Qt::CTRL | Qt::Key_0)}, toWidth);
    key({QKeySequence(Qt::Key_PageDown)}, [view] { view->setCurrentPage(view->currentPage() + 1); });
    key({QKeySequence(Qt::Key_PageUp)}, [view] { view->setCurrentPage(view->currentPage() - 1); });
    key({QKeySequence(Qt::CTRL | Qt::Key_Home)}, [view] { view->setCurrentPage(1); });
    key({QKeySequence(Qt::CTRL | Qt::Key_End)}, [view] { view->setCurrentPage(view->pageCount()); });
}

bool TReportDesigner::preview(QWidget *parent)
{
    run();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_def.title);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setObjectName(QStringLiteral("frmVisualizarRelatorio"));
    dlg.setWindowTitle(m_def.title.isEmpty() ? QStringLiteral("Visualizar relatório") : m_def.title);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) {
        runEvent([&] { render(*pr); });
    });
    setUpPreview(dlg);
    Dialogs::instance().showModal(dlg);
    return m_rows && m_rows->active() && !m_rows->isEmpty();
}

void TReportDesigner::exportPdf(const QString &path)
{
    run();
    QPdfWriter pdf(path);
    pdf.setTitle(m_def.title);
    pdf.setCreator(QStringLiteral("fsm"));
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    render(pdf);
}

} // namespace fsm
