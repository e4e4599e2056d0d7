#pragma once
// Buttons, check boxes, radio buttons, groups and the page control of the module's screens.
// Thin subclasses of the Qt widgets that add the module's events (controlevents.h); the
// click signals are Qt's own (QAbstractButton::clicked).

#include "platform/widgets/controlevents.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>

class QButtonGroup;
class QGridLayout;

namespace fsm {

// TButtonFlat: the flat tool button of the menu panels and search fields.
class TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget *parent = nullptr);
signals:
    void doubleClicked();
protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override;
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget *parent = nullptr);
signals:
    void changed();   // checked state changed (also by code)
    FSM_FOCUS_KEY_SIGNALS
protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget *parent = nullptr);
signals:
    void changed();
    FSM_FOCUS_KEY_SIGNALS
protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
};

// TGroupBox: a group whose entered/exited signals tell when the focus comes into or leaves
// the group as a whole.
class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    explicit TGroupBox(QWidget *parent = nullptr);
signals:
    void entered();
    void exited();
private:
    void focusChanged(QWidget *old, QWidget *now);
};

// TRadioGroup: a group of radio buttons made from a list of items; itemIndex is the
// checked one (-1: none).
class TRadioGroup : public TGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)
    Q_PROPERTY(int columns READ columns WRITE setColumns)
public:
    explicit TRadioGroup(QWidget *parent = nullptr);
    QStringList items() const { return m_items; }
    void setItems(const QStringList &items);
    int itemIndex() const;
    void setItemIndex(int i);
    int columns() const { return m_columns; }
    void setColumns(int c);
    QRadioButton *button(int i) const;
signals:
    void changed();   // itemIndex changed (also by code)
    void clicked();   // the user chose an item
private:
    void rebuild();
    QStringList m_items;
    int m_columns = 1;
    QButtonGroup *m_group;
    QGridLayout *m_layout;
};

// TPageControl: tabs that can be disabled, the active page by widget or index.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget *parent = nullptr);
    QWidget *activePage() const { return currentWidget(); }
    void setActivePage(QWidget *page);
    int activePageIndex() const { return currentIndex(); }
    void setActivePageIndex(int i) { setCurrentIndex(i); }
    void setPageEnabled(QWidget *page, bool on);
    bool isPageEnabled(QWidget *page) const;
    void setPageVisible(QWidget *page, bool on);
signals:
    void changed();   // the active page changed
};

} // namespace fsm
