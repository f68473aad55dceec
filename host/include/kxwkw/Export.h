// kxwkw: the export macro of the library's classes. Windows exports them from kxwkw.dll
// when the library itself is built and imports them everywhere else.
#ifndef KXWKW_EXPORT_H
#define KXWKW_EXPORT_H

#if defined(_WIN32) && defined(KXWKW_BUILDING)
#define KXWKW_API __declspec(dllexport)
#elif defined(_WIN32)
#define KXWKW_API __declspec(dllimport)
#else
#define KXWKW_API __attribute__((visibility("default")))
#endif

#endif
