// The host's database: SQLite made to answer the module's Oracle-dialect queries as the host's
// Oracle database would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "value.h"

struct sqlite3;

namespace hostsim {

struct QueryResult {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;
};

class Database {
 public:
  // Opens (or creates) the file at path, ":memory:" for a private one. A database without tables
  // is filled from the seed script first.
  Database(const std::string& path, const std::string& seed_sql);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one statement; params bind to ?1, ?2, ... Throws HostError(kErrSql) with SQLite's text.
  QueryResult Query(const std::string& sql, const std::vector<Value>& params = {});
  void ExecScript(const std::string& sql);
  int64_t LastInsertId() const;
  int Changes() const;

 private:
  void InstallOracleDialect();

  sqlite3* db_ = nullptr;
};

// Oracle's TO_CHAR of a number: no exponent, no trailing zeros, no zero before the point.
std::string OracleNumberText(double value);
// Oracle compares a text UPC with a numeric literal as numbers; digit strings are therefore
// compared ignoring their leading zeros. Other texts compare as they are.
int CompareUpcText(std::string_view a, std::string_view b);

std::string ReadTextFile(const std::string& path);

}  // namespace hostsim
