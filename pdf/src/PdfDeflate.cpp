// FlateDecode compression of stream bytes through zlib.
#include "PdfDeflate.h"

#include <pthread.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "marquill/platform/Exceptions.h"
#include "marquill/platform/WorkerThread.h"

namespace marquill::pdf {

std::string DeflateBytes(std::string_view bytes) {
  return std::string(DeflateReused(bytes));
}

namespace {

// One thread's deflate state (about 256 KiB of zlib's window and tables) and output
// buffer. deflateReset puts the state back to what deflateInit made, so every stream is
// compressed exactly as compress2 would compress it alone.
class TDeflater {
 public:
  TDeflater() {
    const int result = deflateInit(&z_, Z_DEFAULT_COMPRESSION);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) throw platform::Exception("FlateDecode --zlib failed to start");
  }
  ~TDeflater() { deflateEnd(&z_); }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  std::string_view Deflate(std::string_view bytes) {
    if (deflateReset(&z_) != Z_OK) throw platform::Exception("FlateDecode --zlib failed");
    // deflateBound of the state in use: one pass always fits.
    const uLong bound = deflateBound(&z_, static_cast<uLong>(bytes.size()));
    if (out_.size() < bound) out_.resize(bound);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z_.avail_in = static_cast<uInt>(bytes.size());
    z_.next_out = reinterpret_cast<Bytef*>(out_.data());
    z_.avail_out = static_cast<uInt>(out_.size());
    const int result = deflate(&z_, Z_FINISH);
    if (result != Z_STREAM_END) throw platform::Exception("FlateDecode --zlib failed");
    return std::string_view(out_.data(), z_.total_out);
  }

 private:
  z_stream z_{};
  std::string out_;
};

}  // namespace

std::string_view DeflateReused(std::string_view bytes) {
  // Streams larger than zlib's counters take (4 GiB) are not made by this writer.
  if (bytes.size() > 0xFFFFFFFFu / 2) throw platform::Exception("FlateDecode: stream too large");
  thread_local TDeflater deflater;
  return deflater.Deflate(bytes);
}

class TDeflateJob {
 public:
  explicit TDeflateJob(std::string_view in) : in_(in) {}
  std::string_view in_;
  std::string out_;
  std::exception_ptr error_;
  bool done_ = false;
};

namespace {

// The compression threads: a queue of jobs, each compressed with the thread's own
// deflater into the job's buffer. They live as long as the process (a fork's child, which
// has none of them, starts its own).
class TDeflatePool {
 public:
  static constexpr std::size_t kMaxWaiting = 8;

  // Compressing a page costs about as much as laying it out, and the pages come from
  // one thread: two keep up with it on an idle machine, and up to four (where there are
  // cores for them) keep up while other programs take turns on the cores. The bytes are
  // the same however many there are: each stream is compressed alone.
  static int ThreadCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 3 ? 2 : static_cast<int>(std::min(4U, cores - 1));
  }

  void Start(const std::shared_ptr<TDeflateJob>& job) {
    std::unique_lock lock(mutex_);
    if (threads_.empty()) {
      for (int i = ThreadCount(); i > 0; --i) {
        threads_.push_back(platform::StartWorkerThread([this] { Work(); }));
        threads_.back().detach();
      }
    }
    roomFor_.wait(lock, [&] { return waiting_.size() < kMaxWaiting; });
    waiting_.push_back(job);
    work_.notify_one();
  }

  bool Done(const TDeflateJob& job) {
    std::lock_guard lock(mutex_);
    return job.done_;
  }

  std::string_view Wait(TDeflateJob& job) {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return job.done_; });
    if (job.error_) std::rethrow_exception(job.error_);
    return job.out_;
  }

  static TDeflatePool& Get() {
    static TDeflatePool* pool = [] {
      ::pthread_atfork(nullptr, nullptr, [] { Instance() = new TDeflatePool; });
      return Instance() = new TDeflatePool;
    }();
    (void)pool;
    return *Instance();
  }

 private:
  // Never freed: its threads outlive every document, up to the end of the process.
  static TDeflatePool*& Instance() {
    static TDeflatePool* instance = nullptr;
    return instance;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return !waiting_.empty(); });
      std::shared_ptr<TDeflateJob> job = std::move(waiting_.front());
      waiting_.pop_front();
      roomFor_.notify_one();
      lock.unlock();
      try {
        const std::string_view packed = DeflateReused(job->in_);
        job->out_.assign(packed.data(), packed.size());
      } catch (...) {
        job->error_ = std::current_exception();
      }
      lock.lock();
      job->done_ = true;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable work_, roomFor_, finished_;
  std::deque<std::shared_ptr<TDeflateJob>> waiting_;
  std::vector<std::thread> threads_;
};

}  // namespace

std::shared_ptr<TDeflateJob> StartDeflate(std::string_view bytes) {
  auto job = std::make_shared<TDeflateJob>(bytes);
  TDeflatePool::Get().Start(job);
  return job;
}

bool DeflateDone(const TDeflateJob& job) {
  return TDeflatePool::Get().Done(job);
}

std::string_view WaitForDeflate(TDeflateJob& job) {
  return TDeflatePool::Get().Wait(job);
}

}  // namespace marquill::pdf
