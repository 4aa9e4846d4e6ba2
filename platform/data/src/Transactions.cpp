// TDbConnection: transactions and read snapshots, held to what the engine itself reports.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

#include "DbInternal.h"
#include "RowReader.h"
#include "marquill/data/DbConnection.h"
#include "marquill/platform/Text.h"

namespace marquill::platform {

namespace {

using TEngineState = TDbDialect::TEngineState;

TDbFailureReporter& FailureReporter() {
  static TDbFailureReporter reporter;
  return reporter;
}

// How a message names the engine's state.
const char* Described(TEngineState state) {
  switch (state) {
    case TEngineState::esIdle:
      return "out of any transaction";
    case TEngineState::esInTransaction:
      return "inside a transaction";
    case TEngineState::esAborted:
      return "inside a transaction that failed and must be rolled back";
    case TEngineState::esBusy:
      return "still running a statement";
    case TEngineState::esUnknown:
      break;
  }
  return "in a state that cannot be asked (the connection to the database may be lost)";
}

}  // namespace

TDbFailureReporter SetDbFailureReporter(TDbFailureReporter reporter) {
  TDbFailureReporter previous = std::move(FailureReporter());
  FailureReporter() = std::move(reporter);
  return previous;
}

void ReportDbFailure(const std::string& message) {
  if (FailureReporter()) {
    FailureReporter()(message);
    return;
  }
  std::fprintf(stderr, "marquill: %s\n", message.c_str());
}

bool TDbConnection::EngineInTransaction() const {
  CheckConnected("EngineInTransaction");
  return impl_->dialect().TransactionState(*impl_) != TEngineState::esIdle;
}

void TDbConnection::CheckUsable(const std::string& operation) const {
  if (!broken_.empty()) {
    throw EDatabaseError(operation + ": " + broken_ +
                         "; nothing is read or written on this connection until it is reopened");
  }
}

void TDbConnection::CheckEngineAllowsWrite(const std::string& operation) const {
  CheckUsable(operation);
  const TDbDialect& d = impl_->dialect();
  const TEngineState state = d.TransactionState(*impl_);
  const bool expected = inTransaction_ || snapshotOpen_;
  if (!expected && state != TEngineState::esIdle) {
    // Begun by a statement of its own (not BeginTrans), or left behind by
    // something that failed: nobody would commit what is written now.
    throw EDatabaseError(operation + ": the database connection " + DisplayName() + " is " +
                         Described(state) +
                         " that this program did not open (begun by an SQL statement, or left by "
                         "a failure); nothing was written, as it would be lost when the connection "
                         "closes");
  }
  if (expected && state != TEngineState::esInTransaction) {
    throw EDatabaseError(operation +
                         ": the transaction begun by this program is gone: the "
                         "database connection is " +
                         Described(state) + "; roll it back and start again");
  }
  if (expected) return;
  // In autocommit a change is committed when the last statement that writes
  // on the connection ends, not when its own does.
  const std::vector<std::string> running = d.RunningWriters(*impl_);
  if (!running.empty()) {
    throw EDatabaseError(operation +
                         ": a statement that writes is still running on the database "
                         "connection (" +
                         EscapeForMessage(running.front()) +
                         "); a change written now would not be saved until it ends");
  }
}

void TDbConnection::CheckWritable(const std::string& operation) const {
  if (readOnly_) {
    throw EDatabaseError(operation + ": the database " + DisplayName() + " is open read-only");
  }
  if (InReadSnapshot()) {
    throw EDatabaseError(operation +
                         ": the data is being read as one snapshot; try again when that has "
                         "finished");
  }
  if (impl_) CheckEngineAllowsWrite(operation);
}

void TDbConnection::CheckCommitted(const std::string& operation) {
  if (!impl_ || inTransaction_) return;
  const TDbDialect& d = impl_->dialect();
  const TEngineState state = d.TransactionState(*impl_);
  if (state == TEngineState::esIdle) {
    const std::vector<std::string> running = d.RunningWriters(*impl_);
    if (running.empty()) return;
    broken_ =
        "the change was written, but a statement that writes, still running on the database "
        "connection (" +
        EscapeForMessage(running.front()) + "), keeps it from being committed";
  } else {
    broken_ = "the change was written, but the database connection is " +
              std::string(Described(state)) + " instead of having committed it";
  }
  throw EDatabaseError(operation + ": " + broken_);
}

void TDbConnection::SendEnd(const char* context, const char* statement) {
  if (endFault_) {
    if (std::optional<std::string> refusal = endFault_(statement)) {
      throw EDatabaseError(std::string(context) + ": " + *refusal);
    }
  }
  QSqlQuery q(impl_->db);
  impl_->ExecDirect(q, context, QString::fromLatin1(statement));
}

void TDbConnection::FinishRunning() {
  // Cursors reading ahead on threads of their own take turns on the
  // connection; their readers are cut between two batches.
  const std::unique_lock<std::mutex> turn(impl_->cursorTurns);
  std::vector<TRowReader*> running;
  {
    const std::lock_guard<std::mutex> hold(impl_->runningLock);
    running = impl_->running;
  }
  for (TRowReader* reader : running) {
    try {
      reader->Cut();
    } catch (const EDatabaseError&) {
      // A reader that cannot be closed (a PostgreSQL cursor in a failed
      // transaction) ends with the transaction.
    }
    impl_->Finished(reader);
  }
}

void TDbConnection::BeginTrans() {
  CheckConnected("BeginTrans");
  if (inTransaction_) throw EDatabaseError("BeginTrans: a transaction is already running");
  CheckWritable("BeginTrans");
  QSqlQuery q(impl_->db);
  impl_->ExecDirect(q, "BeginTrans", impl_->dialect().BeginTransaction());
  inTransaction_ = true;
}

void TDbConnection::CommitTrans() {
  CheckConnected("CommitTrans");
  if (!inTransaction_) throw EDatabaseError("CommitTrans: no transaction is running");
  CheckUsable("CommitTrans");
  const TDbDialect& d = impl_->dialect();
  const TEngineState before = d.TransactionState(*impl_);
  if (before == TEngineState::esIdle) {
    // The engine rolled it back itself (SQLite does so after some errors):
    // what was written in it is not stored.
    inTransaction_ = false;
    throw EDatabaseError(
        "CommitTrans: the database ended the transaction before it was "
        "committed; nothing of it is saved");
  }
  if (before == TEngineState::esAborted) {
    // PostgreSQL would take the COMMIT as a ROLLBACK and report success.
    throw EDatabaseError(
        "CommitTrans: a statement of the transaction failed, so it cannot be "
        "committed; nothing of it is saved");
  }
  FinishRunning();
  // A failed COMMIT leaves the transaction to RollbackTrans.
  SendEnd("CommitTrans", "COMMIT");
  const TEngineState after = d.TransactionState(*impl_);
  if (after != TEngineState::esIdle) {
    throw EDatabaseError(std::string("CommitTrans: COMMIT ran, but the database connection is ") +
                         Described(after));
  }
  inTransaction_ = false;
}

void TDbConnection::RollbackTrans() {
  CheckConnected("RollbackTrans");
  if (!inTransaction_) throw EDatabaseError("RollbackTrans: no transaction is running");
  const TDbDialect& d = impl_->dialect();
  FinishRunning();
  std::string failure;
  try {
    SendEnd("RollbackTrans", "ROLLBACK");
  } catch (const EDatabaseError& e) {
    failure = e.what();
  }
  const TEngineState after = d.TransactionState(*impl_);
  if (after == TEngineState::esIdle) {
    // Rolled back, by this ROLLBACK or by the engine before it.
    inTransaction_ = false;
    broken_.clear();
    return;
  }
  if (failure.empty()) {
    failure = std::string("RollbackTrans: ROLLBACK ran, but the database connection is ") +
              Described(after);
  }
  // What the transaction wrote is neither stored nor gone yet; a write now
  // would join it and be lost with it.
  broken_ = "a transaction could not be rolled back (" + failure + ")";
  throw EDatabaseError(failure +
                       "; the connection refuses every statement until it is recovered "
                       "or reopened");
}

void TDbConnection::Recover() {
  CheckConnected("Recover");
  if (InReadSnapshot()) throw EDatabaseError("Recover: a read snapshot is running");
  const TDbDialect& d = impl_->dialect();
  FinishRunning();
  if (d.TransactionState(*impl_) != TEngineState::esIdle) SendEnd("Recover", "ROLLBACK");
  const TEngineState after = d.TransactionState(*impl_);
  if (after != TEngineState::esIdle) {
    throw EDatabaseError(std::string("Recover: ROLLBACK ran, but the database connection is ") +
                         Described(after));
  }
  inTransaction_ = false;
  snapshotOpen_ = false;
  broken_.clear();
}

void TDbConnection::BeginReadSnapshot() {
  CheckConnected("BeginReadSnapshot");
  CheckUsable("BeginReadSnapshot");
  if (snapshotDepth_ > 0 || inTransaction_) {
    ++snapshotDepth_;
    return;
  }
  // The snapshot's transaction is the one the engine will be in; any other
  // would swallow it.
  const TEngineState state = impl_->dialect().TransactionState(*impl_);
  if (state != TEngineState::esIdle) {
    throw EDatabaseError("BeginReadSnapshot: the database connection " + DisplayName() + " is " +
                         Described(state) + " that this program did not open");
  }
  QSqlQuery q(impl_->db);
  // SQLite: a deferred transaction takes its snapshot at the first read
  // and, in WAL mode, never blocks a writer. PostgreSQL: one snapshot for
  // every statement of the transaction.
  impl_->ExecDirect(q, "BeginReadSnapshot", impl_->dialect().BeginReadSnapshot());
  ++snapshotDepth_;
  snapshotOpen_ = true;
  if (Engine() == TDbEngine::deSQLite) TakeSnapshotLock();
}

void TDbConnection::TakeSnapshotLock() {
  // In a rollback journal a reader needs the shared lock; nothing has been
  // read yet, so it is waited for rather than failing the reads (an export)
  // because others save.
  QSqlQuery q(impl_->db);
  try {
    impl_->ExecWaitingOutWriters(q, "BeginReadSnapshot",
                                 QStringLiteral("SELECT count(*) FROM sqlite_master"));
    q.finish();
  } catch (const EDatabaseError&) {
    q.finish();
    EndReadSnapshot();
    throw;
  }
}

void TDbConnection::EndReadSnapshot() {
  if (snapshotDepth_ == 0) return;  // closing the connection ended it
  if (snapshotDepth_ > 1 || !snapshotOpen_) {
    --snapshotDepth_;
    return;
  }
  const TDbDialect& d = impl_->dialect();
  // The reads are over whatever happens below: the scope that began the
  // snapshot has ended, and nothing may go on reading the old moment.
  snapshotDepth_ = 0;
  FinishRunning();
  std::string failure;
  try {
    SendEnd("EndReadSnapshot", "COMMIT");
  } catch (const EDatabaseError& e) {
    failure = e.what();
  }
  if (failure.empty() && d.TransactionState(*impl_) == TEngineState::esIdle) {
    snapshotOpen_ = false;
    return;
  }
  if (failure.empty()) {
    failure = std::string("EndReadSnapshot: COMMIT ran, but the database connection is ") +
              Described(d.TransactionState(*impl_));
  }
  // Nothing was written in a read snapshot, so rolling it back loses
  // nothing; staying in it would swallow every later write.
  std::string rollbackFailure;
  try {
    SendEnd("EndReadSnapshot", "ROLLBACK");
  } catch (const EDatabaseError& e) {
    rollbackFailure = e.what();
  }
  const TEngineState after = d.TransactionState(*impl_);
  if (after == TEngineState::esIdle) {
    snapshotOpen_ = false;
    throw EDatabaseError(failure + "; the read snapshot was rolled back instead, nothing is lost");
  }
  if (rollbackFailure.empty()) {
    rollbackFailure =
        std::string("ROLLBACK ran, but the database connection is ") + Described(after);
  }
  snapshotOpen_ = false;
  broken_ = "the transaction of a read snapshot could not be ended (" + failure + "; " +
            rollbackFailure + ")";
  throw EDatabaseError(failure + "; " + rollbackFailure +
                       "; the connection refuses every statement until it is recovered or "
                       "reopened");
}

TDbReadSnapshot::~TDbReadSnapshot() {
  if (connection_ == nullptr) return;
  try {
    connection_->EndReadSnapshot();
  } catch (const std::exception& e) {
    // The reads are done; what went wrong in ending them is told, and a
    // connection left inside the transaction refuses the next statement.
    ReportDbFailure(e.what());
  }
}

void TDbReadSnapshot::End() {
  TDbConnection* c = connection_;
  connection_ = nullptr;
  if (c != nullptr) c->EndReadSnapshot();
}

}  // namespace marquill::platform
