// The handles and heap bytes this process holds, for the Windows tests that
// check that repeated requests leave nothing behind (under Wine as well).
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <vector>

// One entry of the system handle list (information class 16).
struct SystemHandleEntry {
    ULONG ownerProcessId;
    BYTE objectType;
    BYTE flags;
    USHORT value;
    PVOID object;
    ULONG access;
};
struct SystemHandleList {
    ULONG count;
    SystemHandleEntry entries[1];
};
inline constexpr ULONG kSystemHandleInformation = 16;
using QuerySystemInformation = NTSTATUS(WINAPI *)(ULONG, PVOID, ULONG, PULONG);

// Wine answers GetProcessHandleCount with 0; its system handle list is exact.
inline long handlesInSystemList() {
    const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    std::vector<char> buffer(1 << 20);
    for (int attempt = 0; attempt < 4; ++attempt, buffer.resize(buffer.size() * 4)) {
        ULONG length = 0;
        if (query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                  &length) != 0)
            continue;
        const auto *list = reinterpret_cast<const SystemHandleList *>(buffer.data());
        long count = 0;
        for (ULONG i = 0; i < list->count; ++i)
            if (list->entries[i].ownerProcessId == GetCurrentProcessId()) ++count;
        return count;
    }
    return -1;
}

inline const char *handleCountSource = "GetProcessHandleCount";

inline long handleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0)
        return static_cast<long>(count);
    handleCountSource = "the system handle list (GetProcessHandleCount gives 0)";
    return handlesInSystemList();
}

// Bytes in use in every heap of the process, the C runtime's included.
inline size_t heapBytesInUse() {
    HANDLE heaps[256];
    const DWORD heapCount = GetProcessHeaps(256, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < heapCount && i < 256; ++i) {
        PROCESS_HEAP_ENTRY entry{};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}
