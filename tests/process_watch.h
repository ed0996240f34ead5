// What a test watches inside its own process: the live GDI objects by type,
// its windows and menus, its kernel handles, the heaps' busy bytes, and the
// faults that the platform swallows inside window procedures.
//
// Under Wine GetGuiResources, GetProcessHandleCount and the private bytes of
// GetProcessMemoryInfo always read 0, so the counts are taken by hand:
// - GDI: a handle is an index in its low 16 bits, its type and a generation
//   above; a handle that holds the index alone names whatever object lives at
//   that index. GetObjectType over all 65,536 indices thus counts the live
//   objects by type (bitmaps, memory DCs, brushes, ...), about 1 ms a scan.
// - USER: a handle's low word is 0x20 plus twice the slot and its high word a
//   generation; a low word alone names the slot's object. The table is shared
//   with the other processes of the wineserver, but each process keeps its
//   own objects' records. GetWindowLongPtr(GWLP_WNDPROC) reads a window of
//   this process from its record and refuses any other slot without asking
//   the wineserver; IsMenu answers for this process's menus alone. Both over
//   every slot count windows and menus, about a millisecond a scan. (IsWindow
//   asks the wineserver for every slot that is not this process's, 2.5 s a
//   scan.)
// - Kernel handles: a handle is four times its slot in the process's table
//   plus four. GetHandleInformation answers for a live one, through the
//   wineserver (about 50 us), so the first 4,096 slots, where the test
//   programs' handles lie, take about a quarter second.
// - Heap: HeapWalk over GetProcessHeaps() sums the busy blocks' bytes of every
//   heap, the C runtime's included.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string>

struct ProcessResources {
  std::array<int, 15> gdi = {}; // live GDI objects by type, OBJ_PEN (1) to OBJ_COLORSPACE (14)
  int windows = 0;
  int menus = 0;
  int handles = 0;
  size_t heapBytes = 0; // busy bytes of all heaps

  int Gdi(DWORD type) const { return gdi[type]; }
  int GdiTotal() const {
    int total = 0;
    for (int n : gdi)
      total += n;
    return total;
  }
};

inline std::array<int, 15> CountGdiObjects() {
  std::array<int, 15> counts = {};
  for (UINT_PTR index = 0; index <= 0xFFFF; ++index) {
    const DWORD type = GetObjectType(reinterpret_cast<HGDIOBJ>(index));
    if (type > 0 && type < counts.size())
      ++counts[type];
  }
  return counts;
}

inline void CountUserObjects(int &windows, int &menus) {
  windows = menus = 0;
  for (UINT_PTR low = 0x20; low <= 0xFFEE; low += 2) {
    if (GetWindowLongPtrA(reinterpret_cast<HWND>(low), GWLP_WNDPROC))
      ++windows;
    else if (IsMenu(reinterpret_cast<HMENU>(low)))
      ++menus;
  }
}

inline int CountKernelHandles() {
  int count = 0;
  for (UINT_PTR value = 4; value <= 4 * 4096; value += 4) {
    DWORD flags;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
      ++count;
  }
  return count;
}

inline size_t HeapBusyBytes() {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(256, heaps);
  size_t busy = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    if (!HeapLock(heaps[i]))
      continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
        busy += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return busy;
}

inline ProcessResources MeasureResources() {
  ProcessResources r;
  r.gdi = CountGdiObjects();
  CountUserObjects(r.windows, r.menus);
  r.handles = CountKernelHandles();
  r.heapBytes = HeapBusyBytes();
  return r;
}

inline std::string Describe(const ProcessResources &r) {
  static const char *const names[15] = {
      "",           "pens",     "brushes",      "DCs",           "meta DCs",
      "palettes",   "fonts",    "bitmaps",      "regions",       "metafiles",
      "memory DCs", "ext pens", "enh meta DCs", "enh metafiles", "colour spaces"};
  std::string s;
  for (size_t t = 1; t < r.gdi.size(); ++t)
    if (r.gdi[t])
      s += std::to_string(r.gdi[t]) + " " + names[t] + ", ";
  return s + std::to_string(r.windows) + " windows, " + std::to_string(r.menus) + " menus, " +
         std::to_string(r.handles) + " handles, " + std::to_string(r.heapBytes) + " heap bytes";
}

// Counts the faults raised anywhere in the process while it is installed,
// also those Wine swallows inside a window procedure (where the player would
// end). The first one's code and address are kept, and the faults inside one
// library's image are counted apart, also once it is unloaded.
class FaultWatch {
public:
  FaultWatch() : handle(AddVectoredExceptionHandler(1, &FaultWatch::Handler)) {
    Faults() = 0;
    First() = {};
    Watched() = {};
  }
  ~FaultWatch() { RemoveVectoredExceptionHandler(handle); }
  FaultWatch(const FaultWatch &) = delete;
  FaultWatch &operator=(const FaultWatch &) = delete;

  int Count() const { return Faults(); }

  // From now on the faults inside `library`'s image count apart; read its
  // size while it is loaded.
  void WatchLibrary(HMODULE library) {
    const auto *base = reinterpret_cast<const BYTE *>(library);
    const auto *headers = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    Watched() = {base, base + headers->OptionalHeader.SizeOfImage, 0};
  }
  int InLibrary() const { return Watched().faults; }
  std::string FirstFault() const {
    char text[64];
    wsprintfA(text, "code %08lX at %p", First().code, First().address);
    return text;
  }

private:
  struct Record {
    DWORD code;
    void *address;
  };
  struct Range {
    const BYTE *begin, *end;
    volatile LONG faults;
  };
  static volatile LONG &Faults() {
    static volatile LONG n = 0;
    return n;
  }
  static Record &First() {
    static Record r = {};
    return r;
  }
  static Range &Watched() {
    static Range r = {};
    return r;
  }
  static bool IsFault(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
      return true;
    }
    return false;
  }
  static LONG CALLBACK Handler(EXCEPTION_POINTERS *info) {
    const EXCEPTION_RECORD *e = info->ExceptionRecord;
    if (!IsFault(e->ExceptionCode))
      return EXCEPTION_CONTINUE_SEARCH;
    if (InterlockedIncrement(&Faults()) == 1)
      First() = {e->ExceptionCode, e->ExceptionAddress};
    const auto *at = static_cast<const BYTE *>(e->ExceptionAddress);
    if (at >= Watched().begin && at < Watched().end)
      InterlockedIncrement(&Watched().faults);
    return EXCEPTION_CONTINUE_SEARCH;
  }
  PVOID handle;
};
