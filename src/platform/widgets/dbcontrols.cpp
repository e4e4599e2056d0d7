/*
 * Keeps navigation buttons and a text label in step with the current row of a data source. Both
 * controls connect their refresh() to four signals of the source through followSource(), and
 * refresh() reads everything anew from the dataset. A click goes through move() to the dataset's
 * cursor, and the signals that follow bring the controls up to date.
 */
#include "platform/widgets/dbcontrols.h"

#include "platform/widgets/datasource.h"
#include "platform/services/errors.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace fsm {

namespace {

// Points a data-bound control's refresh at a data source's changes (cursor, data, state,
// data set), dropping the connections to the one it followed before.
template <typename Control>
void followSource(Control *c, QList<QMetaObject::Connection> &conns, DataSource *s, void (Control::*refresh)())
{
    for (auto &conn : conns)
        QObject::disconnect(conn);
    conns.clear();
    if (!s)
        return;
    // The four signals take no arguments and so share one pointer type, which is what lets them
    // stand in one list.
    for (auto sig : {&DataSource::scrolled, &DataSource::dataChanged, &DataSource::stateChanged,
                     &DataSource::dataSetChanged})
        conns << QObject::connect(s, sig, c, refresh);
}

} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    const QStyle::StandardPixmap icons[4] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                             QStyle::SP_MediaSeekForward, QStyle::SP_MediaSkipForward};
    const char *names[4] = {"nbFirst", "nbPrior", "nbNext", "nbLast"};
    // The index is cast to Button on a click, so the order of icons, names and hints must follow
    // the enum.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(names[i]));
        b->setIcon(style()->standardIcon(icons[i]));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(i == nbPrior || i == nbNext);
        row->addWidget(b);
        m_buttons[i] = b;
        connect(b, &QToolButton::clicked, this, [this, i] { runEvent([&] { move(Button(i)); }); });
    }
    setHints({QStringLiteral("Primeiro registro"), QStringLiteral("Registro anterior"),
              QStringLiteral("Próximo registro"), QStringLiteral("Último registro")});
    refresh();
}

void TDBNavigator::setHints(const QStringList &hints)
{
    m_hints = hints;
    for (int i = 0; i < 4; ++i)
        m_buttons[i]->setToolTip(hints.value(i));
}

void TDBNavigator::setDataSource(DataSource *s)
{
    m_source = s;
    followSource(this, m_conns, s, &TDBNavigator::refresh);
    refresh();
}

void TDBNavigator::move(Button b)
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    if (!ds || !ds->active())
        return;
    switch (b) {
    case nbFirst: ds->first(); break;
    case nbPrior: ds->prior(); break;
    case nbNext: ds->next(); break;
    case nbLast: ds->last(); break;
    }
    // Called directly as well, so that the buttons are right before clicked() goes out, which also
    // happens when the cursor had nowhere to go.
    refresh();
    emit clicked(b);
}

void TDBNavigator::refresh()
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    const bool on = ds && ds->active() && !ds->isEmpty() && isEnabled();
    // recNo() is compared as counted from 0: with three rows the last is 2, so at 2 Next and Last
    // go off while First and Prior stay on. Without rows both numbers are -1 and all four go off.
    const int pos = on ? ds->recNo() : -1;
    const int last = on ? ds->recordCount() - 1 : -1;
    m_buttons[nbFirst]->setEnabled(on && pos > 0);
    m_buttons[nbPrior]->setEnabled(on && pos > 0);
    m_buttons[nbNext]->setEnabled(on && pos < last);
    m_buttons[nbLast]->setEnabled(on && pos < last);
}

TDBText::TDBText(QWidget *parent) : QLabel(parent)
{
}

void TDBText::setDataSource(DataSource *s)
{
    m_source = s;
    followSource(this, m_conns, s, &TDBText::refresh);
    refresh();
}

void TDBText::setDataField(const QString &f)
{
    m_field = f;
    refresh();
}

void TDBText::refresh()
{
    DataSet *ds = m_source ? m_source->dataSet() : nullptr;
    // A missing source, a closed or empty dataset or an unknown field shows blank text, and
    // displayText() is not asked for a field the dataset lacks.
    if (!ds || !ds->active() || ds->isEmpty() || m_field.isEmpty() || ds->fieldIndex(m_field) < 0) {
        setText(QString());
        return;
    }
    setText(ds->displayText(m_field));
}

} // namespace fsm
