// A second program on the same SQLite file, for the tests of two processes.
//   db_peer FILE insert NAME     posts one record through a table and exits
//   db_peer FILE hold MS NAME    takes the write lock, inserts NAME, prints
//                                "locked", keeps the lock MS milliseconds, commits
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "marquill/data/DataSet.h"
#include "marquill/platform/Text.h"

using namespace marquill::platform;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: db_peer FILE insert NAME | FILE hold MS NAME\n");
    return 2;
  }
  try {
    TDbConnection conn;
    conn.SetConnectionString(Utf8ToUtf16(argv[1]));
    conn.Open();
    std::string command = argv[2];
    if (command == "insert") {
      TDbTable table(u"品目");
      table.SetConnection(&conn);
      table.SetTableName(u"品目");
      table.AddField(u"番号", TFieldType::ftAutoInc);
      TField& name = table.AddField(u"名前", TFieldType::ftWideString, 10);
      table.Open();
      table.Append();
      name.SetAsString(Utf8ToUtf16(argv[3]));
      table.Post();
    } else if (command == "hold" && argc >= 5) {
      conn.BeginTrans();
      conn.ExecSQL(u"INSERT INTO 品目 (名前) VALUES (?)", {TVariant(Utf8ToUtf16(argv[4]))});
      std::printf("locked\n");
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
      conn.CommitTrans();
    } else {
      std::fprintf(stderr, "db_peer: unknown command\n");
      return 2;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "db_peer: %s\n", e.what());
    return 1;
  }
  return 0;
}
