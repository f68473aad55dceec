// The writer thread of a conversion batch. The host's end of a stored client hands the
// client's rows (its log rows among them) to a queue; the writer thread takes them in
// order and writes each client in its savepoint, the log rows first, then commits as the
// batch does (at least once a second, or once the rows written reach the batch's commit
// size), so that the host converts the next client meanwhile.
//
// The connection is the writer's alone while it runs: everything else the host does on
// it (reads of the client tables and of the log, the log rows of blocks not stored, the
// batch's forced commit and its end) is an item of the same queue, done in order, so
// that it sees every client handed over before as written; the host waits for those
// that give it an answer. Only whether an account is used, asked for every client, is
// answered beside the writer: from the accounts of the clients handed over and not yet
// committed, then from a read-only connection of the host's own.
//
// A client is stored whole or not at all as before. A client whose own statements fail
// is rolled back alone, as without the thread, and the batch goes on: the host learns of
// it at its next CommitBatch (TakeFailedClient). A failure that costs the batch its open
// transaction (a commit, or a statement after which SQLite rolled the transaction back)
// loses every client not yet durable, those still queued and any handed over later too,
// and nothing more is written until the batch ends; the host learns of it from the
// counts it reads at its next CommitBatch (BatchLosses, PendingClients, DurableClients),
// as it learns of a failed commit.
//
// The queue holds a quarter of a megabyte of clients at most: the host waits for room,
// so that memory stays flat however fast it converts.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Database.h"
#include "LogSchema.h"

