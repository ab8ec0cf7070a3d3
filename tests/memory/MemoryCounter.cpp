#include "MemoryCounter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// The benchmark program's own allocation functions: every allocation in the process (ours,
// expat's, the crypto library's, the C++ library's) goes through them, so the live heap bytes
// and their highest mark are known exactly, without sampling.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void __libc_free(void* pointer);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<long long> gLive{0};
std::atomic<long long> gPeak{0};
std::atomic<bool> gCounting{true};

void added(void* pointer) {
    if (!pointer || !gCounting.load(std::memory_order_relaxed)) return;
    const auto size = static_cast<long long>(malloc_usable_size(pointer));
    long long now = gLive.fetch_add(size) + size;
    long long peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
}

void removed(void* pointer) {
    if (pointer && gCounting.load(std::memory_order_relaxed))
        gLive.fetch_sub(static_cast<long long>(malloc_usable_size(pointer)));
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    added(p);
    return p;
}

void* calloc(size_t count, size_t size) {
    void* p = __libc_calloc(count, size);
    added(p);
    return p;
}

void* realloc(void* pointer, size_t size) {
    removed(pointer);
    void* p = __libc_realloc(pointer, size);
    if (p) {
        added(p);
    } else if (pointer && size != 0) {
        added(pointer);  // the old block stays when the new one could not be had
    }
    return p;
}

void free(void* pointer) {
    removed(pointer);
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    added(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

}  // extern "C"

long long MemoryCounter::liveBytes() {
    return gLive.load();
}

void MemoryCounter::resetPeak() {
    gPeak.store(gLive.load());
}

long long MemoryCounter::peakBytes() {
    return gPeak.load();
}

void MemoryCounter::setCounting(bool on) {
    gCounting.store(on);
}
