/*
 * Finds the help page that belongs to a screen and shows it in one reused window. The page map is
 * read from the ":/help" resource folders on first use and kept from then on. F1 reaches
 * ShowHelpFor through an application-wide event filter; frontOf settles which widget is meant,
 * HelpContextOf climbs its parents for a context and a screen code, and ShowHelp opens the page
 * with that code as the anchor. A QPointer holds the window, so it is built again if its owner
 * took it along when destroyed.
 */
#include "platform/services/help.h"

#include "platform/services/errors.h"
#include "platform/widgets/basescreens.h"

#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace fsm {

namespace {

struct HelpMap {
    QList<QPair<int, QUrl>> pages;
    QUrl index;
};

const HelpMap &helpMap()
{
    static const HelpMap map = [] {
        HelpMap m;
        QDirIterator modules(QStringLiteral(":/help"), QDir::Dirs | QDir::NoDotAndDotDot);
        QStringList folders;
        while (modules.hasNext())
            folders << modules.next();
        // Sorting fixes which index page is taken and which module wins when two map the same
        // context, as HelpPage returns the first match.
        folders.sort();
        for (const QString &folder : std::as_const(folders)) {
            if (m.index.isEmpty() && QFile::exists(folder + QStringLiteral("/index.html")))
                m.index = QUrl(QStringLiteral("qrc") + folder + QStringLiteral("/index.html"));
            QFile f(folder + QStringLiteral("/contextos.txt"));
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
                // "12300100|elaboracao.html" gives the context 12300100 and its page. Blank lines
                // and lines without a number or a page are skipped.
                const QString code = line.section(QLatin1Char('|'), 0, 0).trimmed();
                const QString page = line.section(QLatin1Char('|'), 1).trimmed();
                bool ok = false;
                const int context = code.toInt(&ok);
                if (ok && !page.isEmpty())
                    m.pages.append({context, QUrl(QStringLiteral("qrc") + folder + QLatin1Char('/') + page)});
            }
        }
        return m;
    }();
    return map;
}

// The help window: a browser over the pages, its links followed inside it.
class HelpWindow : public QDialog {
public:
    explicit HelpWindow(QWidget *parent) : QDialog(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("frmAjuda"));
        setWindowTitle(QStringLiteral("Ajuda"));
        setModal(false);
        browser = new QTextBrowser(this);
        browser->setObjectName(QStringLiteral("txbAjuda"));
        browser->setOpenLinks(true);
        browser->setOpenExternalLinks(false);
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(browser);
        // beside the screens rather than over them, its frame inside the work area
        if (const QScreen *sc = screen() ? screen() : QGuiApplication::primaryScreen()) {
            const QRect room = sc->availableGeometry();
            // A work area of 1920 by 1040 allows the full 900 by 760, while one of 1200 by 800
            // limits the window to 800 by 680.
            const QSize size = QSize(900, 760).boundedTo(QSize(room.width() * 2 / 3, room.height() - 120));
            resize(size);
            move(room.right() - size.width() - 24, room.top() + 60);
        } else {
            resize(900, 700);
        }
        connect(browser, &QTextBrowser::sourceChanged, this, [this] {
            const QString title = browser->documentTitle();
            setWindowTitle(title.isEmpty() ? QStringLiteral("Ajuda") : QStringLiteral("Ajuda — %1").arg(title));
        });
    }
    QTextBrowser *browser;
};

QPointer<HelpWindow> &window()
{
    static QPointer<HelpWindow> w;
    return w;
}

// A widget inside the active sub-window is returned unchanged, so the search starts at the widget
// itself. The main window, or a widget outside that sub-window such as its menu bar, is replaced
// by the active screen.
const QWidget *frontOf(const QWidget *w)
{
    // the main window stands for the window active in its MDI area
    if (auto *main = qobject_cast<const QMainWindow *>(w ? w->window() : nullptr)) {
        if (auto *area = qobject_cast<QMdiArea *>(main->centralWidget()))
            if (QMdiSubWindow *sub = area->activeSubWindow())
                if (!w || w == main || !sub->isAncestorOf(w))
                    return sub->widget();
    }
    return w;
}

class HelpKey : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Qt also delivers key presses to window objects that are not widgets; those pass through,
        // and the key is handled when it reaches the widget.
        if (e->type() != QEvent::KeyPress || !o->isWidgetType())
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        // The keypad flag is ignored, but F1 with Shift, Ctrl or Alt is left to others.
        if (k->key() != Qt::Key_F1 || (k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (w->window()->objectName() == QLatin1String("frmAjuda"))
            return false;
        runEvent([w] { ShowHelpFor(w); });
        // Consumes the key even when runEvent caught an error, so it does not travel on to the
        // parent widgets and trigger the help again.
        return true;
    }
};

} // namespace

void InstallHelpKey()
{
    static HelpKey *filter = nullptr;
    // A call made before the application object exists leaves the pointer null, so a later call
    // can still install the filter.
    if (!filter && qApp) {
        filter = new HelpKey(qApp);
        qApp->installEventFilter(filter);
    }
}

QUrl HelpPage(int context)
{
    for (const auto &p : helpMap().pages)
        if (p.first == context)
            return p.second;
    return {};
}

QList<QPair<int, QUrl>> HelpContexts()
{
    return helpMap().pages;
}

QUrl HelpIndex()
{
    return helpMap().index;
}

int HelpContextOf(const QWidget *w, QString *screenCode)
{
    // parentWidget also leads from a dialog to the window that opened it, so a dialog without a
    // context of its own takes its opener's. A context of 0 counts as none and the climb goes on.
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *s = qobject_cast<const TScreenBase *>(p); s && s->helpContext() != 0) {
            if (screenCode)
                *screenCode = s->screenCode();
            return s->helpContext();
        }
        const QVariant c = p->property("helpContext");
        if (c.isValid() && c.toInt() != 0) {
            if (screenCode)
                *screenCode = p->property("screenCode").toString();
            return c.toInt();
        }
    }
    return 0;
}

void ShowHelp(int context, const QString &anchor)
{
    QUrl page = HelpPage(context);
    if (page.isEmpty())
        page = HelpIndex();
    else if (!anchor.isEmpty())
        page.setFragment(anchor);
    // a modal screen blocks every window but its own: the help opens as one of them
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    // With the help window itself active, its parent is taken, since a window cannot become its
    // own parent.
    if (owner && owner->objectName() == QLatin1String("frmAjuda"))
        owner = owner->parentWidget();
    QPointer<HelpWindow> &w = window();
    if (w && w->parentWidget() != owner) {
        w->hide();
        // The existing window moves to the new owner; the Qt::Window flag keeps it a separate
        // window instead of embedding it there.
        w->setParent(owner, Qt::Window);
    }
    if (!w)
        w = new HelpWindow(owner);
    // Closing only hides the window, so the next call can reuse it.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->browser->setSource(page);
    w->show();
    w->raise();
    w->activateWindow();
}

void ShowHelpFor(const QWidget *w)
{
    QString code;
    const int context = HelpContextOf(frontOf(w), &code);
    ShowHelp(context, code);
}

QTextBrowser *helpBrowser()
{
    return window() ? window()->browser : nullptr;
}

} // namespace fsm
