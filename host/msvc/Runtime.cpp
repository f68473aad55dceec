// The C++ runtime of the stand-in host's DLLs and programs built in the Microsoft C++ ABI
// without Microsoft's libraries: new and delete on the heap of the C runtime DLL, as a
// current Microsoft toolset links them (malloc and free of ucrtbase.dll, the import
// library says which DLL); the standard library's error paths, which the stand-in never
// takes, ending the process; and the entry point of a DLL, which has nothing to set up.
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "stand-in host: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void* Allocate(size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) Fail("out of memory");
  return block;
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

namespace std {
const nothrow_t nothrow{};
void __throw_bad_alloc() { Fail("out of memory"); }
void __throw_bad_array_new_length() { Fail("bad array length"); }
void __throw_length_error(const char* what) { Fail(what); }
void __throw_logic_error(const char* what) { Fail(what); }
void __throw_out_of_range(const char* what) { Fail(what); }
void __throw_out_of_range_fmt(const char* what, ...) { Fail(what); }
}  // namespace std

extern "C" {
// Marks a module that uses floating point (the compiler refers to it).
int _fltused = 0;

int __stdcall KxwDllEntry(void*, unsigned long, void*) { return 1; }
}
