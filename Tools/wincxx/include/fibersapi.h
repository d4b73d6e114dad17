/* Microsoft's SDK declares the fiber-local storage calls here; Wine's headers have them in <winbase.h>. */
#pragma once
#include <windows.h>
