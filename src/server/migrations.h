#pragma once
// The schema as numbered migrations, run at start, one transaction each; the version
// reached is kept in SCHEMA_VERSION.

namespace fsm::server {

class Db;

int schemaVersion(Db &db);        // 0 for an empty database
int latestSchemaVersion();
void runMigrations(Db &db);       // brings the schema up to date; throws DbError

} // namespace fsm::server
