// SPDX-License-Identifier: MIT
#include "core/fingerprint_set.h"

#include <sys/mman.h>

#include <new>

namespace marvanel {
namespace {

constexpr std::size_t huge_page = 2 * 1024 * 1024;

// At most five slots in eight taken keeps linear probes short.
std::uint64_t capacity_for(std::uint64_t count) {
    return count + count * 3 / 5 + 8;
}

}  // namespace

std::uint64_t FingerprintSet::bytes_for(std::uint64_t count) {
    return capacity_for(count) * sizeof(std::uint64_t);
}

FingerprintSet::FingerprintSet(std::uint64_t count)
    : capacity_(static_cast<std::size_t>(capacity_for(count))) {
    const std::size_t bytes = capacity_ * sizeof(std::uint64_t);
    if (bytes < 4 * huge_page) {
        slots_.reset(static_cast<std::uint64_t*>(std::calloc(capacity_, sizeof(std::uint64_t))));
        if (!slots_) throw std::bad_alloc();
        return;
    }
    // A large table is touched at random: huge pages spare a TLB miss on nearly every probe.
    // A fresh anonymous mapping is all zeros, so it needs no clearing.
    mapped_bytes_ = (bytes + huge_page - 1) / huge_page * huge_page;
    void* table = ::mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (table == MAP_FAILED) throw std::bad_alloc();
    ::madvise(table, mapped_bytes_, MADV_HUGEPAGE);
    slots_.reset(static_cast<std::uint64_t*>(table));
}

FingerprintSet::~FingerprintSet() {
    if (mapped_bytes_ != 0) ::munmap(slots_.release(), mapped_bytes_);
}

bool FingerprintSet::insert(std::uint64_t fingerprint) {
    if (fingerprint == 0) {
        const bool fresh = !has_zero_;
        has_zero_ = true;
        return fresh;
    }
    for (std::size_t i = home(fingerprint);; i = i + 1 == capacity_ ? 0 : i + 1) {
        if (slots_[i] == fingerprint) return false;
        if (slots_[i] == 0) {
            slots_[i] = fingerprint;
            return true;
        }
    }
}

}  // namespace marvanel
