#pragma once
// Deterministic demo and benchmark data, with the fixed codes the tests, scripts and the
// README rely on (cycle 00001 of 28 days with patterns 00001 and 00004, branches 0001-0006,
// operators DIETISTA and NUTRI0002; in the large set cycle 00001 with pattern 00001).

#include <QDate>
#include <QString>

namespace fsm::server {

class Db;

enum class DemoSize { Demo, Large };

struct DemoOptions {
    DemoSize size = DemoSize::Demo;
    quint32 seed = 20261218;
    QString password;             // the demo operators' password (FSM_DEMO_PASSWORD)
    QDate today = QDate::currentDate();   // dated menus are made for the two months before it
};

bool databaseIsEmpty(Db &db);     // no operator and no cycle yet
// Loads the data set in one transaction; the schema must exist. Throws on failure.
void loadDemoData(Db &db, const DemoOptions &options);

} // namespace fsm::server
