#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A thin RAII layer over one keychain's SQLite file. Every keychain call opens the file, works
// inside one transaction and closes it again, so the app and the `security` tool (another
// process) always see each other's changes; SQLite's file locking orders them.
namespace simmac::keychain {

using Bytes = std::vector<unsigned char>;

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const std::string& text);
    Statement& bind(int index, const Bytes& blob);
    Statement& bind(int index, std::int64_t value);
    Statement& bindNull(int index);

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows; the SQLite result code.
    int run();

    std::string text(int column) const;
    Bytes blob(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    // Opens (and when asked creates, mode 0600) the store, with its schema.
    static std::optional<Database> open(const std::string& file, bool create);
    Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
    Database& operator=(Database&&) = delete;
    ~Database();

    sqlite3* handle() const { return db_; }
    void exec(const char* sql);
    std::int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    int changes() const { return sqlite3_changes(db_); }

private:
    explicit Database(sqlite3* db) : db_(db) {}
    sqlite3* db_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without commit().
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& db_;
    bool done_ = false;
};

}  // namespace simmac::keychain
