#pragma once
// DataSource: what binds views to a DataSet (dts… components). It follows the dataset
// and passes its state changes, data changes and cursor moves on as signals.

#include "core/dataset.h"

#include <QObject>

namespace fsm {

class DataSource : public QObject, private DataSet::Observer {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr, DataSet *dataSet = nullptr);
    ~DataSource() override;

    DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(DataSet *ds);
    // The dataset's state (Inactive when there is no dataset).
    DataSet::State state() const;

signals:
    void stateChanged();     // the dataset's state changed (or another dataset was attached)
    void dataChanged();      // content or values changed
    void scrolled();         // the cursor moved
    void dataSetChanged();   // another dataset was attached

private:
    void dataSetReset(DataSet &) override;
    void dataSetRowChanged(DataSet &, int) override;
    void dataSetScrolled(DataSet &) override;
    void dataSetStateChanged(DataSet &) override;
    void dataSetDestroyed(DataSet &) override;
    DataSet *m_dataSet = nullptr;
};

} // namespace fsm
