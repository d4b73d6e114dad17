/*=============================================================================
	Console.cpp: the device's console commands, tried after the engine's
	own render-device commands.
=============================================================================*/

#include "OpenGLRenderDevice.h"

namespace
{
	struct FResolution
	{
		FLOAT Width, Height;
	};

	// Orders by width, then height: 800x600 against 1024x768 gives -224, so the smaller mode comes
	// first.
	INT CompareResolutions(const void* A, const void* B)
	{
		const FResolution& L = *(const FResolution*)A;
		const FResolution& R = *(const FResolution*)B;
		if (L.Width != R.Width)
			return (INT)(L.Width - R.Width);
		return (INT)(L.Height - R.Height);
	}
}

UBOOL UOpenGLRenderDevice::Exec(const TCHAR* Cmd, FOutputDevice& Ar)
{
	guard(UOpenGLRenderDevice::Exec);
	// Recorded before anyone handles it, so commands the base class takes are captured as well.
	KV_CAPTURE(Exec(Cmd));

	if (URenderDevice::Exec(Cmd, Ar))
		return 1;

	const TCHAR* Str = Cmd;
	if (ParseCommand(&Str, TEXT("DGL")))
		return ParseCommand(&Str, TEXT("CAPTURE")) ? ExecCapture(Str) : ExecDGL(Str);

	if (ParseCommand(&Str, TEXT("GetRes")))
	{
		// Only modes of the viewport's current depth are listed: 4 bytes per pixel selects the
		// 32-bit modes. Without a viewport the depth sought is 0.
		const FLOAT Bits = (FLOAT)((Viewport ? Viewport->ColorBytes : 0) * 8);
		TArray<FResolution> Found;
		for (const FDisplayMode& M : DisplayModes)
		{
			if (M.BitsPerPixel != Bits)
				continue;
			// These two sizes are left out of the list at any depth.
			if ((M.Width == 320 && M.Height == 200) || (M.Width == 640 && M.Height == 400))
				continue;
			// Modes that differ only in refresh rate appear once.
			UBOOL Known = 0;
			for (const FResolution& R : Found)
				if (R.Width == M.Width && R.Height == M.Height)
					Known = 1;
			if (!Known)
			{
				FResolution R = { M.Width, M.Height };
				Found.AddItem(R);
			}
		}
		if (Found.Num())
			appQsort(Found.GetData(), Found.Num(), sizeof(FResolution), CompareResolutions);

		FString Reply;
		for (const FResolution& R : Found)
			Reply += *FString::Printf(TEXT("%ix%i "), (INT)R.Width, (INT)R.Height);
		// Each size was appended with a space after it; this drops the last one, leaving "640x480
		// 800x600".
		Reply = Reply.LeftChop(1);
		Ar.Log(Reply);
		return 1;
	}

	return 0;

	unguard;
}
