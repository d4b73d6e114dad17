/* Included ahead of libc++'s filesystem sources only: <windows.h> as Microsoft's SDK gives it to them.
   Wine's SDK lacks the unprivileged-symlink flag, and names the FILE_DISPOSITION_INFO member plainly
   where Microsoft's header (declared after the DeleteFile macro) leaves it to the macro. */
#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>
#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif
#undef DeleteFile
