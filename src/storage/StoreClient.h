// The three steps that store a converted client in the host: step 1 creates the client
// (directory record, fixed record with the client image, family files of year n and
// n + 1), step 2 writes records 23 and 22 of its member, step 3 writes record 22 in the
// family file of the host's year. All host calls go through kxwflat.
#ifndef KX_STORAGE_STORECLIENT_H
#define KX_STORAGE_STORECLIENT_H

#include <cstdint>

class AccountTable;
class KeyWordTable;

struct StoredClient {
  int32_t family = 0;
  int32_t member = 0;
  int32_t stamp = 0;
};

bool CreateClient(KeyWordTable& keywords, AccountTable& accounts, int year,
                  StoredClient* out /* OUT */);
void WriteMemberYears(KeyWordTable& keywords, int year, const StoredClient& client);
void WriteHostYear(KeyWordTable& keywords, int hostYear, const StoredClient& client);

#endif
