/* Wine's <crtdbg.h> is the release form only and leaves out the report-file call and the report
   constants; in a release build (no _DEBUG, as here) Microsoft's header makes the calls no-ops too. */
#pragma once
#include_next <crtdbg.h>
#ifndef _CRTDBG_MODE_FILE
#define _CRTDBG_MODE_FILE 0x1
#define _CRTDBG_MODE_DEBUG 0x2
#define _CRTDBG_MODE_WNDW 0x4
#define _CRTDBG_REPORT_MODE (-1)
#endif
#ifndef _CRTDBG_FILE_STDERR
#define _CRTDBG_INVALID_HFILE ((void*)(-1))
#define _CRTDBG_FILE_STDOUT ((void*)(-4))
#define _CRTDBG_FILE_STDERR ((void*)(-5))
#endif
#ifndef _DEBUG
#ifndef _CrtSetReportFile
#define _CrtSetReportFile(t, f) ((void*)0)
#endif
#endif
