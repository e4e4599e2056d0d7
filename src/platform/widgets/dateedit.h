#pragma once
// TDateEditPlus: a date field typed as dd/MM/yyyy that may be empty, with the weekday's
// name beside it, optional up/down buttons that move by one month and a calendar pop-up.

#include "platform/widgets/controlevents.h"

#include <QColor>
#include <QDate>
#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QCalendarWidget;
class QKeyEvent;

namespace fsm {

class TDateEditPlus : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate)
    Q_PROPERTY(bool showWeekday READ showWeekday WRITE setShowWeekday)
    Q_PROPERTY(bool showUpDown READ showUpDown WRITE setShowUpDown)
    Q_PROPERTY(bool readOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QColor validColor READ validColor WRITE setValidColor)
public:
    explicit TDateEditPlus(QWidget *parent = nullptr);

    QDate date() const;                // null when empty or not a valid date
    void setDate(const QDate &d);      // a null date empties the field
    bool isEmpty() const;
    QString text() const;              // "dd/MM/yyyy", or "" when empty
    void setText(const QString &t);
    void clear() { setDate(QDate()); }
    bool isValid() const { return isEmpty() || date().isValid(); }
    // Shows "Data inválida." with the focus on the field and aborts the running event when
    // the field holds something that is not a date; an empty field passes.
    void CheckValidDate();

    bool showWeekday() const { return m_showWeekday; }
    void setShowWeekday(bool on);
    bool showUpDown() const { return m_showUpDown; }
    void setShowUpDown(bool on);
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on);
    QColor validColor() const { return m_validColor; }
    void setValidColor(const QColor &c);   // text colour of a valid date (invalid = default)
    // Weekday names, Sunday first ("Domingo" … "Sábado").
    QStringList weekdayNames() const { return m_weekdays; }
    void setWeekdayNames(const QStringList &names);
    QString weekdayText() const;       // the name shown for the current date

    void stepMonths(int months);       // the up/down buttons
    void popupCalendar();
    QLineEdit *lineEdit() const { return m_edit; }

signals:
    void changed();
    FSM_FOCUS_KEY_SIGNALS
    void clicked();
    void doubleClicked();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void refresh();
    QLineEdit *m_edit;
    QLabel *m_weekday;
    QToolButton *m_up, *m_down, *m_calendar;
    bool m_showWeekday = true, m_showUpDown = false, m_readOnly = false;
    QColor m_validColor;
    QStringList m_weekdays;
};

} // namespace fsm
