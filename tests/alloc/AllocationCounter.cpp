/*
 * Each operator new defined here adds one to a shared counter and takes its memory from malloc,
 * and each operator delete gives it back with free, so the plain, array, sized and nothrow forms
 * can be mixed.
 */
#include "alloc/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

std::uint64_t ulAllocations = 0;

// Zero bytes become one, because malloc(0) may return null while this form of new must not.
void* Allocate(std::size_t ulSize) {
    ++ulAllocations;
    if (void* ptr = std::malloc(ulSize == 0 ? 1 : ulSize)) {
        return ptr;
    }
    throw std::bad_alloc();
}

}  // namespace

std::uint64_t AllocationCount() {
    return ulAllocations;
}

void* operator new(std::size_t ulSize) {
    return Allocate(ulSize);
}

void* operator new[](std::size_t ulSize) {
    return Allocate(ulSize);
}

// Counts by itself instead of calling Allocate, whose bad_alloc would end the program inside a
// noexcept function.
void* operator new(std::size_t ulSize, const std::nothrow_t&) noexcept {
    ++ulAllocations;
    return std::malloc(ulSize == 0 ? 1 : ulSize);
}

void* operator new[](std::size_t ulSize, const std::nothrow_t&) noexcept {
    ++ulAllocations;
    return std::malloc(ulSize == 0 ? 1 : ulSize);
}

void operator delete(void* ptr) noexcept {
    std::free(ptr);
}

void operator delete[](void* ptr) noexcept {
    std::free(ptr);
}

void operator delete(void* ptr, std::size_t) noexcept {
    std::free(ptr);
}

void operator delete[](void* ptr, std::size_t) noexcept {
    std::free(ptr);
}

void operator delete(void* ptr, const std::nothrow_t&) noexcept {
    std::free(ptr);
}

void operator delete[](void* ptr, const std::nothrow_t&) noexcept {
    std::free(ptr);
}
