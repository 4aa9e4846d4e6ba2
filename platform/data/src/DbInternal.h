// Inside the data-access library only: the Qt SQL objects behind a
// connection and the conversions between stored and field values.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Dialect.h"
#include "marquill/data/DataSet.h"
#include "marquill/data/DbConnection.h"
#include "marquill/data/QtText.h"

namespace marquill::platform {

std::string ToUtf8(std::u16string_view text);

class TRowReader;

struct TDbConnectionImpl {
  TDbSetting setting;
  QString connectionName;
  QSqlDatabase db;
  int busyTimeoutMs = 0;
  // The journal mode a SQLite file had before this session made it WAL;
  // empty when it was WAL already (or on PostgreSQL).
  QString journalModeBefore;
  // Taken by the cursors on a SQLite file for each use of the connection,
  // as some of them read ahead on threads of their own.
  std::mutex cursorTurns;
  // The readers whose statement has run and not yet finished, finished
  // before a transaction ends (runningLock guards the list).
  std::mutex runningLock;
  std::vector<TRowReader*> running;

  void Started(TRowReader* reader);
  void Finished(TRowReader* reader);
  // The engine library's own connection behind Qt's driver, when the
  // driver's handle is of `typeName` ("sqlite3*", "pg_conn*"); else null.
  void* NativeHandle(const char* typeName) const;

  TDbEngine engine() const { return setting.engine; }
  const TDbDialect& dialect() const { return TDbDialect::Of(setting.engine); }
  // The stored form of a value for a field type (money as ten-thousandths
  // in SQLite and as a decimal text for PostgreSQL's numeric, dates as
  // 'YYYY-MM-DD HH:MM:SS').
  QVariant Encode(const TVariant& value, std::optional<TFieldType> type = std::nullopt) const;
  // A stored value read back as the field's type; raises EDatabaseError.
  TVariant Decode(const QVariant& stored, const TField& field) const;
  // The driver's value as it came (ExecSQL, SelectRows).
  static TVariant DecodeRaw(const QVariant& stored);
  // Raises EDatabaseError (EDatabaseBusy for a locked SQLite file) with
  // the context and the driver's message.
  [[noreturn]] void Throw(const std::string& context, const QSqlError& error) const;
  // The same for a message and the engine's own error code (-1 for none).
  [[noreturn]] void Throw(const std::string& context, std::string text, int nativeCode) const;
  void Prepare(QSqlQuery& query, const std::string& context, const QString& sql) const;
  // Binds values by position to a prepared statement and runs it.
  void Execute(QSqlQuery& query, const std::string& context,
               const std::vector<QVariant>& values) const;
  // Runs a statement without values.
  void ExecDirect(QSqlQuery& query, const std::string& context, const QString& sql) const;
  // The same for a statement that reads or writes nothing yet but needs SQLite's shared
  // lock: writers of other programs that commit one after another can hold it off for
  // longer than one busy wait, so it is tried again for up to `kWaitOutWritersMs` in all.
  void ExecWaitingOutWriters(QSqlQuery& query, const std::string& context,
                             const QString& sql) const;
  static constexpr int kWaitOutWritersMs = 60000;
};

}  // namespace marquill::platform
