// One CSV file for the master-data import, on the small test data set: the CSV reader, the
// header's columns, every value's reading and the per-row checks and writes all see the
// input, in a transaction rolled back after each run. The first byte picks the table.
#include "admin/masterdata.h"
#include "server/fixture.h"
#include "server/migrations.h"
#include "server/storage.h"

#include <QCoreApplication>
#include <cstdint>
#include <memory>

namespace {
struct State {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<fixture::TestDatabase> db;
    std::unique_ptr<fsm::server::Storage> storage;
    QStringList tables;
};
State *state = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_csv";
    static char *argv[] = {name, nullptr};
    state = new State;
    state->app = std::make_unique<QCoreApplication>(argc, argv);
    state->db = std::make_unique<fixture::TestDatabase>(false);
    state->storage = std::make_unique<fsm::server::Storage>(state->db->url());
    fsm::server::runMigrations(state->storage->db());
    fixture::load(state->storage->db());
    state->tables = fsm::admin::importTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString table = state->tables.at(data[0] % state->tables.size());
    const QByteArray csv(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    fsm::server::Db &db = state->storage->db();
    fsm::server::Transaction tx(db);
    fsm::admin::importCsv(db, table, csv);
    tx.rollback();
    return 0;
}
