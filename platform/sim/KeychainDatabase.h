#pragma once
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A thin RAII layer over one keychain's SQLite file. A process keeps each store it uses open
// (Store) and works on it in short transactions, holding no lock in between, so the app and the
// `security` tool (another process) always see each other's changes: SQLite notices another
// process's commit at the start of the next read, and its file locking orders the writers.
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

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without commit(). Inside a transaction that
// is already open (a KeychainWriteScope) it is a savepoint of it: its commit keeps its changes
// for the outer commit, and leaving it without commit undoes only its own changes.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

private:
    Database& db_;
    bool nested_;
    bool done_ = false;
};

// The store of one keychain file, open for the life of the process. Opening a store (the file,
// its schema) costs far more than a statement, and a keychain search may touch it once per item.
class Store {
public:
    // The open store of the file; opened when first asked for, and again when the file was removed
    // or replaced since (an emptied keychain, another machine folder). nullptr when the file does
    // not exist and may not be created here, or does not open.
    static std::shared_ptr<Store> get(const std::string& file, bool create);

    // One thread at a time works on a store, for a whole unit of work (a statement, a transaction,
    // a write scope): hold this while using database(). The same thread may take it again.
    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock<std::recursive_mutex>(mutex_); }
    Database& database() { return db_; }

    Store(Database db, dev_t device, ino_t inode) : db_(std::move(db)), device_(device), inode_(inode) {}

private:
    bool isFile(const struct stat& info) const { return info.st_dev == device_ && info.st_ino == inode_; }

    std::recursive_mutex mutex_;
    Database db_;
    // The file the store has open: while it is open its inode cannot be reused, so another file at
    // the path has other numbers.
    dev_t device_;
    ino_t inode_;
};

}  // namespace simmac::keychain
