// The mapping driver: turns the source fields of the current client into the keyword
// Cells of its TableMgr by running the twelve schedules in their fixed order.
#ifndef KX_MAPPING_MAPCLIENT_H
#define KX_MAPPING_MAPCLIENT_H

class AccountTable;
class TableMgr;

void MapClient(AccountTable& accounts, TableMgr& table);

#endif
