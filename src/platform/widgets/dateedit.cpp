/*
 * Builds a composite date field around a masked line edit, whose text is the one place the date is
 * kept. date(), isEmpty() and the weekday label are derived from that text, and the buttons, the
 * keys and the calendar write to it through setDate(). A single textChanged handler then refreshes
 * label and colour and emits changed(). The inner edit holds the focus, and an event filter on it
 * reports focus, keys and clicks as this widget's own.
 */
#include "platform/widgets/dateedit.h"

#include "platform/widgets/controlevents.h"
#include "platform/services/errors.h"

#include "core/weekdays.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace fsm {

namespace {
const QString kFormat = QStringLiteral("dd/MM/yyyy");
}

TDateEditPlus::TDateEditPlus(QWidget *parent)
    : QWidget(parent),
      m_edit(new QLineEdit(this)),
      m_weekday(new QLabel(this)),
      m_up(new QToolButton(this)),
      m_down(new QToolButton(this)),
      m_calendar(new QToolButton(this)),
      m_weekdays(fsm::weekdayNames())  // the namespace's table, not the member of the same name
{
    m_edit->setObjectName(QStringLiteral("edit"));
    // A 9 position may stay blank, so the mask lets a half-typed date stand; when cleared, the
    // edit's text() is just the two slashes, which isEmpty() removes.
    m_edit->setInputMask(QStringLiteral("99/99/9999; "));
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 16);
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    setFocusPolicy(Qt::StrongFocus);

    auto *updown = new QVBoxLayout;
    updown->setContentsMargins(0, 0, 0, 0);
    updown->setSpacing(0);
    for (QToolButton *b : {m_up, m_down}) {
        // A click must not take the focus from the edit, or it would count as leaving the field.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        updown->addWidget(b);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setToolTip(QStringLiteral("Próximo mês"));
    m_down->setToolTip(QStringLiteral("Mês anterior"));
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setFocusPolicy(Qt::NoFocus);
    m_calendar->setText(QStringLiteral("…"));
    m_calendar->setToolTip(QStringLiteral("Calendário"));
    m_weekday->setMinimumWidth(m_weekday->fontMetrics().horizontalAdvance(QStringLiteral("Sábado  ")));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_edit);
    row->addLayout(updown);
    row->addWidget(m_calendar);
    row->addWidget(m_weekday);
    row->addStretch(1);

    connect(m_up, &QToolButton::clicked, this, [this] { runEvent([this] { stepMonths(1); }); });
    connect(m_down, &QToolButton::clicked, this, [this] { runEvent([this] { stepMonths(-1); }); });
    connect(m_calendar, &QToolButton::clicked, this, [this] { runEvent([this] { popupCalendar(); }); });
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        refresh();
        emit changed();
    });
    setShowUpDown(false);
    refresh();
}

QDate TDateEditPlus::date() const
{
    if (isEmpty())
        return {};
    // 31/02/2024 fits the pattern but is no day, so it gives an invalid date and isValid() answers
    // false.
    return QDate::fromString(m_edit->text(), kFormat);
}

void TDateEditPlus::setDate(const QDate &d)
{
    m_edit->setText(d.isValid() ? d.toString(kFormat) : QString());
}

bool TDateEditPlus::isEmpty() const
{
    QString t = m_edit->text();
    t.remove(QLatin1Char('/'));
    return t.trimmed().isEmpty();
}

QString TDateEditPlus::text() const
{
    // displayText() keeps the blanks in place, so a half-typed date keeps its digits in their
    // positions, where QLineEdit::text() would close the gaps.
    return isEmpty() ? QString() : m_edit->displayText();
}

void TDateEditPlus::setText(const QString &t)
{
    m_edit->setText(t);
}

void TDateEditPlus::CheckValidDate()
{
    if (isValid())
        return;
    // The focus moves before MensErro, which aborts the running event, so nothing placed after it
    // can be relied on to run.
    m_edit->setFocus();
    MensErro(QStringLiteral("Data inválida: %1. Informe a data no formato dd/mm/aaaa.").arg(text().trimmed()), true);
}

void TDateEditPlus::setShowWeekday(bool on)
{
    m_showWeekday = on;
    m_weekday->setVisible(on);
}

void TDateEditPlus::setShowUpDown(bool on)
{
    m_showUpDown = on;
    m_up->setVisible(on);
    m_down->setVisible(on);
}

void TDateEditPlus::setReadOnly(bool on)
{
    // Text can still be set by code; stepMonths() and popupCalendar() test the flag themselves
    // because the keys reach them without the buttons.
    m_readOnly = on;
    m_edit->setReadOnly(on);
    m_up->setEnabled(!on);
    m_down->setEnabled(!on);
    m_calendar->setEnabled(!on);
}

