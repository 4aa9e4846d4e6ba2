// What a shared Marquill library exports. The libraries are compiled with
// hidden visibility when they are shared, so only what is marked here (the
// public classes and functions) is reachable from outside; for static
// libraries the mark changes nothing.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define MARQUILL_API __attribute__((visibility("default")))
#else
#define MARQUILL_API
#endif
