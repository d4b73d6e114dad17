/*=============================================================================
	LongRunTest.cpp: ten thousand frames with textures coming and going
	(a new texture every frame, changed contents, precache, flush), resizes
	and fullscreen toggles; and Init/Exit cycles of two devices sharing
	lists. Resident memory, GL texture names and the cache's pools stay
	bounded (measured after a warm-up, asserted with a margin), and the
	textures still draw right afterwards.
=============================================================================*/

#include "PrimitiveTest.h"
#include "TextureCache.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

// An 8 x 8 paletted texture of one colour under any key, recoloured in place.
struct FSolidTexture : FTestTexture
{
	FSolidTexture(QWORD Key, FColor Color) : FTestTexture(0, Color) { Info.TextureKey = Key; }
	void Recolour(FColor Color)
	{
		Palette[1] = Color;
		Info.StateBits |= TEXSTATE_Changed;
	}
};

size_t ResidentBytes()
{
	long Pages = 0, Resident = 0;
	if (FILE* F = fopen("/proc/self/statm", "r"))
	{
		if (fscanf(F, "%ld %ld", &Pages, &Resident) != 2)
			Resident = 0;
		fclose(F);
	}
	return size_t(Resident) * size_t(sysconf(_SC_PAGESIZE));
}

// Cache entries of the device's containers, and the nodes waiting in its pools.
struct FCacheCount { size_t Entries = 0, Pooled = 0; };
FCacheCount CountCache(const FTexCacheContainers& C)
{
	FCacheCount N;
	for (INT b = 0; b < TEXCACHE_BUCKETS; b++)
		N.Entries += C.Permanent[b].size() + C.Recyclable[b].size();
	for (const FTexCacheNode* P = C.NamePool; P; P = P->Next)
		N.Pooled++;
	for (const auto& S : C.SizedPool)
		for (const FTexCacheNode* P = S.second; P; P = P->Next)
			N.Pooled++;
	return N;
}

class LongRunTest : public KorvennaTest
{
protected:
	// GL texture names alive on the current context.
	size_t LiveTextureNames()
	{
		auto IsTexture = GL<GLboolean (APIENTRY*)(GLuint)>("glIsTexture");
		size_t N = 0;
		for (GLuint Name = 1; Name < 40000; Name++)
			N += IsTexture(Name) ? 1 : 0;
		return N;
	}
	void Tile(UOpenGLRenderDevice* D, FSceneNode& S, FTextureInfo& T, FLOAT X, FLOAT Y)
	{
		D->DrawTile(&S, T, X, Y, 16, 16, 0, 0, 8, 8, nullptr, 2, FPlane(1, 1, 1, 1), FPlane(0, 0, 0, 0), 0);
	}
	static void ExpectColour(const Platform::Frame& F, INT X, INT Y, FColor C, const char* What)
	{
		const uint8_t* P = F.Pixel(X, Y);
		EXPECT_EQ(P[0], C.R) << What;
		EXPECT_EQ(P[1], C.G) << What;
		EXPECT_EQ(P[2], C.B) << What;
	}
};

