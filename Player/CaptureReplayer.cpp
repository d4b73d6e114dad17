/*=============================================================================
	CaptureReplayer.cpp: plays a checked capture into a device.
=============================================================================*/

#include "Capture.h"

#include <algorithm>

namespace
{

// The most a device writes into the engine's hit buffer in one frame: the
// names of its name stack, four bytes each (it holds 256 names).
constexpr INT HitBufferRoom = 256 * 4 + 64;

} // namespace

FCaptureReplayer::FCaptureReplayer(URenderDevice* InDev, UViewport* InVp, INT InStopAfter)
	: Dev(InDev), Vp(InVp), StopAfter(InStopAfter)
{
}

// The engine loads another form of a DXT1 texture while the device takes
// none (the device asserts on one); a replay cannot, so it stops.
bool FCaptureReplayer::Takes(const FTextureInfo& Info)
{
	if (Info.TexFormat == TEXF_DXT1 && !Dev->TextureCompressionSupported)
	{
		if (Error.empty())
			Error = "the capture holds DXT1 textures, which this device does not take (UseS3TC off, or a driver without S3TC)";
		Finished = true;
		// The device is left as after a frame.
		if (Locked)
			Unlock(0);
		return false;
	}
	return true;
}

void FCaptureReplayer::Scene(const FCaptureScene& S)
{
	Vp->Actor->ViewMode = S.ViewMode;
	Vp->Actor->FieldOfView = S.FieldOfView;
	Vp->Actor->FlatViewZoom = S.FlatViewZoom;
	Vp->SetHitRect(S.HitLeft, S.HitTop, S.HitWidth, S.HitHeight);
}

void FCaptureReplayer::Lock(FPlane Tint, FPlane Add, FPlane Fill, DWORD Mode, UBOOL HitTest, INT Size)
{
	HitBuffer.assign((size_t)std::max(Size, 0) + HitBufferRoom, 0);
	HitBufferSize = Size;
	Dev->Lock(Tint, Add, Fill, Mode, HitTest ? HitBuffer.data() : nullptr, HitTest ? &HitBufferSize : nullptr);
	Locked = true;
}

void FCaptureReplayer::Unlock(UBOOL Present)
{
	Dev->Unlock(Present);
	Locked = false;
	if (++Frame == StopAfter)
	{
		Pixels.resize((size_t)Vp->SizeX * Vp->SizeY);
		Dev->ReadPixels(Pixels.data());
		Finished = true;
	}
}

void FCaptureReplayer::Flush(UBOOL Allow, FLOAT Brightness)
{
	Vp->Client->Brightness = Brightness;
	Dev->Flush(Allow);
}

void FCaptureReplayer::DrawComplexSurface(FSceneNode* S, FSurfaceDraw& Surface, FSurfaceGeometry& Geometry)
{
	FTextureInfo* const Uses[5] = { Surface.Texture, Surface.LightMapInfo, Surface.MacroTextureInfo, Surface.DetailTextureInfo, Surface.FogMapInfo };
	for (FTextureInfo* Info : Uses)
		if (Info && !Takes(*Info))
			return;
	Dev->DrawComplexSurface(S, Surface, Geometry);
}

void FCaptureReplayer::DrawGouraudPolygon(FSceneNode* S, FTextureInfo& Info, FMeshVertex** Pts, INT N, DWORD Flags)
{
	if (Takes(Info))
		Dev->DrawGouraudPolygon(S, Info, Pts, N, Flags, nullptr);
}

void FCaptureReplayer::DrawTile(FSceneNode* S, FTextureInfo& Info, FLOAT X, FLOAT Y, FLOAT XL, FLOAT YL, FLOAT U, FLOAT V,
                                FLOAT UL, FLOAT VL, FLOAT Z, FPlane Color, FPlane Fog, DWORD Flags)
{
	if (Takes(Info))
		Dev->DrawTile(S, Info, X, Y, XL, YL, U, V, UL, VL, nullptr, Z, Color, Fog, Flags);
}

void FCaptureReplayer::PrecacheTexture(FTextureInfo& Info, DWORD Flags)
{
	if (Takes(Info))
		Dev->PrecacheTexture(Info, Flags);
}

void FCaptureReplayer::Exec(const std::string& Cmd)
{
	Dev->Exec(appFromAnsi(Cmd.c_str()), *GLog);
}

void FCaptureReplayer::SetRes(INT X, INT Y, INT Bytes, UBOOL Full)
{
	Dev->SetRes(X, Y, Bytes, 0);
}
