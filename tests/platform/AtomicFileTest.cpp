// The atomic file writer where the export command cannot show it: named
// temporaries and the signals that end their process, the sweep after a
// kill -9, a full disk, and the stream a spooling writer reads back.
#include "marquill/platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/WorkerThread.h"
#include "support/TestSupport.h"

namespace marquill::platform {
namespace {

namespace fs = std::filesystem;

std::string TestName() {
  return testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A child that starts writing `bytes` to `target` and stops, its temporary
// open, until a signal comes. Returns its pid once the temporary exists.
pid_t StartWriter(const std::string& target, std::size_t bytes, bool unnamed) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    try {
      TOutputOptions options;
      options.unnamedTemporary = unnamed;
      TAtomicFile file(target, options);
      file.Stream().Write(std::string(bytes, 'n'));
      file.Descriptor();
      (void)!::write(ready[1], "r", 1);
      for (;;) ::pause();
    } catch (...) {
      ::_exit(3);
    }
  }
  ::close(ready[1]);
  char c = 0;
  const bool started = ::read(ready[0], &c, 1) == 1;
  ::close(ready[0]);
  return started ? pid : -1;
}

int EndBy(pid_t pid, int signal) {
  ::kill(pid, signal);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(AtomicFile, ANamedTemporaryGoesWithTheSignalThatEndsItsProcess) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string dir = test::OutputDir(TestName() + std::to_string(signal));
    test::WriteFile(dir + "/out.pdf", "old");
    const pid_t pid = StartWriter(dir + "/out.pdf", 1 << 20, false);
    ASSERT_GT(pid, 0);
    // The temporary is there, named, while the writer runs.
    EXPECT_EQ(Names(dir).size(), 2u);
    EXPECT_EQ(EndBy(pid, signal), signal);  // ended as the signal ends it
    EXPECT_EQ(Names(dir), std::set<std::string>{"out.pdf"});
    EXPECT_EQ(test::ReadFile(dir + "/out.pdf"), "old");
  }
}

TEST(AtomicFile, WhatAKilledWriterLeftIsSweptOnceItsProcessIsGone) {
  const std::string dir = test::OutputDir(TestName());
  test::WriteFile(dir + "/out.pdf", "old");
  const pid_t pid = StartWriter(dir + "/out.pdf", 1 << 20, false);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(EndBy(pid, SIGKILL), SIGKILL);
  std::set<std::string> left = Names(dir);
  left.erase("out.pdf");
  ASSERT_EQ(left.size(), 1u);
  const std::string orphan = *left.begin();
  EXPECT_TRUE(IsAtomicFileTemporary(orphan)) << orphan;

  // A live writer's temporary stays, and so does a file that only looks
  // alike; a temporary older than the process now holding its number goes.
  const std::string live = ".marquill-" + std::to_string(::getpid()) + "-0123456789abcdef.tmp";
  const std::string reused = ".marquill-1-0123456789abcdef.tmp";  // init outlives every file
  const std::string alike = ".marquill-notes.tmp";
  for (const std::string& name : {live, reused, alike}) test::WriteFile(dir + "/" + name, "x");
  fs::last_write_time(dir + "/" + reused,
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 60));

  EXPECT_EQ(SweepStaleTemporaries(dir), 2);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"out.pdf", live, alike}));

  // Every writer sweeps its folder.
  test::WriteFile(dir + "/" + orphan, "x");
  WriteFileAtomically(dir + "/out.pdf", "new");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"out.pdf", live, alike}));
  EXPECT_EQ(test::ReadFile(dir + "/out.pdf"), "new");
}

TEST(AtomicFile, AnUnnamedTemporaryLeavesNothingWhenKilled) {
  const std::string dir = test::OutputDir(TestName());
  test::WriteFile(dir + "/out.pdf", "old");
  const pid_t pid = StartWriter(dir + "/out.pdf", 1 << 20, true);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Names(dir), std::set<std::string>{"out.pdf"});
  EXPECT_EQ(EndBy(pid, SIGKILL), SIGKILL);
  EXPECT_EQ(Names(dir), std::set<std::string>{"out.pdf"});
  EXPECT_EQ(test::ReadFile(dir + "/out.pdf"), "old");
}

