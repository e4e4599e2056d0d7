#pragma once
// The schema as numbered migrations, run at start, one transaction each; the version
// reached is kept in SCHEMA_VERSION.

namespace fsm::server {

class Db;

int schemaVersion(Db &db);        // 0 for an empty database
int latestSchemaVersion();
// Brings the schema up to date (or, for tests of a migration, up to version upTo); throws DbError.
void runMigrations(Db &db, int upTo = -1);

} // namespace fsm::server
