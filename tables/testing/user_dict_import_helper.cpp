// The process that the import's durability test starts and kills: it
// imports <source> into <dataFolder>/user.db and can stop itself in the
// middle of writing the live file, so that the test kills it there.
//
//   user_dict_import_helper <dataFolder> <source> <gate>
//
//   gate "none"   run the import to its end, print "done <status>"
//   gate "write"  stop at the third write to user.db's log (frames half
//                 written, no commit)
//   gate "sync"   stop at the first sync of user.db's log after its frames
//                 (every frame and the commit written, not yet synced); a
//                 new log's header, written alone, has a sync of its own
//                 first
//
// Stopping prints "gate" and waits for the end. The gate is a SQLite VFS
// that passes every call to the default one.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "tables/user_dict_file.h"

namespace {

enum class Gate { none, write, sync };

Gate gGate = Gate::none;
int gLogWrites = 0;
sqlite3_vfs* gReal = nullptr;

struct GateFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool isLog;
};

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<GateFile*>(f)->real; }

[[noreturn]] void stopHere() {
  std::fputs("gate\n", stdout);
  std::fflush(stdout);
  for (;;) ::pause();
}

int xClose(sqlite3_file* f) { return real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK; }
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  if (reinterpret_cast<GateFile*>(f)->isLog) {
    ++gLogWrites;
    if (gGate == Gate::write && gLogWrites == 3) stopHere();
  }
  return real(f)->pMethods->xWrite(real(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
int xSync(sqlite3_file* f, int flags) {
  if (reinterpret_cast<GateFile*>(f)->isLog && gGate == Gate::sync && gLogWrites > 1) stopHere();
  return real(f)->pMethods->xSync(real(f), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); }
int xLock(sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int xUnlock(sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int xFileControl(sqlite3_file* f, int op, void* a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int xSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) {
  return real(f)->pMethods->xShmMap(real(f), i, s, e, p);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }

// Version 2: no memory-mapped reads, so every page goes through xRead.
const sqlite3_io_methods kMethods = {
    2,     xClose,       xRead,      xWrite,          xTruncate,  xSync,        xFileSize,
    xLock, xUnlock,      xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
    xShmMap, xShmLock, xShmBarrier, xShmUnmap, nullptr, nullptr,
};

bool endsWith(const char* name, const char* suffix) {
  if (!name) return false;
  const size_t n = std::strlen(name), s = std::strlen(suffix);
  return n >= s && std::strcmp(name + n - s, suffix) == 0;
}

int gateOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* gate = reinterpret_cast<GateFile*>(file);
  gate->real = reinterpret_cast<sqlite3_file*>(gate + 1);
  gate->isLog = endsWith(name, "/user.db-wal");
  gate->base.pMethods = nullptr;
  const int rc = gReal->xOpen(gReal, name, gate->real, flags, outFlags);
  if (gate->real->pMethods) gate->base.pMethods = &kMethods;
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <dataFolder> <source> none|write|sync\n", argv[0]);
    return 2;
  }
  const std::string gate = argv[3];
  gGate = gate == "write" ? Gate::write : gate == "sync" ? Gate::sync : Gate::none;

  sqlite3_initialize();
  gReal = sqlite3_vfs_find(nullptr);
  static sqlite3_vfs vfs = *gReal;
  vfs.zName = "gate";
  vfs.szOsFile = static_cast<int>(sizeof(GateFile)) + gReal->szOsFile;
  vfs.xOpen = gateOpen;
  vfs.pNext = nullptr;
  sqlite3_vfs_register(&vfs, 1);

  const zanvo::tables::UserDictFileResult result =
      zanvo::tables::importUserDict(argv[1], argv[2], std::chrono::system_clock::now());
  std::printf("done %d %s\n", static_cast<int>(result.status), result.error.c_str());
  return 0;
}