namespace kxwflat {
namespace {

// Items the queue holds at most, and the bytes of client rows in it at most (a larger
// client still goes in, alone): a commit's flush to the disk or a checkpoint keeps the
// writer thread for milliseconds, while the host converts on; what it converts meanwhile
// waits here, a quarter of a megabyte at most (about 75 typical clients), so that memory
// stays flat.
constexpr size_t kQueuedItems = 1024;
constexpr int64_t kQueuedBytes = int64_t{256} << 10;
// The writer thread is woken once this many items wait (or for an item the host waits
// for), else it looks at the queue this often: waking a thread for every client would
// cost the host more than the overlap gains.
constexpr size_t kWakeItems = 4;
constexpr auto kLookInterval = std::chrono::milliseconds(20);
// How long the host's reader waits for a lock (it needs one only while a checkpoint
// restarts the write-ahead log).
constexpr int kReaderBusyMs = 10000;
// The reader's page cache: the pages of the newest accounts it looks up, few, so that
// the reader adds little to the memory a conversion takes.
constexpr const char* kReaderCache = "PRAGMA cache_size = -256";

// Moves every client of from after those of to.
template <typename Clients>
void MoveAfter(Clients& from, Clients& to) {
  while (!from.empty()) {
    to.push_back(std::move(from.front()));
    from.pop_front();
  }
}

// Writes the log rows in order; false at the first that fails, *failedBlock its block.
bool InsertLogRows(StatementCache& cache, const std::vector<LogRow>& rows, int* failedBlock) {
  for (const LogRow& row : rows) {
    if (!InsertLogRow(cache, row.run, row.client)) return *failedBlock = row.client.block, false;
  }
  return true;
}

// The accounts of the rows, once for every row of the client directory and family file.
std::vector<int64_t> AccountsOf(const ClientRows& rows) {
  std::vector<int64_t> accounts;
  for (const auto& row : rows.directory) accounts.push_back(row.first);
  for (const ClientRows::Family& family : rows.families) accounts.push_back(family.account);
  return accounts;
}

}  // namespace

struct Database::WriterItem {
  enum class Kind {
    Client,  // the end of a client: rows (stored) or the rollback of its savepoint
    Log,     // log rows of blocks not stored, in the batch's transaction
    Use,     // the host's own use of the connection
    Commit,  // a commit of the batch (stored: forced)
    End,     // the end of the batch; the writer thread stops after it
    Quit     // the writer thread stops: what the batch did not commit is not committed
  };
  Kind kind = Kind::Client;
  ClientRows rows;
  bool stored = false;
  const std::function<void()>* use = nullptr;
  std::exception_ptr* thrown = nullptr;  // Use: where what it threw goes back to the host
  int64_t bytes = 0;
  std::vector<int64_t> accounts;  // AccountsOf(rows), taken once by the host
  bool* result = nullptr;         // where a waiting host takes the item's result
};

struct Database::Writer {
  std::mutex mutex;
  std::condition_variable work;  // the writer thread waits for an item
  std::condition_variable done;  // the host waits for room, or for its item done
  std::deque<WriterItem> queue;
  int64_t queuedBytes = 0;
  uint64_t handed = 0;    // items queued
  uint64_t finished = 0;  // items done
  // What the writer thread tells the host, published after every item: the batch's
  // counts (pending: stored clients written in the open transaction), the stored clients
  // taken from the queue, and the clients that failed alone, not yet told.
  WriterView published;
  long processed = 0;
  FailedClients failed;
  // The writer thread's own: clients that failed alone since the last publishing, clients taken
  // from the queue, and whether the batch was lost (nothing more is written).
  FailedClients failedHere;
  // Rows written, for the host to free (under mutex).
  std::vector<ClientRows> spent;
  // Accounts with rows in clients handed over and not yet committed (or rolled back),
  // how many rows each (under mutex): the host's reader cannot see those rows yet. The
  // writer's own list of those it took since the last commit.
  std::unordered_map<int64_t, int> handedAccounts;
  std::vector<int64_t> uncommitted;
  long taken = 0;
  bool lost = false;
  std::thread::id id;
  std::thread thread;
};

void Database::WriterStop::operator()(Writer* writer) const {
  if (writer->thread.joinable()) writer->thread.join();
  delete writer;
}

bool Database::StartWriter() {
  if (writer_ || dryRun_ || db_ == nullptr || !batch_.active || batch_.client) return false;
  std::unique_ptr<Writer, WriterStop> writer(new (std::nothrow) Writer);
  if (!writer) return false;
  writer->published = BatchView();
  host_ = HostClient{};
  handed_ = 0;
  view_ = writer->published;
  viewFailed_.clear();
  // A file's reader for the host's frequent question, whether an account is used, used
  // by the host's thread only.
  if (identity_.known &&
      OpenConnection(filePath_.c_str(), &reader_, SQLITE_OPEN_READONLY) == SQLITE_OK) {
    sqlite3_busy_timeout(reader_, kReaderBusyMs);
    readerStatements_ = std::make_unique<StatementCache>(reader_);
    readerStatements_->Exec(kReaderCache);
  } else {
    CloseReader();
  }
  writer_ = std::move(writer);
  try {
    writer_->thread = std::thread([this] { WriterLoop(); });
  } catch (...) {
    // No thread to be had (the system's limit): the batch goes on writing as before.
    writer_.reset();
    CloseReader();
    return false;
  }
  writer_->id = writer_->thread.get_id();
  return true;
}

void Database::StopWriter() {
  if (!writer_) return;
  WriterItem item;
  item.kind = WriterItem::Kind::Quit;
  Hand(std::move(item), true);
  writer_.reset();
  CloseReader();
}

bool Database::Hand(WriterItem item, bool wait) {
  Writer& w = *writer_;
  bool result = true;
  if (wait) item.result = &result;
  item.accounts = AccountsOf(item.rows);
  std::unique_lock<std::mutex> lock(w.mutex);
  w.done.wait(lock, [&] {
    return w.queue.empty() ||
           (w.queue.size() < kQueuedItems && w.queuedBytes + item.bytes <= kQueuedBytes);
  });
  for (int64_t account : item.accounts) ++w.handedAccounts[account];
  for (ClientRows& rows : w.spent) spare_.push_back(std::move(rows));
  w.spent.clear();
  w.queuedBytes += item.bytes;
  w.queue.push_back(std::move(item));
  const uint64_t mine = ++w.handed;
  if (wait || w.queue.size() >= kWakeItems || w.queuedBytes >= kQueuedBytes / 2)
    w.work.notify_one();
  if (wait) w.done.wait(lock, [&] { return w.finished >= mine; });
  return result;
}

void Database::WriterLoop() {
  Writer& w = *writer_;
  for (;;) {
    WriterItem item;
    {
      std::unique_lock<std::mutex> lock(w.mutex);
      while (w.queue.empty()) w.work.wait_for(lock, kLookInterval);
      item = std::move(w.queue.front());
      w.queue.pop_front();
      w.queuedBytes -= item.bytes;
    }
    w.done.notify_all();  // room in the queue
    const bool end = item.kind == WriterItem::Kind::End || item.kind == WriterItem::Kind::Quit;
    try {
      WriteItem(item);
    } catch (...) {
      // Memory ran out for the rows: what the batch holds is lost.
      if (item.result != nullptr) *item.result = false;
      LoseBatch("out of memory");
    }
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      PublishCounts();
      if (!item.rows.Empty() || !item.rows.log.empty()) w.spent.push_back(std::move(item.rows));
      ++w.finished;
    }
    w.done.notify_all();
    if (end) return;
  }
}

