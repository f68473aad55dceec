// The tables of the conversion log, as they are created: the schema check of a database
// accepts them beside the client tables (both or neither, each exactly of this shape).
#ifndef KXWFLAT_LOGSCHEMA_H
#define KXWFLAT_LOGSCHEMA_H

namespace kxwflat {

extern const char* const kLogSchema;
// The PRAGMA user_version of a database that holds the log tables (0 before).
constexpr int kLogUserVersion = 1;

}  // namespace kxwflat

#endif