TEST_F(LongRunTest, TenThousandFramesOfComingAndGoingTexturesStayBounded)
{
	ASSERT_TRUE(InitDevice());
	FSolidTexture Permanent((QWORD)0x10001, FColor(255, 0, 0));        // a world texture
	FSolidTexture Changing((QWORD)0x20001 | (QWORD)1 << 32, FColor(0, 255, 0));  // contents change
	std::vector<std::unique_ptr<FSolidTexture>> Recent;                // new every frame
	size_t WarmResident = 0, WarmNames = 0;
	FCacheCount Warm;
	size_t MostEntries = 0, MostPooled = 0;
	for (INT Frame = 0; Frame < 10000; Frame++)
	{
		// A new texture every frame; the engine drops it a few frames later.
		Recent.emplace_back(new FSolidTexture((QWORD)(0x100000 + Frame * 16) | (QWORD)2 << 32, FColor(0, 0, (BYTE)Frame)));
		if (Recent.size() > 8)
			Recent.erase(Recent.begin());
		if (Frame % 7 == 0)
			Changing.Recolour(FColor((BYTE)Frame, 255, 0));
		if (Frame % 100 == 50)
			Device->PrecacheTexture(Recent.back()->Info, 0);
		if (Frame % 1000 == 999)
			Device->Flush(1);
		if (Frame % 2500 == 1249)
		{
			// A windowed resize and back, then a fullscreen toggle.
			ASSERT_TRUE(Device->SetRes(WindowX + 32, WindowY + 16, 4, 0));
			ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0));
			ASSERT_TRUE(Device->SetRes(640, 480, 4, 1));
			ASSERT_TRUE(Device->SetRes(WindowX, WindowY, 4, 0));
		}
		Device->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
		FSceneNode& S = Scene();
		Device->SetSceneNode(&S);
		Tile(Device, S, Permanent.Info, 0, 0);
		Tile(Device, S, Changing.Info, 20, 0);
		for (size_t i = 0; i < Recent.size(); i++)
			Tile(Device, S, Recent[i]->Info, 40.f + 20 * i, 0);
		Device->Unlock(1);

		const FCacheCount C = CountCache(*Device->TexCache);
		MostEntries = std::max(MostEntries, C.Entries);
		MostPooled = std::max(MostPooled, C.Pooled);
		if (Frame == 1500)
		{
			Warm = C;
			WarmResident = ResidentBytes();
			WarmNames = LiveTextureNames();
		}
	}
	const size_t Resident = ResidentBytes();
	const size_t Names = LiveTextureNames();
	const FCacheCount End = CountCache(*Device->TexCache);
	// Idle textures are recycled after DynamicTexIdRecycleLevel frames: the
	// cache holds about that many, the pools what eviction left.
	const size_t Window = (size_t)Device->DynamicTexIdRecycleLevel + 16;
	EXPECT_LE(MostEntries, Window) << "cache entries";
	EXPECT_LE(MostPooled, Window) << "pooled nodes";
	EXPECT_LE(End.Entries + End.Pooled, Warm.Entries + Warm.Pooled + 16);
	EXPECT_LE(Names, WarmNames + 32) << "GL texture names at frame 1500: " << WarmNames;
	EXPECT_LE(Resident, WarmResident + 24u * 1024 * 1024) << "resident bytes at frame 1500: " << WarmResident;

	// The textures still draw right: the world texture, the changed one and a new one.
	FSolidTexture Fresh((QWORD)0x7770001 | (QWORD)2 << 32, FColor(255, 255, 0));
	Changing.Recolour(FColor(0, 255, 255));
	LockFrame();
	FSceneNode& S = Scene();
	Device->SetSceneNode(&S);
	Tile(Device, S, Permanent.Info, 0, 0);
	Tile(Device, S, Changing.Info, 20, 0);
	Tile(Device, S, Fresh.Info, 40, 0);
	UnlockFrame();
	const Platform::Frame F = LastFrame();
	ExpectColour(F, 8, 8, FColor(255, 0, 0), "the world texture");
	ExpectColour(F, 28, 8, FColor(0, 255, 255), "the changed texture");
	ExpectColour(F, 48, 8, FColor(255, 255, 0), "a new texture");
}

TEST_F(LongRunTest, InitExitCyclesOfTwoSharingDevicesStayBounded)
{
	SetConfig(TEXT("ShareLists"), TEXT("True"));
	UViewport* Second = new UViewport(64, 64);
	ExtraViewports.push_back(Second);
	FSolidTexture Shared((QWORD)0x30001, FColor(255, 0, 255));
	size_t WarmResident = 0;
	for (INT Cycle = 0; Cycle < 300; Cycle++)
	{
		UOpenGLRenderDevice* A = ConstructObject<UOpenGLRenderDevice>(DeviceClass);
		UOpenGLRenderDevice* B = ConstructObject<UOpenGLRenderDevice>(DeviceClass);
		ASSERT_TRUE(A->Init(Viewport, WindowX, WindowY, 4, 0));
		ASSERT_TRUE(B->Init(Second, 64, 64, 4, 0));
		for (UOpenGLRenderDevice* D : { A, B })
		{
			D->Lock(FPlane(0.5f, 0.5f, 0.5f, 0), FPlane(0, 0, 0, 0), FPlane(0, 0, 0, 0), 3, nullptr, nullptr);
			FSceneNode S;
			std::memset(&S, 0, sizeof(S));
			S.SetView(D->Viewport, 0, 0, D->Viewport->SizeX, D->Viewport->SizeY, 90.f);
			D->SetSceneNode(&S);
			Tile(D, S, Shared.Info, 0, 0);
			D->Unlock(1);
		}
		Platform::Frame F;
		ASSERT_TRUE(Platform::GetWindowFrame(Second->GetWindow(), F));
		if (Cycle == 0 || Cycle == 299)
			ExpectColour(F, 8, 8, FColor(255, 0, 255), "the shared texture in the second device");
		// Exit in the order the engine closes viewports, alternating.
		if (Cycle & 1) { A->Exit(); B->Exit(); } else { B->Exit(); A->Exit(); }
		delete A;
		delete B;
		EXPECT_EQ(UOpenGLRenderDevice::NumDevices, 0);
		EXPECT_EQ(UOpenGLRenderDevice::AllContexts.Num(), 0);
		if (Cycle == 50)
			WarmResident = ResidentBytes();
	}
	EXPECT_LE(ResidentBytes(), WarmResident + 24u * 1024 * 1024) << "resident bytes at cycle 50: " << WarmResident;
}

} // namespace