void Database::WriteItem(WriterItem& item) {
  Writer& w = *writer_;
  bool result = true;
  const int lossesBefore = batch_.losses;
  w.uncommitted.insert(w.uncommitted.end(), item.accounts.begin(), item.accounts.end());
  switch (item.kind) {
    case WriterItem::Kind::Client: {
      if (item.stored) ++w.taken;
      if (w.lost) break;  // lost with the batch
      writeFailure_.clear();
      bool opened = true;
      if (item.stored && (!item.rows.Empty() || !item.rows.log.empty())) {
        opened = EnsureClient();
        if (!opened) {
          writeFailure_ = item.rows.directory.empty()
                              ? "cannot store a client: "
                              : "cannot store client " +
                                    std::to_string(item.rows.directory.front().first) + ": ";
          writeFailure_ += LastFailure();
        }
        int failedBlock = 0;
        if (opened && !InsertLogRows(statements_, item.rows.log, &failedBlock)) {
          opened = false;
          writeFailure_ =
              "cannot record client block " + std::to_string(failedBlock) + ": " + LastFailure();
        }
        if (!opened) batch_.clientFailed = true;
      }
      const bool kept = EndClientWith(item.rows, item.stored);
      if (item.stored && !kept) {
        const std::string& why = writeFailure_.empty() ? error_ : writeFailure_;
        if (batch_.losses == lossesBefore) {
          // Its own rows failed and were rolled back, the batch goes on: the client is
          // counted with the others until the next commit, and told as failed.
          ++batch_.pending;
          w.failedHere.push_back({w.taken - 1, why});
        } else {
          LoseBatch(why);
        }
      }
      if (!w.lost) CommitOrLose(false, lossesBefore);
      break;
    }
    case WriterItem::Kind::Log: {
      if (w.lost) break;  // recorded again when the run ends
      std::string why;
      bool written = EnsureTransaction();
      if (written) {
        WriteScope unit(statements_, "conversion_log");
        written = unit.Started();
        int failedBlock = 0;
        if (written && !InsertLogRows(statements_, item.rows.log, &failedBlock)) {
          written = false;
          why = "cannot record client block " + std::to_string(failedBlock);
        }
        written = written && unit.Commit();
      }
      batch_.clientFailed = false;  // a failure here belongs to no client
      if (!written) CheckTransactionLost();
      if (!written && batch_.losses > lossesBefore) {
        if (why.empty()) why = "cannot record the blocks not stored";
        LoseBatch(why + ": " + LastFailure());
      } else {
        CommitOrLose(false, lossesBefore);
      }
      break;
    }
    case WriterItem::Kind::Use: {
      const bool failedBefore = batch_.clientFailed;
      try {
        (*item.use)();
      } catch (...) {
        *item.thrown = std::current_exception();
      }
      if (batch_.clientFailed && !failedBefore) {
        // A statement of the host's failed: it fails the host's current client (the
        // host waits meanwhile), not the writer's.
        host_.failed = true;
        host_.failure = LastFailure();
        if (!batch_.client) batch_.clientFailed = false;
      }
      break;
    }
    case WriterItem::Kind::Commit: result = CommitOrLose(item.stored, lossesBefore); break;
    case WriterItem::Kind::End: result = EndNow(); break;
    case WriterItem::Kind::Quit: break;
  }
  if (item.result != nullptr) *item.result = result;
}

void Database::LoseBatch(const std::string& why) {
  Writer& w = *writer_;
  const int lossesBefore = batch_.losses;
  if (batch_.transaction) {
    if (sqlite3_get_autocommit(db_) == 0) Exec("ROLLBACK");
    LoseTransaction();
  }
  // The clients taken since the last commit were lost, with those of a transaction
  // SQLite rolled back by itself (counted already) or of one that never opened.
  if (batch_.losses == lossesBefore && !w.lost) ++batch_.losses;
  if (!why.empty()) error_ = why;
  batch_.pending = 0;
  batch_.pendingBytes = 0;
  w.lost = true;
}

bool Database::CommitOrLose(bool force, int lossesBefore) {
  const bool committed = CommitNow(force);
  if (!committed || batch_.losses > lossesBefore) LoseBatch(error_);
  return committed;
}

void Database::PublishCounts() {
  Writer& w = *writer_;
  if (!batch_.transaction) {
    // Committed, or rolled back: what the host's reader sees now is the database.
    for (int64_t account : w.uncommitted) {
      auto found = w.handedAccounts.find(account);
      if (found != w.handedAccounts.end() && --found->second == 0) w.handedAccounts.erase(found);
    }
    w.uncommitted.clear();
  }
  w.published = BatchView();
  w.processed = w.taken;
  MoveAfter(w.failedHere, w.failed);
}

