/*
 * Watches one dataset at a time as its observer and turns each callback into a signal that carries
 * neither dataset nor row, so listeners read the current values back through dataSet(). Attaching
 * another dataset emits all signals but scrolled, after the pointer has changed.
 */
#include "platform/widgets/datasource.h"

namespace fsm {

DataSource::DataSource(QObject *parent, DataSet *dataSet) : QObject(parent)
{
    setDataSet(dataSet);
}

DataSource::~DataSource()
{
    if (m_dataSet)
        m_dataSet->removeObserver(this);
}

void DataSource::setDataSet(DataSet *ds)
{
    if (ds == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->removeObserver(this);
    m_dataSet = ds;
    if (m_dataSet)
        m_dataSet->addObserver(this);
    emit dataSetChanged();
    emit stateChanged();
    emit dataChanged();
}

DataSet::State DataSource::state() const
{
    return m_dataSet ? m_dataSet->state() : DataSet::State::Inactive;
}

void DataSource::dataSetReset(DataSet &)
{
    emit dataChanged();
}

void DataSource::dataSetRowChanged(DataSet &, int)
{
    emit dataChanged();
}

void DataSource::dataSetScrolled(DataSet &)
{
    emit scrolled();
}

void DataSource::dataSetStateChanged(DataSet &)
{
    emit stateChanged();
}

void DataSource::dataSetDestroyed(DataSet &)
{
    // Cleared before the signals, so their listeners already read a null dataset and Inactive.
    m_dataSet = nullptr;
    emit dataSetChanged();
    emit stateChanged();
}

} // namespace fsm
