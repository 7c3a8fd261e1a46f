#pragma once
// The calling convention of libraries written for the Windows API (__stdcall), for declaring the
// functions such a library exports. On x86-64 Windows it is the system's only convention and the
// compiler ignores it; elsewhere there is none to name.

#ifdef _WIN32
#define VELMORANE_STDCALL __stdcall
#else
#define VELMORANE_STDCALL
#endif