void Database::LookAtWriter() {
  Writer& w = *writer_;
  std::lock_guard<std::mutex> lock(w.mutex);
  view_ = w.published;
  // Handed over and not yet taken, and taken and written since the last commit.
  view_.pending += static_cast<int>(handed_ - w.processed);
  MoveAfter(w.failed, viewFailed_);
}

bool Database::AccountUsed(int64_t account, bool* used) {
  *used = false;
  if (writer_ && reader_ != nullptr) {
    {
      // Asked first: a client taken off this list was committed before, which the
      // reader's next read sees.
      std::lock_guard<std::mutex> lock(writer_->mutex);
      if (writer_->handedAccounts.count(account) != 0) return *used = true, true;
    }
    Statement asked(*readerStatements_, kAccountUsed);
    if (asked.Bind(1, account).Step() != SQLITE_ROW) {
      // As a failed read on the batch's connection does, it fails the current client.
      host_.failed = true;
      host_.failure = readerStatements_->LastFailure();
      return false;
    }
    *used = asked.Int(0) != 0;
    return true;
  }
  int rc = SQLITE_ERROR;
  OnConnection([&] {
    Statement asked(statements_, kAccountUsed);
    rc = asked.Bind(1, account).Step();
    *used = rc == SQLITE_ROW && asked.Int(0) != 0;
  });
  return rc == SQLITE_ROW;
}

void Database::CloseReader() {
  readerStatements_.reset();
  if (reader_ != nullptr) sqlite3_close(reader_);
  reader_ = nullptr;
}

bool Database::TakeFailedClient(long* number, std::string* why) {
  if (viewFailed_.empty()) return false;
  *number = viewFailed_.front().first;
  *why = std::move(viewFailed_.front().second);
  viewFailed_.pop_front();
  return true;
}

void Database::OnConnection(const std::function<void()>& use) {
  if (!writer_ || std::this_thread::get_id() == writer_->id) {
    use();
    return;
  }
  std::exception_ptr thrown;
  WriterItem item;
  item.kind = WriterItem::Kind::Use;
  item.use = &use;
  item.thrown = &thrown;
  Hand(std::move(item), true);
  if (thrown) std::rethrow_exception(thrown);
}

void Database::KeepLogRows(int64_t run, const std::vector<LoggedClient>& clients) {
  if (host_.open) {
    for (const LoggedClient& client : clients) rows_.log.push_back({run, client});
    return;
  }
  WriterItem item;
  item.kind = WriterItem::Kind::Log;
  for (const LoggedClient& client : clients) item.rows.log.push_back({run, client});
  item.bytes = item.rows.Bytes();
  Hand(std::move(item), false);
}

bool Database::EndClientHanded(bool stored) {
  const HostClient client = std::move(host_);
  host_ = HostClient{};
  if (!stored || client.failed) {
    // Rows the writer thread wrote before the client's end are rolled back there.
    if (client.written) {
      WriterItem item;
      item.kind = WriterItem::Kind::Client;
      Hand(std::move(item), false);
    }
    rows_.Clear();
    if (client.failed) view_.error = client.failure;
    return !stored;
  }
  WriterItem item;
  item.kind = WriterItem::Kind::Client;
  item.stored = true;
  item.rows = std::move(rows_);
  rows_ = ClientRows{};
  if (!spare_.empty()) {
    // Used again: its vectors keep their room.
    rows_ = std::move(spare_.back());
    spare_.pop_back();
    rows_.Clear();
  }
  spare_.clear();
  item.bytes = item.rows.Bytes();
  ++handed_;
  Hand(std::move(item), false);
  return true;
}

bool Database::CommitHanded(bool force) {
  if (host_.open) EndClient(false);
  const int lossesBefore = view_.losses;
  bool committed = true;
  if (force) {
    WriterItem item;
    item.kind = WriterItem::Kind::Commit;
    item.stored = true;
    committed = Hand(std::move(item), true);
  }
  LookAtWriter();
  return committed && view_.losses == lossesBefore;
}

bool Database::EndHanded() {
  if (host_.open) EndClient(false);
  WriterItem item;
  item.kind = WriterItem::Kind::End;
  const bool ended = Hand(std::move(item), true);
  LookAtWriter();
  // The writer thread has stopped: the batch's state is the host's again.
  writer_.reset();
  CloseReader();
  host_ = HostClient{};
  return ended;
}

}  // namespace kxwflat
