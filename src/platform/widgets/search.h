#pragma once
// The search button and the search dialogs over a dataset:
//  - TfrmPesquisa: the list of the dataset's visible fields with their labels, a type-ahead
//    filter above it (rows whose texts contain what was typed), Enter or a double-click
//    chooses, Esc cancels; in list mode each row has a check box. It is shown through
//    Dialogs::instance().showModal, so tests drive it by a script.
//  - TBtnPesquisa: the button beside an edit (btp…): beforeSearch, the dialog, the dataset
//    left on the chosen row, afterSearch.
//  - Pesquisar / PesquisaLista: the same dialog called directly.
// A title may carry the empty-list text after a bar: "Filial|Não há filial cadastrada.".

#include "platform/widgets/controls.h"

#include "platform/widgets/datasource.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLineEdit;
class QLabel;
class QStandardItemModel;
class QTableView;

namespace fsm {

class DataSet;

class TfrmPesquisa : public QDialog {
    Q_OBJECT
public:
    TfrmPesquisa(const DataSet &ds, const QString &title, bool multiSelect, QWidget *parent = nullptr);
    ~TfrmPesquisa() override;

    QLineEdit *edtPesquisa;
    QTableView *grdPesquisa;

    void setFilterText(const QString &text);   // what typing into edtPesquisa does
    int visibleCount() const;                   // rows the filter leaves
    int chosenRow() const;                      // dataset position of the current row, -1 none
    void setCurrentDataSetRow(int pos);
    QList<int> checkedRows() const;             // dataset positions, in list order
    void setChecked(int pos, bool on);          // by dataset position
    void setAllChecked(bool on);
    bool isMultiSelect() const { return m_multi; }
    void choose();                              // Enter: accepts when a row is current

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void moveCurrent(int delta);
    QStandardItemModel *m_model;
    QLabel *m_count;
    bool m_multi;
};

class TBtnPesquisa : public TButtonFlat {
    Q_OBJECT
    Q_PROPERTY(QString Title READ title WRITE setTitle)
    Q_PROPERTY(QString EmptyText READ emptyText WRITE setEmptyText)
public:
    explicit TBtnPesquisa(QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    QString emptyText() const { return m_empty; }
    void setEmptyText(const QString &t) { m_empty = t; }
    DataSource *dataSource() const { return m_source; }
    void setDataSource(DataSource *s) { m_source = s; }
    QWidget *edit() const { return m_edit; }
    void setEdit(QWidget *e) { m_edit = e; }

    // Run before the list opens (an abort there opens no list) and after a row was chosen
    // (the dataset stands on it). Without afterSearch the chosen row's first visible field
    // goes into the associated edit.
    std::function<void()> beforeSearch;
    std::function<void()> afterSearch;

    // What a click does; answers whether a row was chosen. Errors and aborts go to the caller.
    bool Execute();

signals:
    void searched(bool chosen);
private:
    QString m_title, m_empty;
    QPointer<DataSource> m_source;
    QPointer<QWidget> m_edit;
};

// The choice list over a data source: answers whether a row was chosen, and leaves the
// dataset on it. firstColumnOnly: the type-ahead looks at the first column only;
// showEmpty: an empty list shows its empty-list text (else it just answers false).
bool Pesquisar(DataSource *source, const QString &titleAndEmpty, bool firstColumnOnly = false, bool showEmpty = true);
bool Pesquisar(DataSet &ds, const QString &titleAndEmpty, bool firstColumnOnly = false, bool showEmpty = true);

// The multi-select list: the codes of keyField of the checked rows, as "_0001_0002_" (""
// when confirmed with none checked) into result; answers false and leaves result alone when
// cancelled or empty. allChecked: every row starts checked.
bool PesquisaLista(DataSource *source, const QString &keyField, const QString &titleAndEmpty, bool allChecked,
                   QString &result);
bool PesquisaLista(DataSet &ds, const QString &keyField, const QString &titleAndEmpty, bool allChecked,
                   QString &result);

} // namespace fsm