TEST(AtomicFile, TheStreamCanBeReadBackAndRewrittenBeforeTheCommit) {
  const std::string dir = test::OutputDir(TestName());
  for (bool unnamed : {true, false}) {
    TOutputOptions options;
    options.unnamedTemporary = unnamed;
    const std::string target = dir + (unnamed ? "/unnamed.bin" : "/named.bin");
    TAtomicFile file(target, options);
    TStream& s = file.Stream();
    s.Write(std::string(100000, 'a'));
    s.Write("tail");
    s.SetPosition(0);
    s.Write("HEAD");
    EXPECT_EQ(s.Size(), 100004);
    s.SetPosition(99998);
    char back[6];
    ASSERT_EQ(s.Read(back, 6), 6u);
    EXPECT_EQ(std::string(back, 6), "aatail");
    EXPECT_FALSE(fs::exists(target));
    file.Commit();
    EXPECT_EQ(test::ReadFile(target), "HEAD" + std::string(99996, 'a') + "tail");
  }
}

TEST(AtomicFile, AFullDiskKeepsTheOldFileAndLeavesNoTemporary) {
  const std::string dir = test::OutputDir(TestName());
  test::SmallDisk disk(dir);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const std::string old(300 * 1024, 'o');
  test::WriteFile(dir + "/out.pdf", old);
  for (bool unnamed : {true, false}) {
    TOutputOptions options;
    options.unnamedTemporary = unnamed;
    EXPECT_THROW(WriteFileAtomically(dir + "/out.pdf", std::string(900 * 1024, 'n'), options),
                 EFileError);
    EXPECT_EQ(Names(dir), std::set<std::string>{"out.pdf"});
    EXPECT_EQ(test::ReadFile(dir + "/out.pdf"), old);
  }

  // A file with another link is rewritten in place, but only once there is
  // room for all of the new content: the new text fits beside the old one,
  // the grown file does not.
  fs::remove(dir + "/out.pdf");
  const std::string linked(450 * 1024, 'l');
  test::WriteFile(dir + "/a.pdf", linked);
  fs::create_hard_link(dir + "/a.pdf", dir + "/b.pdf");
  try {
    WriteFileAtomically(dir + "/a.pdf", std::string(540 * 1024, 'n'));
    ADD_FAILURE() << "the disk had room after all";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  EXPECT_EQ(test::ReadFile(dir + "/b.pdf"), linked);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"a.pdf", "b.pdf"}));
}

// While a file is copied over a hard-linked target its thread holds the
// signals that end the program (see CopyInPlace). A helper thread the
// libraries start must not take such a signal meanwhile: the process would
// end with the file half old, half new. In a child: the main thread holds
// SIGTERM, a helper runs, SIGTERM comes; the child must live on until it
// lets the signal in.
TEST(AtomicFile, HelperThreadsLeaveTheEndingSignalsToTheProgram) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGTERM, SIG_DFL);
    std::thread helper = StartWorkerThread([] { ::sleep(2); });
    sigset_t term, previous;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, &previous);
    ::kill(::getpid(), SIGTERM);
    ::usleep(200 * 1000);
    (void)::write(report[1], "held", 4);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::_exit(0);  // not reached: SIGTERM ends the child here
  }
  ::close(report[1]);
  char said[8] = {};
  const ssize_t n = ::read(report[0], said, sizeof said);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(std::string(said, n > 0 ? static_cast<std::size_t>(n) : 0), "held");
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // The caller's own signals are as they were.
  EXPECT_FALSE(test::ThreadBlocks(::gettid(), SIGTERM));
}

