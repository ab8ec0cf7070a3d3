/*
 * Keeps keychain items in an SQLite file and shares one open store per path within the process.
 * Store::get finds or opens the store, and Database::open creates the file when asked and applies
 * the schema. Statement wraps a prepared query: bind the parameters, then step through rows or run
 * it once. Transaction groups writes and undoes them unless commit is reached. Most SQL errors are
 * thrown as runtime_error, while run returns a code and open returns nullopt.
 */
#include "KeychainDatabase.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <stdexcept>

namespace simmac::keychain {

namespace {

// One transaction: a new store is written (and synced) once, not once per table.
constexpr const char* kSchema = R"SQL(
BEGIN;
CREATE TABLE IF NOT EXISTS certificates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    der BLOB NOT NULL,
    sha1 TEXT NOT NULL UNIQUE,
    public_key_hash BLOB NOT NULL,
    subject_summary TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS private_keys (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    label BLOB NOT NULL,
    der BLOB NOT NULL,
    key_size INTEGER NOT NULL,
    public_key_hash BLOB NOT NULL UNIQUE,
    permanent INTEGER NOT NULL,
    sensitive INTEGER NOT NULL,
    extractable INTEGER NOT NULL,
    access_descriptor TEXT NOT NULL,
    trusted_applications TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS generic_passwords (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    service TEXT NOT NULL,
    account TEXT NOT NULL,
    label TEXT NOT NULL,
    description TEXT NOT NULL,
    secret BLOB NOT NULL,
    access_descriptor TEXT NOT NULL,
    trusted_applications TEXT NOT NULL,
    UNIQUE (service, account)
);
CREATE TABLE IF NOT EXISTS identity_preferences (
    service TEXT PRIMARY KEY,
    certificate_sha1 TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS trust_settings (
    certificate_sha1 TEXT NOT NULL,
    domain TEXT NOT NULL,
    result TEXT NOT NULL,
    policies TEXT NOT NULL,
    PRIMARY KEY (certificate_sha1, domain)
);
COMMIT;
)SQL";

}  // namespace

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("keychain store: ") + sqlite3_errmsg(db));
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's string may be destroyed before
    // the statement is stepped.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, const Bytes& blob) {
    // A zero-length blob must still be a blob, not NULL.
    static const unsigned char empty = 0;
    sqlite3_bind_blob(stmt_, index, blob.empty() ? &empty : blob.data(), static_cast<int>(blob.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
}

// Returns true while a row is ready to read and false at the end. Anything else throws, including
// a lock that outlasts the busy timeout.
bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("keychain store: ") + sqlite3_errmsg(db_));
}

// For statements that yield no rows. It returns the extended code instead of throwing, so a caller
// can tell, say, a UNIQUE violation from other failures.
int Statement::run() {
    return sqlite3_step(stmt_) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db_);
}

std::string Statement::text(int column) const {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    // The size is asked for after the text pointer, because fetching the text may convert the
    // value and change its byte count.
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

Bytes Statement::blob(int column) const {
    const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both become empty
    // here; isNull tells them apart.
    return p ? Bytes(p, p + n) : Bytes();
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::optional<Database> Database::open(const std::string& file, bool create) {
    std::error_code ec;
    bool existed = std::filesystem::exists(file, ec);
    if (!existed && !create) return std::nullopt;
    // An error here is not checked, since a missing folder makes the open below fail anyway.
    if (!existed) std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        return std::nullopt;
    }
    // The store holds secrets: only its owner may read it.
    if (!existed) ::chmod(file.c_str(), 0600);
    // Waits up to 10 seconds for another connection's lock. It is set before the schema runs,
    // because that can already meet a lock.
    sqlite3_busy_timeout(db, 10000);
    // From here the wrapper owns the handle, so a schema failure closes it on return and abandons
    // the unfinished transaction.
    Database database(db);
    try {
        database.exec(kSchema);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return database;
}

Database::~Database() {
    if (db_) sqlite3_close(db_);
}

void Database::exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        throw std::runtime_error("keychain store: " + text);
    }
}

Transaction::Transaction(Database& db) : db_(db), nested_(sqlite3_get_autocommit(db.handle()) == 0) {
    // SQLite cannot nest BEGIN, so an inner transaction becomes a savepoint. The outermost one
    // takes the write lock at once, rather than failing later when a read has to turn into a
    // write.
    db_.exec(nested_ ? "SAVEPOINT keychain_step" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so RELEASE
            // must follow. Reused names are fine: SQLite picks the most recent match. Errors are
            // swallowed because an exception leaving a destructor would end the process.
            db_.exec(nested_ ? "ROLLBACK TO keychain_step; RELEASE keychain_step" : "ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    db_.exec(nested_ ? "RELEASE keychain_step" : "COMMIT");
    // Set only after the SQL succeeded; if exec throws, the destructor still rolls back.
    done_ = true;
}

namespace {

std::mutex gStoresMutex;
std::map<std::string, std::shared_ptr<Store>> gStores;

}  // namespace

std::shared_ptr<Store> Store::get(const std::string& file, bool create) {
    // Held through the open as well, so two threads asking for the same path cannot both open it.
    std::lock_guard<std::mutex> guard(gStoresMutex);
    struct stat info {};
    bool exists = ::stat(file.c_str(), &info) == 0;
    auto cached = gStores.find(file);
    // A path alone is not enough: the file may have been deleted and recreated under the same
    // name, so the cached store must also match what is on disk now.
    if (cached != gStores.end() && exists && cached->second->isFile(info)) return cached->second;

    // A store whose file is gone or replaced is closed (once no call still works on it), here
    // and for every other path, so stores of removed machine folders do not pile up.
    for (auto it = gStores.begin(); it != gStores.end();) {
        struct stat other {};
        bool current = ::stat(it->first.c_str(), &other) == 0 && it->second->isFile(other);
        // erase returns the following iterator, which keeps the loop valid. Callers still holding
        // the shared_ptr keep their store alive.
        it = current ? std::next(it) : gStores.erase(it);
    }
    if (!exists && !create) return nullptr;
    std::optional<Database> db = Database::open(file, create);
    // Asked again because the first stat may have run before the file existed; the store has to
    // remember the device and inode of the file just opened.
    if (!db || ::stat(file.c_str(), &info) != 0) return nullptr;
    auto store = std::make_shared<Store>(std::move(*db), info.st_dev, info.st_ino);
    gStores[file] = store;
    return store;
}

}  // namespace simmac::keychain