void TDateEditPlus::setValidColor(const QColor &c)
{
    m_validColor = c;
    refresh();
}

void TDateEditPlus::setWeekdayNames(const QStringList &names)
{
    // A list without exactly seven names is ignored, since weekdayText() picks by day number and
    // would show a wrong or empty name.
    if (names.size() == 7)
        m_weekdays = names;
    refresh();
}

QString TDateEditPlus::weekdayText() const
{
    const QDate d = date();
    if (!d.isValid())
        return {};
    // Sunday's 7 becomes 0, the first name, and Saturday's 6 stays 6, the last.
    return m_weekdays.value(d.dayOfWeek() % 7);  // Qt: Monday 1 … Sunday 7
}

void TDateEditPlus::stepMonths(int months)
{
    if (m_readOnly || !isEnabled())
        return;
    // An empty or invalid field steps from today. addMonths() cuts the day to the month's length:
    // 31/01/2024 plus one gives 29/02/2024, and one back from there gives 29/01/2024.
    const QDate d = date().isValid() ? date() : QDate::currentDate();
    setDate(d.addMonths(months));
}

void TDateEditPlus::popupCalendar()
{
    if (m_readOnly || !isEnabled())
        return;
    auto *frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::Box);
    auto *cal = new QCalendarWidget(frame);
    cal->setObjectName(QStringLiteral("calendarPopup"));
    cal->setGridVisible(true);
    cal->setSelectedDate(date().isValid() ? date() : QDate::currentDate());
    auto *lay = new QVBoxLayout(frame);
    lay->setContentsMargins(1, 1, 1, 1);
    lay->addWidget(cal);
    // activated covers Enter and a double click, clicked the single click. The frame is the
    // context object, so both connections end with it.
    connect(cal, &QCalendarWidget::activated, frame, [this, frame](QDate d) {
        setDate(d);
        frame->close();
        m_edit->setFocus(Qt::PopupFocusReason);
    });
    connect(cal, &QCalendarWidget::clicked, frame, [this, frame](QDate d) {
        setDate(d);
        frame->close();
        m_edit->setFocus(Qt::PopupFocusReason);
    });
    frame->adjustSize();
    frame->move(mapToGlobal(QPoint(0, height())));
    frame->show();
    cal->setFocus();
}

void TDateEditPlus::refresh()
{
    m_weekday->setText(weekdayText());
    QPalette p = m_edit->palette();
    // An empty or invalid date falls back to this widget's own text colour, so the valid colour
    // disappears while a date is being retyped.
    const QColor text = (m_validColor.isValid() && date().isValid()) ? m_validColor
                                                                     : palette().color(QPalette::Text);
    p.setColor(QPalette::Text, text);
    m_edit->setPalette(p);
}

void TDateEditPlus::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::PaletteChange) {
        // The screen's required-field colour reaches the inner edit.
        QPalette p = m_edit->palette();
        p.setColor(QPalette::Base, palette().color(QPalette::Base));
        m_edit->setPalette(p);
        refresh();
    }
}

bool TDateEditPlus::eventFilter(QObject *o, QEvent *e)
{
    if (o != m_edit)
        return QWidget::eventFilter(o, e);
    switch (e->type()) {
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(e);
        // The key signals come first, so a handler can consume Up, Down or F4 before they act
        // here.
        if (dispatchKeyEvents(this, k))
            return true;
        if (k->modifiers() == Qt::NoModifier && m_showUpDown && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            runEvent([&] { stepMonths(k->key() == Qt::Key_Up ? 1 : -1); });
            return true;
        }
        if ((k->key() == Qt::Key_Down && k->modifiers() == Qt::AltModifier) || k->key() == Qt::Key_F4) {
            runEvent([this] { popupCalendar(); });
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // An empty field is typed from its first position, wherever it was clicked.
        if (isEmpty())
            QTimer::singleShot(0, m_edit, [this] {
                // Delayed until the click has placed its own cursor; by then a key may have filled
                // the field, hence the second test.
                if (isEmpty())
                    m_edit->setCursorPosition(0);
            });
        emitEntered(this, static_cast<QFocusEvent *>(e), m_edit);
        break;
    case QEvent::FocusOut:
        emitExited(this, static_cast<QFocusEvent *>(e), m_edit);
        break;
    case QEvent::MouseButtonRelease:
        emit clicked();
        break;
    case QEvent::MouseButtonDblClick:
        emit doubleClicked();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(o, e);
}

} // namespace fsm
