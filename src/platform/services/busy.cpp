/*
 * Shows one small wait window with a wait cursor while long work blocks the event loop, and takes
 * both away again. The window, the widget active before it and the cursor flag are function-local
 * statics shared by the show and hide functions. Showing builds the window on first use, sets its
 * text, pushes the cursor and paints at once; hiding keeps the window for the next call. The plain
 * cursor functions push and pop Qt's override-cursor stack without touching that flag.
 */
#include "platform/services/busy.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace fsm {

namespace {

class BusyWindow : public QFrame {
public:
    BusyWindow()
        : QFrame(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    {
        setObjectName(QStringLiteral("frmShowAvi"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFrameShape(QFrame::Box);
        setLineWidth(1);
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(18, 14, 18, 14);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("lblAvi"));
        m_label->setAlignment(Qt::AlignCenter);
        QFont f = m_label->font();
        f.setPointSizeF(f.pointSizeF() * 1.1);
        m_label->setFont(f);
        auto *bar = new QProgressBar(this);
        // A range of 0 to 0 makes the bar run continuously, as the length of the work is unknown.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(10);
        lay->addWidget(m_label);
        lay->addWidget(bar);
        setMinimumWidth(280);
    }
    void setText(const QString &t)
    {
        m_label->setText(t);
        // The resize comes before the centring, which is computed from the window's own size; a
        // new, longer text would otherwise sit off centre.
        adjustSize();
        QWidget *anchor = QApplication::activeWindow();
        const QRect r = anchor ? anchor->frameGeometry()
                               : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
        if (r.isValid())
            move(r.center() - rect().center());
    }
    QString text() const { return m_label->text(); }
private:
    QLabel *m_label;
};

// The QPointer turns null if the window is destroyed, so the next show builds a new one instead of
// using a dead pointer.
QPointer<BusyWindow> &window()
{
    static QPointer<BusyWindow> w;
    return w;
}

// The window that was active when the indicator appeared. Where the window system
// activates every window shown (offscreen, window managers that ignore the no-focus hint)
// the indicator takes the activation, and the screen gets it back when it hides.
QPointer<QWidget> &activeBefore()
{
    static QPointer<QWidget> w;
    return w;
}

// True while the indicator's own wait cursor is on Qt's stack: repeated shows push it once, and
// DeactiveShowAvi pops it once.
bool &cursorSet()
{
    static bool on = false;
    return on;
}

QString defaultText(int kind)
{
    return kind == 6 ? QStringLiteral("Carregando...") : QStringLiteral("Aguarde...");
}

// False with no application object or with one that is not a QApplication; widgets and cursors
// cannot be used then.
bool haveGui()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

void ActiveShowAvi(int kind, const QString &text)
{
    if (!haveGui())
        return;
    if (!window())
        window() = new BusyWindow;
    window()->setText(text.isEmpty() ? defaultText(kind) : text);
    if (!cursorSet()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet() = true;
    }
    if (!window()->isVisible()) {
        // Read before show(), which may itself move the activation to the indicator.
        activeBefore() = QApplication::activeWindow();
        window()->show();
        window()->raise();
    }
    // The work that follows blocks the event loop: paint the window now.
    window()->repaint();
    // Lets pending window-system events through but holds back clicks and keys, so no user action
    // starts in the middle of the work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void DeactiveShowAvi()
{
    if (window() && window()->isVisible()) {
        window()->hide();
        QWidget *before = activeBefore();
        activeBefore() = nullptr;
        // The earlier window may have been closed or hidden during the work, and it may already be
        // active again; neither case needs an activation.
        if (before && before->isVisible() && QApplication::activeWindow() != before) {
            before->activateWindow();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    if (cursorSet()) {
        QApplication::restoreOverrideCursor();
        cursorSet() = false;
    }
}

bool isShowAviActive()
{
    return window() && window()->isVisible();
}

QString showAviText()
{
    return window() ? window()->text() : QString();
}

BusyCursor::BusyCursor()
{
    if (haveGui())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    if (haveGui())
        QApplication::restoreOverrideCursor();
}

void SetBusyCursor()
{
    if (haveGui())
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Pops one level: two SetBusyCursor calls need two RestoreCursor calls.
void RestoreCursor()
{
    if (haveGui() && QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace fsm
