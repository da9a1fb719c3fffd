/*
 * Wraps one SQLite connection so that Oracle-style SQL can run on it. The constructor opens the
 * file, registers the UPC collation and the TO_CHAR and NVL functions, and seeds a database that
 * has no tables. Query then prepares one statement, binds its parameters, steps through the rows
 * and converts each column to a Value. Empty text becomes null in both directions, in Bind and in
 * ColumnValue.
 */
#include "database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host_error.h"

namespace hostsim {
namespace {

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps the last digit, so "000" becomes "0" and not an empty text.
std::string_view StripZeros(std::string_view s) {
  while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
  return s;
}

int UpcCollation(void*, int na, const void* a, int nb, const void* b) {
  return CompareUpcText({static_cast<const char*>(a), static_cast<size_t>(na)},
                        {static_cast<const char*>(b), static_cast<size_t>(nb)});
}

void ToChar(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (argc < 1) return sqlite3_result_null(ctx);
  sqlite3_value* v = argv[0];
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: {
      const std::string text = std::to_string(sqlite3_value_int64(v));
      // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because the string is
      // destroyed on return.
      return sqlite3_result_text(ctx, text.c_str(), -1, SQLITE_TRANSIENT);
    }
    case SQLITE_FLOAT: {
      const std::string text = OracleNumberText(sqlite3_value_double(v));
      return sqlite3_result_text(ctx, text.c_str(), -1, SQLITE_TRANSIENT);
    }
    default:
      return sqlite3_result_value(ctx, v);
  }
}

// Oracle's NVL: the second value when the first is null.
void Nvl(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

Value ColumnValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return static_cast<int64_t>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, i);
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      // The size is asked for after the text, because sqlite3_column_text may convert the value
      // and the byte count must be that of the converted text.
      std::string s(text, static_cast<size_t>(sqlite3_column_bytes(st, i)));
      // Oracle keeps no empty texts: an empty text is null.
      if (s.empty()) return {};
      return s;
    }
  }
}

// Null and empty text are both bound as null, so a condition such as "NAME = ?1" matches no row
// for an empty parameter; IS is needed to find nulls.
void Bind(sqlite3_stmt* st, int index, const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) {
    sqlite3_bind_int64(st, index, *i);
  } else if (const auto* d = std::get_if<double>(&v)) {
    sqlite3_bind_double(st, index, *d);
  } else if (const auto* s = std::get_if<std::string>(&v); s != nullptr && !s->empty()) {
    sqlite3_bind_text(st, index, s->c_str(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_null(st, index);
  }
}

// Accepts what may follow a single statement: "SELECT 1; " passes, while a second statement or a
// comment after the semicolon does not.
bool OnlyBlanks(const char* p) {
  for (; p != nullptr && *p != '\0'; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
  }
  return true;
}

}  // namespace

// Whole numbers below 1e15 are printed as integers. Others are written with 15 decimals and then
// trimmed: 2.5 gives "2.500000000000000", then "2.5"; 0.25 ends as ".25" and -0.5 as "-.5".
std::string OracleNumberText(double value) {
  if (std::nearbyint(value) == value && std::fabs(value) < 1e15) {
    return std::to_string(static_cast<long long>(value));
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15f", value);
  std::string s(buf);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  return s;
}

int CompareUpcText(std::string_view a, std::string_view b) {
  if (AllDigits(a) && AllDigits(b)) {
    a = StripZeros(a);
    b = StripZeros(b);
    // Without leading zeros the longer digit string is the larger number: "00123" against "99"
    // compares three digits with two and gives 1. Equal lengths can be compared as text, so no UPC
    // is too long for an integer type.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  }
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError(kErrNotFound, "Cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

Database::Database(const std::string& path, const std::string& seed_sql) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
    // The message belongs to the handle and must be copied before closing it. The handle is closed
    // here because the destructor does not run when a constructor throws.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw HostError(kErrSql, "Cannot open database " + path + ": " + message);
  }
  // Comes before the seed script, so that the script can already use the collation and functions.
  InstallOracleDialect();
  const QueryResult tables = Query("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'");
  if (ToInt(tables.rows.at(0).at(0)) == 0 && !seed_sql.empty()) ExecScript(seed_sql);
}

Database::~Database() { sqlite3_close(db_); }

void Database::InstallOracleDialect() {
  sqlite3_create_collation(db_, "UPC_NUMERIC", SQLITE_UTF8, nullptr, &UpcCollation);
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // SQLite registers functions by argument count, hence one entry for each form of TO_CHAR.
  sqlite3_create_function(db_, "TO_CHAR", 1, flags, nullptr, &ToChar, nullptr, nullptr);
  sqlite3_create_function(db_, "TO_CHAR", 2, flags, nullptr, &ToChar, nullptr, nullptr);
  sqlite3_create_function(db_, "NVL", 2, flags, nullptr, &Nvl, nullptr, nullptr);
}

QueryResult Database::Query(const std::string& sql, const std::vector<Value>& params) {
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, &tail) != SQLITE_OK) {
    throw HostError(kErrSql, sqlite3_errmsg(db_));
  }
  // Owns the statement from here on, so the throws below still finalize it.
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(st, &sqlite3_finalize);
  if (st == nullptr) throw HostError(kErrSql, "Empty SQL statement");
  if (!OnlyBlanks(tail)) throw HostError(kErrSql, "Only one SQL statement can be executed");
  // SQLite numbers parameters from 1; those without a value in params stay null.
  for (size_t i = 0; i < params.size(); ++i) Bind(st, static_cast<int>(i + 1), params[i]);

  QueryResult result;
  const int n = sqlite3_column_count(st);
  for (int i = 0; i < n; ++i) result.columns.emplace_back(sqlite3_column_name(st, i));
  int rc = 0;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<Value> row;
    row.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) row.push_back(ColumnValue(st, i));
    result.rows.push_back(std::move(row));
  }
  // An error while stepping discards the rows read so far. A statement that returns no rows
  // reaches SQLITE_DONE on its first step.
  if (rc != SQLITE_DONE) throw HostError(kErrSql, sqlite3_errmsg(db_));
  return result;
}

// Runs several statements, without parameters and ignoring result rows. Unless the script opens a
// transaction, statements before a failing one remain in effect.
void Database::ExecScript(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error != nullptr ? error : "unknown error";
    sqlite3_free(error);
    throw HostError(kErrSql, message);
  }
}

// Both values change with later writes on this connection, so read them right after the statement
// concerned.
int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::Changes() const { return sqlite3_changes(db_); }

}  // namespace hostsim
