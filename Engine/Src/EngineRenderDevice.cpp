/*=============================================================================
	EngineRenderDevice.cpp: the engine's part of URenderDevice.
=============================================================================*/

#include "Engine.h"

// Provides the shared base behaviour of render devices: class registration, a command handler that
// accepts nothing, line clipping and statistics capture. The clipping and statistics methods do
// the common work and call the virtual Draw2DLine and GetStats that each concrete device supplies.
// The class object is built on the first StaticClass call and reused afterwards.
UClass* URenderDevice::StaticClass()
{
	static UClass* Result = nullptr;
	if (!Result)
	{
		static UClass Class(TEXT("RenderDevice"), TEXT("Engine"), TEXT("System"), USubsystem::StaticClass(), UObject::StaticClass(),
			FGuid(), 0, 0, sizeof(URenderDevice), nullptr, nullptr);
		// The words the device's static constructor writes reach every device object.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
		Class.NativeDefaultsOffset = (INT)offsetof(URenderDevice, SpanBased);
		// The range runs from SpanBased to the end of EngineWords, so a new capability word must
		// be declared between them to be covered.
		Class.NativeDefaultsSize = (INT)(offsetof(URenderDevice, EngineWords) + sizeof(EngineWords)) - Class.NativeDefaultsOffset;
#pragma GCC diagnostic pop
		Result = &Class;
	}
	return Result;
}

UBOOL URenderDevice::Exec(const TCHAR* /*Cmd*/, FOutputDevice& /*Ar*/)
{
	return 0;
}

void URenderDevice::Draw2DClippedLine(FSceneNode* Scene, FPlane Color, DWORD LineMode, FVector P1, FVector P2)
{
	guard(URenderDevice::Draw2DClippedLine);
	// Without a scene there is no rectangle to clip against, so the line passes through whole.
	if (!Scene)
	{
		Draw2DLine(Scene, Color, LineMode, P1, P2);
		return;
	}
	// Clip the segment to the view rectangle (Liang-Barsky); depth follows
	// 1/z, which is linear on the screen for a line in space.
	const FLOAT Lo[2] = { 0.f, 0.f };
	const FLOAT Hi[2] = { Scene->ViewWidthF, Scene->ViewHeightF };
	const FLOAT Start[2] = { P1.X, P1.Y };
	const FLOAT Delta[2] = { P2.X - P1.X, P2.Y - P1.Y };
	FLOAT T0 = 0.f, T1 = 1.f;
	for (INT Axis = 0; Axis < 2; Axis++)
	{
		// A line parallel to this axis would divide by zero; it is either wholly outside or
		// unlimited here, and the edges count as inside.
		if (Delta[Axis] == 0.f)
		{
			if (Start[Axis] < Lo[Axis] || Start[Axis] > Hi[Axis])
				return;
			continue;
		}
		// From X -100 to 700 in a 640 wide view, TA is 0.125 and TB is 0.925.
		FLOAT TA = (Lo[Axis] - Start[Axis]) / Delta[Axis];
		FLOAT TB = (Hi[Axis] - Start[Axis]) / Delta[Axis];
		if (TA > TB)
			Exchange(TA, TB);
		T0 = Max(T0, TA);
		T1 = Min(T1, TB);
		if (T0 > T1)
			return;
	}
	auto At = [&](FLOAT T)
	{
		FVector P(P1.X + (P2.X - P1.X) * T, P1.Y + (P2.Y - P1.Y) * T, 0.f);
		// Reciprocals need positive depths; otherwise Z is interpolated directly. Halfway between
		// depths 1 and 3 this gives 1.5, not 2.
		if (P1.Z > 0.f && P2.Z > 0.f)
			P.Z = 1.f / (1.f / P1.Z + (1.f / P2.Z - 1.f / P1.Z) * T);
		else
			P.Z = P1.Z + (P2.Z - P1.Z) * T;
		return P;
	};
	// Unclipped ends are passed on exactly, without rounding from At.
	FVector A = T0 > 0.f ? At(T0) : P1;
	FVector B = T1 < 1.f ? At(T1) : P2;
	Draw2DLine(Scene, Color, LineMode, A, B);
	unguard;
}

void URenderDevice::DrawStats(FSceneNode* /*Scene*/)
{
	TCHAR Buffer[1024] = TEXT("");
	GetStats(Buffer);
	LastStats = Buffer;
}
