// The entry point of the stand-in host's programs: there is no C runtime startup, so the
// arguments come from the C runtime DLL, which splits the command line when asked to
// (mode 1: as typed, without expanding wildcards), and main's result ends the process.
#include <cstdlib>

extern "C" int __cdecl _configure_narrow_argv(int mode);
int main(int argc, char** argv);

extern "C" void KxwMain() {
  _configure_narrow_argv(1);
  std::exit(main(__argc, __argv));
}
