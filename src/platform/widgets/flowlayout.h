#pragma once
// A layout for a row of buttons that may not fit its window: the items go left to right at
// their own width and a new row starts where the next one would not fit, so no button is
// squeezed below its text. An expanding spacer takes what is left of its row, so the items
// after it keep to the right edge (a screen's Fechar).
//
//   auto *flow = TFlowLayout::replace(panMenu);   // takes over the panel's row layout
//   flow->insertWidget(flow->indexOf(sbtProcurar) + 1, extraButton);

#include <QLayout>
#include <QList>

namespace fsm {

class TFlowLayout : public QLayout {
public:
    explicit TFlowLayout(QWidget *parent = nullptr);
    ~TFlowLayout() override;

    // Puts a flow layout in place of `panel`'s layout, with its items, margins and spacing.
    static TFlowLayout *replace(QWidget *panel);

    void insertWidget(int index, QWidget *w);

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;      // all items in one row
    QSize minimumSize() const override;   // the widest item
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool place) const;   // the height the items take in rect
    int gap() const;
    QList<QLayoutItem *> m_items;
};

} // namespace fsm
