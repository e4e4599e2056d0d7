#include "platform/report/pagedreport.h"

#include "platform/services/dialogs.h"
#include "platform/services/errors.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <functional>

namespace fsm {

namespace {

QString filled(QString text, int page, int pages)
{
    return text.replace(QLatin1String("%pages"), QString::number(pages))
        .replace(QLatin1String("%page"), QString::number(page + 1))
        .replace(QLatin1String("%date"), QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm")));
}

QSizeF a4(bool landscape)
{
    return landscape ? QSizeF(297, 210) : QSizeF(210, 297);
}

constexpr double kMarginMm = 12;

class PreviewKeys : public QObject {
public:
    using QObject::QObject;
    std::function<void()> zoomIn, zoomOut, toWidth;
    std::function<void(int, bool)> page;

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        const auto mods = k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        const bool ctrl = mods == Qt::ControlModifier, plain = mods == Qt::NoModifier;
        std::function<void()> run;
        switch (k->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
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
        if (zoomBox && zoomBox->lineEdit() && !zoomBox->lineEdit()->hasFocus())
            zoomBox->lineEdit()->setText(QString::asprintf("%.1f%%", view->zoomFactor() * 100));
    };
    auto toWidth = [view, fitItem, showZoom] {
        if (fitItem && fitItem->isCheckable())
            fitItem->trigger();
        else
            view->fitToWidth();
        view->setZoomMode(QPrintPreviewWidget::FitToWidth);
        showZoom();
    };
    toWidth();
    if (const QScreen *sc = dlg.screen() ? dlg.screen() : QGuiApplication::primaryScreen()) {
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
        QObject::connect(view, &QPrintPreviewWidget::previewChanged, zoomBox, [showZoom] { runEvent(showZoom); });
        for (QAction *a : dlg.findChildren<QAction *>())
            QObject::connect(a, &QAction::triggered, zoomBox, [showZoom] { runEvent(showZoom); });
        // at the page's width a resize changes the zoom once the view has fitted the page again
        auto *resized = new ResizeWatch(&dlg);
        resized->then = showZoom;
        for (QWidget *w : view->findChildren<QWidget *>())
            w->installEventFilter(resized);
        view->installEventFilter(resized);
    }
    const auto toNext = either(next, [view] { view->setCurrentPage(view->currentPage() + 1); });
    const auto toPrevious = either(previous, [view] { view->setCurrentPage(view->currentPage() - 1); });
    const auto toFirst = either(first, [view] { view->setCurrentPage(1); });
    const auto toLast = either(last, [view] { view->setCurrentPage(view->pageCount()); });
    keys->page = [=](int delta, bool absolute) {
        (absolute ? (delta < 0 ? toFirst : toLast) : (delta < 0 ? toPrevious : toNext))();
    };
    dlg.installEventFilter(keys);
    for (QWidget *w : view->findChildren<QWidget *>())
        if (!qobject_cast<QLineEdit *>(w))
            w->installEventFilter(keys);
    view->installEventFilter(keys);
}

QFont PagedReport::titleFont()
{
    return QFont(QStringLiteral("Sans Serif"), 13, QFont::Bold);
}

QFont PagedReport::lineFont()
{
    return QFont(QStringLiteral("Sans Serif"), 9);
}

QRectF PagedReport::bodyOf(const QPaintDevice &device, const QRectF &area) const
{
    const PageFrameMetrics m = frameMetrics(device);
    const double top = m.title + m.line * double(frame().lines.size()) + m.headerGap;
    const double bottom = m.line + 2 * m.gap;
    return QRectF(area.left(), area.top() + top, area.width(), area.height() - top - bottom);
}

void PagedReport::paintHeader(QPainter &p, const QRectF &area, const PageFrame &f, int page, int pages) const
{
    const PageFrameMetrics m = frameMetrics(*p.device());
    p.setPen(Qt::black);
    double y = area.top();
    p.setFont(titleFont());
    p.drawText(QRectF(area.left(), y, area.width(), m.title), Qt::AlignLeft | Qt::AlignVCenter, f.title);
    p.setFont(lineFont());
    // the stamp beside the title, so that the lines under it have the whole width
    p.drawText(QRectF(area.left(), y, area.width(), m.title), Qt::AlignRight | Qt::AlignVCenter, filled(f.stamp, page, pages));
    y += m.title;
    for (const QString &l : f.lines) {
        p.drawText(QRectF(area.left(), y, area.width(), m.line), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(l, Qt::ElideRight, int(area.width())));
        y += m.line;
    }
    y += m.headerGap - m.gap;
    p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
}

void PagedReport::paintFooter(QPainter &p, const QRectF &area, const PageFrame &f, int page, int pages) const
{
    const PageFrameMetrics m = frameMetrics(*p.device());
    p.setFont(lineFont());
    p.setPen(Qt::black);
    const double fy = area.bottom() - m.line;
    p.drawLine(QPointF(area.left(), fy - m.gap), QPointF(area.right(), fy - m.gap));
    const QRectF footer(area.left(), fy, area.width(), m.line);
    p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, f.code);
    p.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, filled(f.pageNumber, page, pages));
}

void PagedReport::paintPage(QPainter &p, const QRectF &area, const QRectF &body, const PageFrame &f, int page)
{
    paintHeader(p, area, f, page, m_pages);
    p.save();
    paintBody(p, body, page);
    p.restore();
    paintFooter(p, area, f, page, m_pages);
}

int PagedReport::renderPages(QPagedPaintDevice &device)
{
    if (forcesA4())
        device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(isLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    QPainter p(&device);
    if (!p.isActive()) {   // a file that cannot be written
        m_pages = 0;
        return 0;
    }
    const QRectF area(0, 0, device.width(), device.height());
    const QRectF body = bodyOf(device, area);
    const PageFrame f = frame();
    m_pages = layOut(device, body);
    for (int page = 0; page < m_pages; ++page) {
        if (page > 0)
            device.newPage();
        paintPage(p, area, body, f, page);
    }
    return m_pages;
}

int PagedReport::countPages()
{
    QImage probe(10, 10, QImage::Format_RGB32);
    probe.setDotsPerMeterX(int(96 / 0.0254));
    probe.setDotsPerMeterY(int(96 / 0.0254));
    const double mm = 96 / 25.4;
    const QSizeF paper = a4(isLandscape());
    const QRectF area(0, 0, (paper.width() - 2 * kMarginMm) * mm, (paper.height() - 2 * kMarginMm) * mm);
    return layOut(probe, bodyOf(probe, area));
}

QImage PagedReport::pageImageOf(int page, int dpi)
{
    const double mm = dpi / 25.4;
    const QSizeF paper = a4(isLandscape());
    QImage img(int(paper.width() * mm), int(paper.height() * mm), QImage::Format_RGB32);
    img.setDotsPerMeterX(int(dpi / 0.0254));
    img.setDotsPerMeterY(int(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, !wholePixels());
    const double margin = wholePixels() ? double(int(kMarginMm * mm)) : kMarginMm * mm;
    const QRectF area(margin, margin, img.width() - 2 * margin, img.height() - 2 * margin);
    const QRectF body = bodyOf(img, area);
    m_pages = layOut(img, body);
    paintPage(p, area, body, frame(), qBound(0, page, m_pages - 1));
    return img;
}

void PagedReport::showPreview(QWidget *parent, const QString &windowTitle, const QString &objectName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(frame().title);
    if (forcesA4())
        printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(isLandscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPrintPreviewDialog dlg(&printer, parent);
    if (!objectName.isEmpty())
        dlg.setObjectName(objectName);
    dlg.setWindowTitle(windowTitle);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [this](QPrinter *pr) {
        runEvent([&] { renderPages(*pr); });
    });
    setUpPreview(dlg);
    Dialogs::instance().showModal(dlg);
}

QString PagedReport::writePdf(const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(path, file.errorString());
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(frame().title);
        pdf.setCreator(QStringLiteral("fsm"));
        pdf.setResolution(300);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        if (renderPages(pdf) == 0)
            file.cancelWriting();
    }
    if (!file.commit())
        return QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(path, file.errorString());
    return {};
}

} // namespace fsm
