/*
 * Fetches a report's rows and draws them in two passes: plan gives every figure, title, heading
 * and row a page and a position, and paintPage draws one page from that list. run sets the rows
 * both passes read; render and pageImage call it when there are none, while preview and exportPdf
 * fetch anew each time. Both passes work out row height, padding and title height separately from
 * the same device, so a change to one needs the same change in the other. The remaining code gives
 * Qt's preview dialog its keys and a zoom box that follows the view.
 */
#include "platform/report/report.h"

#include "platform/widgets/datasource.h"
#include "platform/services/dialogs.h"
#include "platform/services/errors.h"

#include <QDateTime>
#include <QHash>
#include <QPainter>
#include <QPdfWriter>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPrinter>
#include <cmath>
#include <functional>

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

QFont bodyFont()
{
    return QFont(QStringLiteral("Sans Serif"), 9);
}

// Height of one text line with 30% of air, rounded up to whole device units. It depends on the
// device's resolution, so a height from one device must not be used on another.
int rowHeight(const QPaintDevice *device)
{
    return int(std::ceil(QFontMetricsF(bodyFont(), const_cast<QPaintDevice *>(device)).height() * 1.3));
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

// Walks down the page with y and opens a new page when the next line would pass bottom. With rowH
// 20, pad 5, titleH 30 and an area 1000 high, top is 55 and bottom 970: the column titles and 44
// rows end at 955, and row 45 would end at 975, so it starts the next page.
QList<TReportDesigner::Page> TReportDesigner::plan(const QPaintDevice *device, const QRect &area) const
{
    const int rowH = rowHeight(device);
    const int pad = rowH / 4;
    QFont title(QStringLiteral("Sans Serif"), 13, QFont::Bold);
    const int titleH = int(QFontMetricsF(title, const_cast<QPaintDevice *>(device)).height() * 1.2);
    const int top = titleH + rowH + pad;   // under the page header
    const int bottom = area.height() - rowH - 2 * pad;   // above the footer
    // Starts with one page, so the result is never empty and callers may take a page from it
    // without checking.
    QList<Page> pages(1);
    int y = top;
    auto newPage = [&] {
        pages.append(Page());
        y = top;
    };
    auto put = [&](Item::Kind kind, int table, int row, int h) {
        pages.last().append(Item{kind, table, row, y, h});
        y += h;
    };

    if (m_def.figure.paint && m_def.figure.heightMm > 0) {
        // Millimetres become device units through the dots per inch: 60 mm at 300 dpi is 708. The
        // limit to the body's height keeps a tall figure on the first page, above the footer.
        const int h = qMin(int(m_def.figure.heightMm * device->logicalDpiY() / 25.4), bottom - top);
        put(Item::Figure, 0, 0, h);
        y += rowH / 2;
    }
    auto table = [&](int t, const QString &caption, const DataSet *rows) {
        const int count = rows && rows->active() ? rows->recordCount() : 0;
        if (!caption.isEmpty()) {
            // Three lines are reserved: title, column titles and one row. The test for an empty
            // page stops a very short page from causing a blank one before it.
            if (y + 3 * rowH > bottom && !pages.last().isEmpty())
                newPage();   // a title stays with its column titles and first row
            put(Item::Title, t, 0, rowH);
        }
        // Without an active dataset only the message line is planned. paintPage reads the
        // dataset's fields as soon as it meets a Header or Row item, so neither may be planned
        // here.
        if (!rows || !rows->active()) {
            put(Item::Empty, t, 0, rowH);
            return;
        }
        // Room for the column titles and one more line, either the first row or the message. After
        // a title that passed the three-line test this always holds, so the two are not parted.
        if (y + 2 * rowH > bottom && !pages.last().isEmpty())
            newPage();
        put(Item::Header, t, 0, rowH);
        if (count == 0)
            put(Item::Empty, t, 0, rowH);
        for (int r = 0; r < count; ++r) {
            // Tested before each row, so the repeated column titles appear only when a row follows
            // them.
            if (y + rowH > bottom) {
                newPage();
                put(Item::Header, t, 0, rowH);
            }
            put(Item::Row, t, r, rowH);
        }
    };
    table(0, m_def.rowsTitle, m_rows);
    // Sections are numbered from 1 because table 0 is the main rows; paintPage takes the 1 off
    // again to find the section.
    for (int i = 0; i < m_def.sections.size(); ++i) {
        y += rowH / 2;
        table(i + 1, m_def.sections.at(i).title, m_def.sections.at(i).rows);
    }
    return pages;
}

int TReportDesigner::render(QPagedPaintDevice &device)
{
    // Rows already fetched are used again, so a device can be painted repeatedly without running
    // the query each time.
    if (!m_rows)
        run();
    // Orientation and margins come before the painter and before width() and height() are read,
    // because they decide the size of the printable area.
    device.setPageOrientation(m_def.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
    QPainter p(&device);
    if (!p.isActive()) {   // a file that cannot be written
        m_pages = 0;
        return 0;
    }
    const QRect area(0, 0, device.width(), device.height());
    const QList<Page> pages = plan(&device, area);
    for (int page = 0; page < pages.size(); ++page) {
        // The device begins with its first page open, so a new one is asked for only from the
        // second on.
        if (page > 0)
            device.newPage();
        paintPage(p, area, pages.at(page), page, int(pages.size()));
    }
    m_pages = int(pages.size());
    return m_pages;
}

// The page is counted from 0, and a number out of range gives the nearest page. At 96 dpi a
// portrait sheet is 793 by 1122 pixels with margins of 45, which leaves an area of 703 by 1032.
QImage TReportDesigner::pageImage(int page, int dpi)
{
    if (!m_rows)
        run();
    // An A4 sheet with the same margins as the printed one.
    const double mm = dpi / 25.4;
    QSizeF paper = m_def.landscape ? QSizeF(297, 210) : QSizeF(210, 297);
    QImage img(int(paper.width() * mm), int(paper.height() * mm), QImage::Format_RGB32);
    // The resolution has to be set before plan runs, since font heights and the figure's size are
    // worked out from it.
    img.setDotsPerMeterX(int(dpi / 0.0254));
    img.setDotsPerMeterY(int(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    const int margin = int(12 * mm);
    // Positions from plan start at 0, so the painter is moved in by the margin instead of each
    // item.
    p.translate(margin, margin);
    const QRect area(0, 0, img.width() - 2 * margin, img.height() - 2 * margin);
    const QList<Page> pages = plan(&img, area);
    page = qBound(0, page, int(pages.size()) - 1);
    paintPage(p, area, pages.at(page), page, int(pages.size()));
    m_pages = int(pages.size());
    return img;
}

// Draws the header, the planned items and the footer. page counts from 0 and is printed plus 1;
// pages is the total, which is why the whole plan has to exist before the first page is painted.
void TReportDesigner::paintPage(QPainter &p, const QRect &area, const Page &items, int page, int pages)
{
    QFont body = bodyFont();
    QFont bold = body;
    bold.setBold(true);
    QFont title(QStringLiteral("Sans Serif"), 13, QFont::Bold);
    p.setFont(body);
    const int rowH = rowHeight(p.device());
    const int pad = rowH / 4;
    int y = 0;

    // page header
    p.setFont(title);
    const int titleH = int(QFontMetricsF(title, p.device()).height() * 1.2);
    p.drawText(QRect(0, y, area.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter, m_def.title);
    p.setFont(body);
    // when it was printed and the page, beside the title, so that the subtitle has the whole line
    const QString issued = QStringLiteral("Emitido em %1 — Página %2 de %3")
                               .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")))
                               .arg(page + 1)
                               .arg(pages);
    p.drawText(QRect(0, y, area.width(), titleH), Qt::AlignRight | Qt::AlignVCenter, issued);
    y += titleH;
    p.drawText(QRect(0, y, area.width(), rowH), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_def.subtitle, Qt::ElideRight, area.width()));
    y += rowH;
    p.drawLine(0, y, area.width(), y);

    // the tables' layouts, worked out once per page
    QHash<int, Layout> layouts;
    auto rowsOf = [&](int t) { return t == 0 ? m_rows : m_def.sections.at(t - 1).rows; };
    // The reference points into the hash and may go bad when another table's layout is inserted,
    // so each item asks for its layout again rather than keeping one.
    auto layoutOf = [&](int t) -> const Layout & {
        auto it = layouts.find(t);
        if (it == layouts.end())
            it = layouts.insert(t, columnLayout(t == 0 ? m_def.columns : m_def.sections.at(t - 1).columns, *rowsOf(t), area.width()));
        return it.value();
    };
    for (const Item &it : items) {
        const QRect line(0, it.y, area.width(), it.height);
        switch (it.kind) {
        case Item::Figure:
            // The figure's painter may change pen, brush or transform; save and restore keep that
            // away from the items drawn after it.
            p.save();
            m_def.figure.paint(p, QRectF(line));
            p.restore();
            p.setFont(body);
            break;
        case Item::Title:
            p.setFont(bold);
            p.drawText(line, Qt::AlignLeft | Qt::AlignBottom, it.table == 0 ? m_def.rowsTitle : m_def.sections.at(it.table - 1).title);
            p.setFont(body);
            break;
        case Item::Empty:
            p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Não há dados para o relatório."));
            break;
        case Item::Header: {
            const Layout &l = layoutOf(it.table);
            p.setFont(bold);
            // Titles use the same alignment and padding as the cells below, so a numeric column's
            // title sits over its digits.
            for (int c = 0; c < l.fields.size(); ++c)
                p.drawText(QRectF(l.x.at(c) + pad, it.y, l.w.at(c) - 2 * pad, it.height), l.align.at(c) | Qt::AlignVCenter,
                           l.titles.at(c));
            p.setFont(body);
            p.drawLine(0, it.y + it.height, area.width(), it.y + it.height);
            break;
        }
        case Item::Row: {
            const Layout &l = layoutOf(it.table);
            const DataSet *rows = rowsOf(it.table);
            // Shading goes by the row's index in the dataset, not its place on the page, so the
            // stripes carry on across a page break.
            if (it.row % 2 == 1)
                p.fillRect(line, QColor(0xF2, 0xF2, 0xF2));
            for (int c = 0; c < l.fields.size(); ++c) {
                const QString text = rows->displayTextAt(it.row, l.fields.at(c));
                const QRectF cell(l.x.at(c) + pad, it.y, l.w.at(c) - 2 * pad, it.height);
                // Text too wide for its cell is cut with an ellipsis, because plan gave each row
                // the height of one line.
                const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, int(cell.width()));
                p.drawText(cell, l.align.at(c) | Qt::AlignVCenter, shown);
            }
            break;
        }
        }
    }

    // footer
    const int fy = area.height() - rowH;
    p.drawLine(0, fy - pad, area.width(), fy - pad);
    p.drawText(QRect(0, fy, area.width(), rowH), Qt::AlignLeft | Qt::AlignVCenter, m_def.code);
    p.drawText(QRect(0, fy, area.width(), rowH), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("%1/%2").arg(page + 1).arg(pages));
}

namespace {

// Turns key presses into the callbacks that setUpPreview fills in. They must be set before the
// filter is installed, as they are called without a check when page keys arrive.
class PreviewKeys : public QObject {
public:
    using QObject::QObject;
    std::function<void()> zoomIn, zoomOut, toWidth;
    // First argument: the direction, -1 or 1. Second: true to go to the first or last page, false
    // to move by one.
    std::function<void(int, bool)> page;

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        // Keypad and Shift are ignored, so the number pad works and so does a layout where plus
        // needs Shift.
        const auto mods = k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const bool ctrl = mods == Qt::ControlModifier, plain = mods == Qt::NoModifier;
        std::function<void()> run;
        switch (k->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            // The equals key zooms only with Ctrl, while plus also works alone.
            if (ctrl || (plain && k->key() == Qt::Key_Plus))
                run = zoomIn;
            break;
        case Qt::Key_Minus:
            if (ctrl || plain)
                run = zoomOut;
            break;
        case Qt::Key_0:
            if (ctrl)
                run = toWidth;
            break;
        case Qt::Key_PageDown:
            if (plain)
                run = [this] { page(1, false); };
            break;
        case Qt::Key_PageUp:
            if (plain)
                run = [this] { page(-1, false); };
            break;
        case Qt::Key_Home:
            if (ctrl)
                run = [this] { page(-1, true); };
            break;
        case Qt::Key_End:
            if (ctrl)
                run = [this] { page(1, true); };
            break;
        default:
            break;
        }
        // A key without an action goes on to the widget; one that was handled stops here, so the
        // view does not scroll as well.
        if (!run)
            return false;
        runEvent(run);
        return true;
    }
};

// Runs `then` after a watched widget's resize has been handled.
class ResizeWatch : public QObject {
public:
    using QObject::QObject;
    std::function<void()> then;

    bool eventFilter(QObject *, QEvent *e) override
    {
        // A filter sees the event before the widget does, when the zoom is still the old one. The
        // queued call waits for the event loop, and is dropped if this object is destroyed first.
        if (e->type() == QEvent::Resize && then)
            QMetaObject::invokeMethod(this, [this] { runEvent(then); }, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

void setUpPreview(QPrintPreviewDialog &dlg)
{
    auto *view = dlg.findChild<QPrintPreviewWidget *>();
    if (!view)
        return;
    // the dialog's own items, so its tool bar shows the zoom and the page the keys set
    auto item = [&dlg](const char *text) -> QAction * {
        const QString translated = QCoreApplication::translate("QPrintPreviewDialog", text);
        for (QAction *a : dlg.findChildren<QAction *>())
            if (a->text() == translated || a->text() == QLatin1String(text))
                return a;
        return nullptr;
    };
    QAction *fitItem = item("Fit width");
    QAction *next = item("Next page"), *previous = item("Previous page"), *first = item("First page"),
            *last = item("Last page");
    // Prefers the dialog's own action. Both arguments are captured by value because the result is
    // kept after setUpPreview has returned.
    auto either = [](QAction *a, std::function<void()> otherwise) {
        return std::function<void()>([a, otherwise] {
            if (a)
                a->trigger();
            else
                otherwise();
        });
    };
    // The zoom box shows the view's zoom after every change, whatever made it: the keys, the
    // tool bar's buttons or the page's width followed as the window is resized.
    QComboBox *zoomBox = nullptr;
    for (QComboBox *c : dlg.findChildren<QComboBox *>())
        if (c->isEditable())
            zoomBox = c;
    auto showZoom = [view, zoomBox] {
        // While the user is typing in the box its text is left alone.
        if (zoomBox && zoomBox->lineEdit() && !zoomBox->lineEdit()->hasFocus())
            zoomBox->lineEdit()->setText(QString::asprintf("%.1f%%", view->zoomFactor() * 100));
    };
    auto toWidth = [view, fitItem, showZoom] {
        // Triggering the item lets the tool bar show it as chosen; in either case the view ends in
        // FitToWidth mode.
        if (fitItem && fitItem->isCheckable())
            fitItem->trigger();
        else
            view->fitToWidth();
        view->setZoomMode(QPrintPreviewWidget::FitToWidth);
        showZoom();
    };
    toWidth();
    if (const QScreen *sc = dlg.screen() ? dlg.screen() : QGuiApplication::primaryScreen()) {
        // On a screen with 1920 by 1040 available the dialog becomes 1440 by 936.
        const QRect room = sc->availableGeometry();
        dlg.resize(room.width() * 3 / 4, room.height() * 9 / 10);
    }
    // The keys go to the page view and the dialog, seen before they scroll the view: a
    // window shortcut of the dialog does not reach the view of its inner main window.
    auto *keys = new PreviewKeys(&dlg);
    // (the dialog's zoom buttons show their zoom themselves: they zoom on their clicks,
    // not through their items)
    keys->zoomIn = [view, showZoom] {
        view->zoomIn();
        showZoom();
    };
    keys->zoomOut = [view, showZoom] {
        view->zoomOut();
        showZoom();
    };
    keys->toWidth = toWidth;
    if (zoomBox) {
        // The zoom box is the context object of these connections, so they end when it is
        // destroyed.
        QObject::connect(view, &QPrintPreviewWidget::previewChanged, zoomBox, [showZoom] { runEvent(showZoom); });
        for (QAction *a : dlg.findChildren<QAction *>())
            QObject::connect(a, &QAction::triggered, zoomBox, [showZoom] { runEvent(showZoom); });
        // at the page's width a resize changes the zoom once the view has fitted the page again
        auto *resized = new ResizeWatch(&dlg);
        resized->then = showZoom;
        // The page is shown by widgets inside the view, which get resize events of their own, so
        // they are watched along with the view.
        for (QWidget *w : view->findChildren<QWidget *>())
            w->installEventFilter(resized);
        view->installEventFilter(resized);
    }
    const auto toNext = either(next, [view] { view->setCurrentPage(view->currentPage() + 1); });
    const auto toPrevious = either(previous, [view] { view->setCurrentPage(view->currentPage() - 1); });
    const auto toFirst = either(first, [view] { view->setCurrentPage(1); });
    const auto toLast = either(last, [view] { view->setCurrentPage(view->pageCount()); });
    // Picks one of four actions: (-1, true) goes to the first page, (1, true) to the last, (-1,
    // false) back one and (1, false) on one. All four are std::function<void()>, which lets one
    // conditional expression choose among them.
    keys->page = [=](int delta, bool absolute) {
        (absolute ? (delta < 0 ? toFirst : toLast) : (delta < 0 ? toPrevious : toNext))();
    };
    // The dialog is filtered too, for keys that its other widgets leave unhandled and pass up to
    // it.
    dlg.installEventFilter(keys);
    for (QWidget *w : view->findChildren<QWidget *>())
        if (!qobject_cast<QLineEdit *>(w))
            w->installEventFilter(keys);
    view->installEventFilter(keys);
}

bool TReportDesigner::preview(QWidget *parent)
{
    run();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_def.title);
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setObjectName(QStringLiteral("frmVisualizarRelatorio"));
    dlg.setWindowTitle(m_def.title.isEmpty() ? QStringLiteral("Visualizar relatório") : m_def.title);
    // The dialog asks for painting whenever it needs its pages again; render then reuses the rows
    // fetched above.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) {
        runEvent([&] { render(*pr); });
    });
    setUpPreview(dlg);
    Dialogs::instance().showModal(dlg);
    // The preview is shown in either case; the answer depends on the main rows alone, not on the
    // figure, the sections or what the user did.
    return m_rows && m_rows->active() && !m_rows->isEmpty();
}

bool TReportDesigner::exportPdf(const QString &path)
{
    run();
    QPdfWriter pdf(path);
    pdf.setTitle(m_def.title);
    pdf.setCreator(QStringLiteral("fsm"));
    // Set before render, because the whole plan is worked out in device units at this resolution.
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    return render(pdf) > 0;
}

} // namespace fsm