// The target as a racing program would change it between the check and the
// commit (through the writer's test hook): whatever it became, the write is
// refused and the file the name was turned to is not touched.
TEST(AtomicFile, ATargetChangedBetweenCheckAndCommitIsRefusedNeverWrittenThrough) {
  const std::string dir = test::OutputDir(TestName());
  const std::string victim = dir + "/victim.db";
  struct Case {
    const char* name;
    std::function<void(const std::string& out)> prepare;  // the target before the check
    std::function<void(const std::string& out)> swap;     // what the racer does
    const char* message;
  };
  auto toLink = [&](const std::string& out) {
    fs::create_symlink(victim, dir + "/l.tmp");
    fs::rename(dir + "/l.tmp", out);  // as `mv -T`: one step
  };
  auto toOther = [&](const std::string& out) {
    test::WriteFile(dir + "/other.tmp", "other");
    fs::rename(dir + "/other.tmp", out);
  };
  auto regular = [](const std::string& out) { test::WriteFile(out, "old"); };
  auto hardLinked = [&](const std::string& out) {
    test::WriteFile(out, "old");
    fs::create_hard_link(out, dir + "/out2");
  };
  const char* replaced = "was replaced while it was being checked";
  const Case cases[] = {
      {"a hard-linked file swapped for a link to the database", hardLinked, toLink, replaced},
      {"a hard-linked file swapped for another file", hardLinked, toOther, replaced},
      {"a file swapped for a link to the database", regular, toLink, replaced},
      {"a file swapped for another file", regular, toOther, replaced},
      {"a new name made a link to the database", [](const std::string&) {}, toLink,
       "Another program created it"},
  };
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (unnamed ? " (unnamed temporary)" : " (named)"));
      for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
      test::WriteFile(victim, "SQLite format 3");
      const std::string out = dir + "/out.pdf";
      c.prepare(out);
      TOutputOptions options;
      options.unnamedTemporary = unnamed;
      options.protectedFiles = DatabaseFiles(victim);
      TAtomicFile file(out, options);
      file.Stream().Write("%PDF-new");
      SetCommitHookForTesting([&](const fs::path&) { c.swap(out); });
      try {
        file.Commit();
        ADD_FAILURE() << "written";
      } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
      SetCommitHookForTesting({});
      EXPECT_EQ(test::ReadFile(victim), "SQLite format 3");
      if (fs::exists(dir + "/out2")) {
        EXPECT_EQ(test::ReadFile(dir + "/out2"), "old");
      }
      std::set<std::string> left = Names(dir);
      for (const std::string& n : left) EXPECT_FALSE(IsAtomicFileTemporary(n)) << n;
    }
  }
}

// SQLite names a database's companions after its real path: reached through
// a link, the real -wal (there or not yet) is the database's all the same.
TEST(AtomicFile, TheCompanionsOfALinkedDatabaseAreProtectedWhereSQLiteKeepsThem) {
  const std::string dir = test::OutputDir(TestName());
  fs::create_directories(dir + "/real");
  test::WriteFile(dir + "/real/real.db", "SQLite format 3");
  fs::create_symlink("real/real.db", dir + "/link.db");
  TOutputOptions options;
  options.protectedFiles = DatabaseFiles(dir + "/link.db");
  for (const char* companion : {"-wal", "-shm", "-journal", ""}) {
    SCOPED_TRACE(companion);
    const std::string target = dir + "/real/real.db" + companion;
    for (bool exists : {false, true}) {
      if (exists && *companion != '\0') test::WriteFile(target, "committed frames");
      const std::string before = fs::exists(target) ? test::ReadFile(target) : "";
      try {
        WriteFileAtomically(target, "%PDF-", options);
        ADD_FAILURE() << "written";
      } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("It is the database"), std::string::npos) << e.what();
      }
      EXPECT_EQ(fs::exists(target) ? test::ReadFile(target) : "", before);
    }
  }
}

