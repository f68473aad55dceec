// The stand-in host's kxwflat for Microsoft C++ ABI builds keeps its client directory and
// family files in memory, in the CKxDb, for the process's lifetime; WriteMemoryStore
// writes out everything one CKxDb holds.
#ifndef KXWFLAT_MEMORYSTORE_H
#define KXWFLAT_MEMORYSTORE_H

#include "kxwflat/kxwflat.h"

// Writes every stored row to path as text, one row a line, each table in key order with
// its blobs in upper-case hexadecimal, fields separated by '|':
//   client_directory|account|record
//   family_file|account|year
//   member|account|year|member id|identifier|permanent record
//   member_record|account|year|member id|record number|bytes
// (the rows a query of the SQLite kxwflat's tables gives). False when the file cannot be
// written or the database is not open.
KXWFLAT_API bool WriteMemoryStore(const CKxDb& db, const char* path);

#endif
