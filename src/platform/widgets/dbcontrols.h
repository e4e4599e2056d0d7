#pragma once
// Data-bound controls over a DataSource: the navigator (first, prior, next, last) and the
// data-bound text that shows one field of the current row.

#include "platform/widgets/datasource.h"

#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QToolButton;

namespace fsm {


class TDBNavigator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList hints READ hints WRITE setHints)
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast };
    Q_ENUM(Button)

    explicit TDBNavigator(QWidget *parent = nullptr);
    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *s);
    QStringList hints() const { return m_hints; }
    void setHints(const QStringList &hints);   // first, prior, next, last
    QToolButton *button(Button b) const { return m_buttons[b]; }
    void move(Button b);                       // what a click on the button does

signals:
    void clicked(fsm::TDBNavigator::Button b); // after the move

private:
    void refresh();
    QPointer<DataSource> m_source;
    QToolButton *m_buttons[4];
    QStringList m_hints;
    QList<QMetaObject::Connection> m_conns;
};

class TDBText : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString dataField READ dataField WRITE setDataField)
public:
    explicit TDBText(QWidget *parent = nullptr);
    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *s);
    QString dataField() const { return m_field; }
    void setDataField(const QString &f);
private:
    void refresh();
    QPointer<DataSource> m_source;
    QString m_field;
    QList<QMetaObject::Connection> m_conns;
};

} // namespace fsm
