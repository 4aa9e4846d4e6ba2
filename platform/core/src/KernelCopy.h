// Inside the platform library only: copying between two files in the kernel.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace marquill::platform {

// Copies up to `count` bytes of `in` from `*from` into `out` at `*to` (at its
// own position when `to` is null) with copy_file_range, moving the offsets
// on. Returns the bytes copied; 0 where the kernel cannot copy between the
// two (across file systems, or not supported), so that the caller copies
// through a buffer; -1 with errno on a failure.
inline ssize_t KernelCopy(int in, off_t* from, int out, off_t* to, std::int64_t count) {
  for (;;) {
    const ssize_t n = ::copy_file_range(in, from, out, to, static_cast<std::size_t>(count), 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) return 0;
    return -1;
  }
}

}  // namespace marquill::platform
