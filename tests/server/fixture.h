#pragma once
// A small hand-made data set for the server tests, and the databases they run on: a fresh
// SQLite file per test, and a fresh PostgreSQL schema per test when FSM_TEST_PG is set.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace fsm::server { class Server; class Db; }

namespace fixture {

inline const QString kPassword = QStringLiteral("senha-de-teste-1");

// A database URL for one test: "sqlite:<tmp>/n.sqlite" or the PostgreSQL URL with a new
// empty schema on its search path.
class TestDatabase {
public:
    explicit TestDatabase(bool postgres);
    ~TestDatabase();
    QString url() const { return m_url; }
private:
    bool m_pg;
    QString m_url, m_schema;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QString pgBaseUrl();           // FSM_TEST_PG, or empty
QString passwordHash();        // of kPassword, computed once

// Fills the schema with the fixture (see fixture.cpp for the numbers the tests rely on).
void load(fsm::server::Db &db);

} // namespace fixture