// A racer flipping the output name between a hard-linked file and a link to
// the database, as fast as it can, while the file is written again and
// again: on no timing does the database change.
TEST(AtomicFile, FlippingTheTargetForAThousandRoundsNeverReachesTheDatabase) {
  const std::string dir = test::OutputDir(TestName());
  const std::string victim = dir + "/victim.db";
  const std::string out = dir + "/out.pdf";
  test::WriteFile(victim, "SQLite format 3");
  test::WriteFile(out, "old");
  fs::create_hard_link(out, dir + "/out2");
  std::atomic<bool> stop{false};
  std::atomic<int> flips{0};
  std::thread racer([&] {
    while (!stop.load()) {
      ::symlink(victim.c_str(), (dir + "/l.tmp").c_str());
      ::rename((dir + "/l.tmp").c_str(), out.c_str());
      ::link((dir + "/out2").c_str(), (dir + "/h.tmp").c_str());
      ::rename((dir + "/h.tmp").c_str(), out.c_str());
      flips += 2;
    }
  });
  TOutputOptions options;
  options.protectedFiles = DatabaseFiles(victim);
  const std::string content = "%PDF-" + std::string(64 * 1024, 'x');
  int written = 0, refused = 0;
  for (int round = 0; round < 20000 && (flips.load() < 1000 || round < 200); ++round) {
    try {
      WriteFileAtomically(out, content, options);
      ++written;
    } catch (const EFileError&) {
      ++refused;
    }
  }
  stop = true;
  racer.join();
  std::printf("%d flips, %d written, %d refused\n", flips.load(), written, refused);
  EXPECT_GE(flips.load(), 1000);
  EXPECT_EQ(test::ReadFile(victim), "SQLite format 3");
  const std::string kept = test::ReadFile(dir + "/out2");
  EXPECT_TRUE(kept == "old" || kept == content) << kept.size();
}

// The in-place rewrite of a hard-linked file waits for another writer's lock
// on it, so that two rewrites take turns instead of mixing.
TEST(AtomicFile, AnInPlaceRewriteWaitsForTheLockAnotherWriterHolds) {
  const std::string dir = test::OutputDir(TestName());
  const std::string out = dir + "/out.pdf";
  test::WriteFile(out, "old");
  fs::create_hard_link(out, dir + "/out2");
  const int held = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    WriteFileAtomically(out, "new");
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(done.load());
  EXPECT_EQ(test::ReadFile(dir + "/out2"), "old");
  ::flock(held, LOCK_UN);
  ::close(held);
  writer.join();
  EXPECT_EQ(test::ReadFile(dir + "/out2"), "new");
}

// What a replaced file carries beside its bytes (a user attribute, an ACL)
// is on the new file too.
TEST(AtomicFile, AReplacedFileKeepsItsExtendedAttributes) {
  const std::string dir = test::OutputDir(TestName());
  const std::string out = dir + "/out.pdf";
  test::WriteFile(out, "old");
  if (::setxattr(out.c_str(), "user.marquill.note", "kept", 4, 0) != 0) {
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  }
  const bool acl = test::HaveTool("setfacl") &&
                   test::Run("setfacl -m u:nobody:r " + test::Quote(out)).exitCode == 0;
  for (bool unnamed : {true, false}) {
    TOutputOptions options;
    options.unnamedTemporary = unnamed;
    WriteFileAtomically(out, "new", options);
    char value[16] = {};
    EXPECT_EQ(::getxattr(out.c_str(), "user.marquill.note", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
    if (acl) {
      EXPECT_NE(test::Run("getfacl -c " + test::Quote(out)).output.find("user:nobody:r"),
                std::string::npos);
    }
  }
}

// A FIFO nobody reads is refused after the wait, with a message, instead of
// blocking the writer for ever; a link loop is called one.
TEST(AtomicFile, AFifoWithoutReaderAndALinkLoopAreRefusedWithTheirReason) {
  const std::string dir = test::OutputDir(TestName());
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::setenv("MARQUILL_FIFO_WAIT_MS", "200", 1);
  try {
    WriteFileAtomically(fifo, "x");
    ADD_FAILURE() << "written";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("It is a FIFO that no program reads"), std::string::npos)
        << e.what();
  }
  ::unsetenv("MARQUILL_FIFO_WAIT_MS");
  fs::create_symlink("loop.b", dir + "/loop.a");
  fs::create_symlink("loop.a", dir + "/loop.b");
  try {
    WriteFileAtomically(dir + "/loop.a", "x");
    ADD_FAILURE() << "written";
  } catch (const EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("symbolic link loop"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace marquill::platform
