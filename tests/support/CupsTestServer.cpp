// The tests' own CUPS scheduler with a cups-pdf queue.
#include "CupsTestServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestSupport.h"

// Runs a private cupsd as a child process and collects the PDF files its queue prints. The
// constructor does the work in a fixed order: folders and their modes, the configuration files,
// the spawn, a wait until the port answers, and last the queue, which lpadmin can add only to a
// scheduler that is listening. A step that reports a failure leaves its reason in problem_, the
// one thing Running() looks at. The destructor goes by pid_ and confFile_, so these two must hold
// only what really exists.
extern char** environ;

namespace marquill::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kCupsPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kCupsPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

// A port nobody listens on now (the kernel's pick for a socket bound to port 0).
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // Stays 0 when the socket cannot be bound or its address cannot be read.
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(s);
  return port;
}

// A completed TCP connect is the whole test; no request is sent.
bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

}  // namespace

// The backend is checked only for existence, because cupsd runs it and this process does not.
bool CupsTestServer::Installed() {
  return ::access(kCupsd, X_OK) == 0 && ::access(kCupsPdfBackend, F_OK) == 0 &&
         ::access(kCupsPdfPpd, R_OK) == 0 && HaveTool("lpadmin");
}

// The folder is made absolute because its path is written into the configuration files, which
// other processes read.
CupsTestServer::CupsTestServer(const std::string& dir) : dir_(fs::absolute(dir).string()) {
  if (!Installed()) {
    problem_ = "not installed";
    return;
  }
  // The process id separates test programs running at once, the counter the servers within one:
  // the second server of process 4321 gets marquill-test-4321-1. The configuration file in
  // /etc/cups is named after the queue, so a repeated name would overwrite another server's file.
  static std::atomic<int> counter{0};
  queue_ = "marquill-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  out_ = dir_ + "/printed";
  for (const char* sub : {"spool", "log", "cache", "state", "temp", "printed", "cups-pdf-spool",
                          "cups-pdf-log", "gs-temp"}) {
    fs::create_directories(dir_ + "/" + sub);
  }
  // The filters run as lp: they need to pass through to these folders and write temp.
  for (fs::path p = dir_; p != p.root_path(); p = p.parent_path()) {
    struct stat st {};
    // Adds only the right to pass through, so a folder with mode 0750 becomes 0751. The walk stops
    // below the root folder.
    if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) {
      ::chmod(p.c_str(), st.st_mode | S_IXOTH);
    }
  }
  ::chmod(dir_.c_str(), 0755);
  // Several users write here, so the folders are open to everyone, with the sticky bit to keep one
  // user from deleting another's files.
  for (const char* sub : {"temp", "gs-temp", "cups-pdf-spool"}) {
    ::chmod((dir_ + "/" + sub).c_str(), 01777);
  }
  const int port = FreePort();
  server_ = "127.0.0.1:" + std::to_string(port);
  // With no authentication and every operation allowed, lpadmin can add the queue without asking
  // for a password.
  WriteFile(dir_ + "/cupsd.conf",
            "LogLevel debug\n"
            "Listen 127.0.0.1:" +
                std::to_string(port) +
                "\n"
                "Browsing No\nDefaultAuthType None\nWebInterface No\n"
                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n"
                "</Policy>\n");
  // Moving ServerRoot too makes cupsd keep its list of queues in the test's folder and not in
  // /etc/cups.
  WriteFile(dir_ + "/cups-files.conf",
            "ServerRoot " + dir_ + "\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ +
                "/temp\nCacheDir " + dir_ + "/cache\nStateDir " + dir_ + "/state\nAccessLog " +
                dir_ + "/log/access_log\nErrorLog " + dir_ + "/log/error_log\nPageLog " + dir_ +
                "/log/page_log\nPrintcap " + dir_ + "/printcap\n");
  // cups-pdf reads the configuration named after the queue; everything it writes goes
  // into the test's folder.
  confFile_ = "/etc/cups/cups-pdf-" + queue_ + ".conf";
  {
    std::ofstream conf(confFile_);
    // Out and AnonDirName name the same folder, so a file lands where PrintedFiles() looks whether
    // or not cups-pdf treats the job as anonymous.
    conf << "Out " << out_ << "\nSpool " << dir_ << "/cups-pdf-spool\nLog " << dir_
         << "/cups-pdf-log\nGSTmp " << dir_ << "/gs-temp\nLabel 0\nAnonDirName " << out_ << "\n";
    if (!conf) {
      problem_ = "cannot write " + confFile_;
      // An empty name tells the destructor that there is no file to remove.
      confFile_.clear();
      return;
    }
  }
  const std::string confArg = dir_ + "/cupsd.conf", filesArg = dir_ + "/cups-files.conf";
  // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and the waitpid and
  // kill calls reach it.
  const char* argv[] = {kCupsd, "-f", "-c", confArg.c_str(), "-s", filesArg.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string console = dir_ + "/log/console";
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // This has to follow the open of descriptor 1, so that error output lands in the console file
  // too; that file is quoted if cupsd ends early.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int spawned =
      posix_spawn(&pid_, kCupsd, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    problem_ = "cannot start cupsd";
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  // Ends in one of three ways: the port answers, the child exits, or 30 seconds pass. After the
  // timeout pid_ is kept, so the destructor still stops the process.
  while (!Accepts(port)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      // waitpid has reaped the child, and the system may give its id to another process, which the
      // destructor must not signal.
      pid_ = -1;
      problem_ = "cupsd ended at its start: " + ReadFile(console);
      return;
    }
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
      problem_ = "cupsd does not listen on " + server_;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::setenv("CUPS_SERVER", server_.c_str(), 1);
  // pdftocairo makes the PostScript that cups-pdf turns back into PDF: its fonts keep
  // the Japanese text extractable, which the default renderer's Type 3 fonts do not.
  const CommandResult added = Run("lpadmin -p " + queue_ + " -v cups-pdf:/" + queue_ + " -P " +
                                  kCupsPdfPpd + " -o pdftops-renderer-default=pdftocairo -E");
  if (added.exitCode != 0) problem_ = "lpadmin failed: " + added.output;
}

CupsTestServer::~CupsTestServer() {
  // The check matters: kill with -1 would signal every process this user may signal. The wait
  // afterwards lets cupsd finish before its queue's configuration file is removed.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!confFile_.empty()) ::unlink(confFile_.c_str());
}

// Sorting the pairs orders the files by time of last write, then by path when the times are equal.
// A folder that cannot be opened gives an empty list.
std::vector<std::string> CupsTestServer::PrintedFiles() const {
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(out_, ec)) {
    if (entry.path().extension() == ".pdf") {
      found.emplace_back(entry.last_write_time(), entry.path().string());
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> files;
  for (auto& f : found) files.push_back(f.second);
  return files;
}

// On a timeout it returns the files found so far, so the caller has to check the number.
std::vector<std::string> CupsTestServer::WaitForPrinted(std::size_t count, double seconds) const {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    std::vector<std::string> files = PrintedFiles();
    if (files.size() >= count) return files;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) {
      return files;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Names the server in the command itself, because the process-wide CUPS_SERVER belongs to
// whichever server was constructed last.
int CupsTestServer::Admin(const std::string& commandLine) const {
  return Run("CUPS_SERVER=" + server_ + " " + commandLine).exitCode;
}

std::string CupsTestServer::Log() const {
  std::string log = ReadFile(dir_ + "/log/error_log");
  // The end says what went wrong; the whole debug log is long.
  return log.size() > 6000 ? log.substr(log.size() - 6000) : log;
}

}  // namespace marquill::test
