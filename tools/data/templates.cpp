#include "tools/data/templates.h"

#include "tools/data/sqlite_output.h"

namespace zanvo::data {

void writeCustomTemplate(const std::string& path) {
  SqliteOutput db(path);
  // The settings program creates the same schema with these statements.
  db.exec(
      "CREATE TABLE IF NOT EXISTS CodeTable (\"Code\" VARCHAR NOT NULL ,\"Table\" VARCHAR NOT NULL , "
      "\"Weight\" INTEGER NOT NULL DEFAULT 0,\"isContact\" integer not null default 0);\n"
      "CREATE INDEX IF NOT EXISTS CodeTable_index ON CodeTable (\"Code\" ASC, \"Weight\" ASC);");
  db.finish(1);
}

void writeCodeTableTemplate(const std::string& path) {
  SqliteOutput db(path);
  db.exec("CREATE TABLE \"CodeTable\" (\"Code\" TEXT NOT NULL, \"Table\" TEXT NOT NULL, "
          "\"Weight\" INTEGER NOT NULL DEFAULT 0)");
  db.finish();
}

void writeAssistTemplate(const std::string& path) {
  SqliteOutput db(path);
  db.exec("CREATE TABLE \"CodeTable\" (\"Code\" TEXT NOT NULL, \"Table\" TEXT NOT NULL, "
          "\"Weight\" INTEGER NOT NULL DEFAULT 0)");
  db.exec("CREATE TABLE \"TableCode\" (\"Table\" TEXT NOT NULL, \"Code\" TEXT NOT NULL, "
          "\"Weight\" INTEGER NOT NULL DEFAULT 0)");
  db.exec("CREATE INDEX \"CodeTable_index\" ON \"CodeTable\" (\"Code\")");
  db.exec("CREATE INDEX \"TableCode_index\" ON \"TableCode\" (\"Table\")");
  db.finish();
}

}  // namespace zanvo::data
